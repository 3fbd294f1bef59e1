// The footer texts editor and its preview. The preview is laid out by a
// pure function and painted from that layout, so the widget and a test's
// image show the same pixels.
#include "app/device/editors/footer_texts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>

#include "app/device/editors/register_text.h"
#include "app/device/editors/table_file.h"
#include "app/instrument/replies/reply_shape.h"

namespace {

QPointer<TFormPrintText> PrintTextForm;

constexpr int kFirstLineY = 106;
constexpr int kLineStep = 16;
constexpr const char* kRuler = "....|....|....|....|....";

bool IsShownLine(const std::string& Line) {
    return !Line.empty() && Line[0] != '<' && Line.find_first_not_of(' ') != std::string::npos;
}

QFont CourierFont(int Points) {
    QFont font(QStringLiteral("Courier New"), Points);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

}  // namespace

std::string FooterReadCommand(int32_t Line) {
    return "R134" + IntToZeroStr(Line, 2);
}

std::string FooterTextCommand(const std::string& Text) {
    // The instrument ends a command at a line end, so none may be inside one.
    std::string line = Text.substr(0, FooterLineWidth);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return "W134" + TrimRightBlanks(line);
}

std::string FooterStoreCommand(int32_t Line) {
    return "W135" + IntToStrWidth(Line, 2) + "60384";
}

std::string AlignFooterLine(const std::string& Line, EFooterAlignment Alignment) {
    const std::string text = TrimBlanks(Line);
    if (Alignment == EFooterAlignment::Left) return text;
    if (!text.empty() && (text[0] == '<' || text[0] == '>')) return Line;
    const size_t width = FooterLineWidth;
    size_t pad = 0;
    if (Alignment == EFooterAlignment::Center && text.size() < width - 1)
        pad = (width - text.size()) / 2;
    if (Alignment == EFooterAlignment::Right && text.size() < width) pad = width - text.size();
    return std::string(pad, ' ') + text;
}

TFooterPreviewLayout FooterPreviewLayout(const std::array<std::string, 10>& Lines, int BodyWidth) {
    TFooterPreviewLayout layout;
    layout.BodyWidth = BodyWidth;
    layout.BoxWidth = BodyWidth + 10;
    int y = kFirstLineY;
    for (const std::string& line : Lines) {
        if (!IsShownLine(line)) continue;
        layout.Lines.push_back({line[0] == '>' ? std::string() : line, y});
        y += kLineStep;
    }
    layout.RedLineY = y;
    layout.BoxHeight = y + 5;
    return layout;
}

QFont FooterPreviewFont() {
    return CourierFont(10);
}

TFooterPreviewBox::TFooterPreviewBox(QWidget* Parent) : QWidget(Parent) {}

void TFooterPreviewBox::Paint(QPainter& Painter) const {
    const TFooterPreviewLayout& l = Layout;
    // Rectangles from (x1, y1) to (x2, y2) cover x1..x2-1 and y1..y2-1,
    // outline included.
    auto rectangle = [&Painter](int x1, int y1, int x2, int y2) {
        Painter.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    };
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setPen(QPen(Qt::black, 0));
    Painter.setFont(FooterPreviewFont());
    Painter.setBrush(palette().color(QPalette::Window));
    rectangle(0, 0, l.BoxWidth, l.BoxHeight);
    Painter.setBrush(QBrush(QColor(128, 128, 128), Qt::BDiagPattern));
    rectangle(5, 10, l.BodyWidth + 5, 90);
    const int ascent = QFontMetrics(Painter.font()).ascent();
    for (const auto& line : l.Lines)
        if (!line.Text.empty()) Painter.drawText(5, line.Top + ascent, Cp1252ToQString(line.Text));
    Painter.setPen(QPen(Qt::red, 0));
    Painter.drawLine(0, l.RedLineY, l.BoxWidth - 1, l.RedLineY);
}

void TFooterPreviewBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter);
}

TFormPrintText::TFormPrintText(const TDeviceWindowContext& Context, QWidget* Parent)
    // The printout table keeps its placement in "Printer" too; this window
    // has a key of its own there.
    : TDeviceEditor(Context, QStringLiteral("Drucker Fusstext"),
                    QStringLiteral("Printer/FormPrintText"), Parent) {
    setObjectName(QStringLiteral("FormPrintText"));
    setFixedSize(600, 420);

    auto ruler = [this](const char* name, int top) {
        auto* label = new QLabel(QString::fromLatin1(kRuler), this);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(CourierFont(10));
        label->setGeometry(36, top, 260, 18);
    };
    ruler("LabelRulerTop", 8);
    for (int n = 0; n < FooterLineCount; ++n) {
        const int top = 30 + n * 28;
        auto* number = new QLabel(QString::number(n + 1), this);
        number->setObjectName(QStringLiteral("LabelT%1").arg(n + 1));
        number->setGeometry(8, top, 24, 24);
        EditT[static_cast<size_t>(n)] = new QLineEdit(this);
        QLineEdit* edit = EditT[static_cast<size_t>(n)];
        edit->setObjectName(QStringLiteral("EditT%1").arg(n + 1));
        edit->setFont(CourierFont(10));
        edit->setGeometry(32, top, 264, 24);
        connect(edit, &QLineEdit::textChanged, this, [this] { DrawPreview(); });
    }
    ruler("LabelRulerBottom", 30 + FooterLineCount * 28);

    auto alignButton = [this](const char* name, const char* caption, const char* hint, int left,
                              EFooterAlignment alignment) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromLatin1(caption));
        button->setToolTip(Cp1252ToQString(hint));
        button->setGeometry(left, 340, 28, 26);
        connect(button, &QToolButton::clicked, this, [this, alignment] { AlignLines(alignment); });
        return button;
    };
    BtTextLeft =
        alignButton("BtTextLeft", "|<", "Texte linksb\xFCndig setzen", 36, EFooterAlignment::Left);
    BtTextCenter =
        alignButton("BtTextCenter", "><", "Texte zentrieren", 68, EFooterAlignment::Center);
    BtTextRight = alignButton("BtTextRight", ">|", "Text rechtsb\xFCndig setzen", 100,
                              EFooterAlignment::Right);

    auto* heading = new QLabel(QStringLiteral("Voransicht Fusszeilen"), this);
    heading->setObjectName(QStringLiteral("LabelPreview"));
    heading->setGeometry(316, 8, 276, 18);
    Image = new TFooterPreviewBox(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setToolTip(QStringLiteral("Voransicht des Druckbildes f\u00FCr die Fusszeilen"));
    Image->move(316, 30);

    BuildCommandButtons(304, 384, "Texte aus dem Ger\xE4t laden",
                        "Ge\xE4nderte Texte in das Ger\xE4t speichern");
    InstallKeyPreview();
    DrawPreview();
}

std::string TFormPrintText::GetLine(int32_t Line) const {
    if (Line < 0 || Line >= FooterLineCount) return {};
    return QStringToCp1252(EditT[static_cast<size_t>(Line)]->text());
}

void TFormPrintText::SetLine(int32_t Line, const std::string& Text) {
    if (Line < 0 || Line >= FooterLineCount) return;
    EditT[static_cast<size_t>(Line)]->setText(Cp1252ToQString(Text));
}

std::array<std::string, 10> TFormPrintText::Texts() const {
    std::array<std::string, 10> texts;
    for (int n = 0; n < FooterLineCount; ++n) texts[static_cast<size_t>(n)] = GetLine(n);
    return texts;
}

void TFormPrintText::DrawPreview() {
    const int bodyWidth = QFontMetrics(FooterPreviewFont())
                              .horizontalAdvance(QStringLiteral("123456789012345678901234"));
    Image->Layout = FooterPreviewLayout(Texts(), bodyWidth);
    Image->resize(Image->Layout.BoxWidth, Image->Layout.BoxHeight);
    Image->update();
}

QImage TFormPrintText::PreviewImage() const {
    QImage image(Image->Layout.BoxWidth, Image->Layout.BoxHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    Image->Paint(painter);
    return image;
}

void TFormPrintText::AlignLines(EFooterAlignment Alignment) {
    for (int n = 0; n < FooterLineCount; ++n) SetLine(n, AlignFooterLine(GetLine(n), Alignment));
    DrawPreview();
}

void TFormPrintText::ReadFromDevice() {
    if (!BeginWindowTransfer("Printtext", FooterLineCount)) return;
    TDeviceLink& link = Link();
    std::array<std::string, 10> texts;
    link.ClearInput();
    for (int32_t n = 0; n < FooterLineCount; ++n) {
        link.StepProgress(n);
        if (!Send(FooterReadCommand(n))) break;
        if (!IsFooterReply(link.Reply())) {
            Garbled();
            break;
        }
        texts[static_cast<size_t>(n)] = link.Reply();
    }
    if (!EndReadTransfer()) return;
    for (int32_t n = 0; n < FooterLineCount; ++n) SetLine(n, texts[static_cast<size_t>(n)]);
    TableTaken();
    DrawPreview();
}

void TFormPrintText::WriteToDevice() {
    if (!MayWrite()) return;
    if (!BeginWindowTransfer("PrintText", FooterLineCount)) return;
    // Each line goes as a pair: its text, then the command that stores it.
    std::vector<std::vector<std::string>> steps;
    for (int32_t n = 0; n < FooterLineCount; ++n)
        steps.push_back({FooterTextCommand(GetLine(n)), FooterStoreCommand(n)});
    Link().ClearInput();
    SendSteps(steps);
    EndWriteTransfer();
}

void TFormPrintText::LoadFromFile(const std::string& FileName) {
    const auto lines = ReadTableFile(FileName);
    const auto texts = lines ? FooterFileTexts(*lines) : std::nullopt;
    if (texts) {
        for (int32_t n = 0; n < FooterLineCount; ++n) SetLine(n, (*texts)[static_cast<size_t>(n)]);
        TableTaken();
    } else {
        ErrorBox("Datei Lesefehler");
    }
    DrawPreview();
}

void TFormPrintText::SaveToFile(const std::string& FileName) {
    const auto texts = Texts();
    if (!WriteTableFile(FileName, std::vector<std::string>(texts.begin(), texts.end())))
        ErrorBox("Datei Schreibfehler");
}

TFormPrintText* ShowFooterTexts(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow) {
    TFormPrintText* form = ShowSingleEditor(PrintTextForm, Area, Context);
    if (ReadNow) form->ReadFromDevice();
    return form;
}
