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
#include <algorithm>

#include "app/base/dialogs/message_dialogs.h"
#include "app/device/editors/device_messages.h"
#include "app/device/editors/register_text.h"
#include "app/device/editors/table_file.h"
#include "app/instrument/replies/reply_shape.h"

namespace {

// Turns null when the window is deleted, so the next opening does not meet a stale pointer.
QPointer<TFormPrintText> PrintTextForm;

constexpr int kFirstLineY = 106;
constexpr int kLineStep = 16;
// 24 columns with a bar at each fifth one, drawn in the same font as the edits so that the marks
// line up with the typed text.
constexpr const char* kRuler = "....|....|....|....|....";

// Lines that are empty, blank or begin with '<' take no row in the preview. A line beginning with
// '>' does count as shown, though its text is left out later.
bool IsShownLine(const std::string& Line) {
    return !Line.empty() && Line[0] != '<' && Line.find_first_not_of(' ') != std::string::npos;
}

// Typing stops at the printed width; a longer line set from a file keeps
// its length, and the limit comes down to the width as the user shortens it.
constexpr int kTypedWidth = static_cast<int>(FooterLineWidth);
void LowerLimitTo(QLineEdit& Edit, int Length) {
    Edit.setMaxLength(std::max(kTypedWidth, Length));
}

QFont CourierFont(int Points) {
    QFont Font(QStringLiteral("Courier New"), Points);
    // Asks for a typewriter face if the named font is not installed; the ruler and the padding
    // with blanks depend on characters of equal width.
    Font.setStyleHint(QFont::TypeWriter);
    return Font;
}

}  // namespace

std::string FooterReadCommand(int32_t Line) {
    return "R134" + IntToZeroStr(Line, 2);
}

// Carries no line number. The store command sent after it names the line, so the two must stay
// together and in this order.
std::string FooterTextCommand(const std::string& Text) {
    // The instrument ends a command at a line end, so none may be inside one.
    std::string line = Text.substr(0, FooterLineWidth);
    // Replaced by a blank instead of removed, so the characters behind it keep their columns.
    for (char& C : line)
        if (C == '\r' || C == '\n') C = ' ';
    // Trimmed last, so line ends at the end of the text, blanks by now, go as well: "AB\r\n"
    // becomes "W134AB".
    return "W134" + TrimRightBlanks(line);
}

std::string FooterStoreCommand(int32_t Line) {
    return "W135" + IntToStrWidth(Line, 2) + "60384";
}

std::vector<int32_t> FooterLinesCut(const std::array<std::string, 10>& Lines) {
    std::vector<int32_t> Cut;
    // Blanks at the end do not count, since they would not be sent anyway. The numbers start at 0;
    // the write adds 1 before showing them.
    for (size_t N = 0; N < Lines.size(); ++N)
        if (TrimRightBlanks(Lines[N]).size() > FooterLineWidth) Cut.push_back(static_cast<int32_t>(N));
    return Cut;
}

std::string AlignFooterLine(const std::string& Line, EFooterAlignment Alignment) {
    const std::string text = TrimBlanks(Line);
    // Left alignment returns before the test for a leading '<' or '>', so such lines lose their
    // outer blanks too.
    if (Alignment == EFooterAlignment::Left) return text;
    // For centring and right alignment a marked line comes back exactly as it was, blanks
    // included, because padding would move the mark away from the first column.
    if (!text.empty() && (text[0] == '<' || text[0] == '>')) return Line;
    const size_t Width = FooterLineWidth;
    size_t Pad = 0;
    // Whole-number division leaves the odd blank on the right: three spare columns give a pad of
    // 1. The size test keeps the unsigned subtraction from wrapping on a text wider than the line.
    if (Alignment == EFooterAlignment::Center && text.size() < Width - 1)
        Pad = (Width - text.size()) / 2;
    if (Alignment == EFooterAlignment::Right && text.size() < Width) Pad = Width - text.size();
    return std::string(Pad, ' ') + text;
}

// Shown lines are stacked without gaps. With two of them the tops are 106 and 122, the red line
// lies at 138 and the box is 143 high; with none, the values are 106 and 111.
TFooterPreviewLayout FooterPreviewLayout(const std::array<std::string, 10>& Lines, int BodyWidth) {
    TFooterPreviewLayout layout;
    layout.BodyWidth = BodyWidth;
    layout.BoxWidth = BodyWidth + 10;
    int Y = kFirstLineY;
    for (const std::string& line : Lines) {
        if (!IsShownLine(line)) continue;
        // A line starting with '>' keeps its row but shows no text.
        layout.Lines.push_back({line[0] == '>' ? std::string() : line, Y});
        Y += kLineStep;
    }
    layout.RedLineY = Y;
    layout.BoxHeight = Y + 5;
    return layout;
}

QFont FooterPreviewFont() {
    return CourierFont(10);
}

TFooterPreviewBox::TFooterPreviewBox(QWidget* Parent) : QWidget(Parent) {}

void TFooterPreviewBox::Paint(QPainter& Painter) const {
    const TFooterPreviewLayout& L = Layout;
    // Rectangles from (x1, y1) to (x2, y2) cover x1..x2-1 and y1..y2-1,
    // outline included.
    auto Rectangle = [&Painter](int X1, int Y1, int X2, int Y2) {
        // An outline one pixel wide reaches one pixel past the given size on the right and at the
        // bottom, hence the extra 1 taken off both.
        Painter.drawRect(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
    };
    // Without smoothing the lines fall on whole pixels, so widget and image can match.
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setPen(QPen(Qt::black, 0));
    Painter.setFont(FooterPreviewFont());
    Painter.setBrush(palette().color(QPalette::Window));
    Rectangle(0, 0, L.BoxWidth, L.BoxHeight);
    Painter.setBrush(QBrush(QColor(128, 128, 128), Qt::BDiagPattern));
    Rectangle(5, 10, L.BodyWidth + 5, 90);
    const int Ascent = QFontMetrics(Painter.font()).ascent();
    // drawText expects the baseline, while the layout stores the top of the row, so the font's
    // ascent is added.
    for (const auto& line : L.Lines)
        if (!line.Text.empty()) Painter.drawText(5, line.Top + Ascent, Cp1252ToQString(line.Text));
    Painter.setPen(QPen(Qt::red, 0));
    Painter.drawLine(0, L.RedLineY, L.BoxWidth - 1, L.RedLineY);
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
    // Narrow enough to open whole beside the main window's button column at
    // the main window's own size.
    setFixedSize(560, 420);

    auto Ruler = [this](const char* Name, int top) {
        auto* Label = new QLabel(QString::fromLatin1(kRuler), this);
        Label->setObjectName(QString::fromLatin1(Name));
        Label->setFont(CourierFont(10));
        Label->setGeometry(36, top, 260, 18);
    };
    Ruler("LabelRulerTop", 8);
    for (int N = 0; N < FooterLineCount; ++N) {
        const int top = 30 + N * 28;
        auto* Number = new QLabel(QString::number(N + 1), this);
        Number->setObjectName(QStringLiteral("LabelT%1").arg(N + 1));
        Number->setGeometry(8, top, 24, 24);
        EditT[static_cast<size_t>(N)] = new QLineEdit(this);
        QLineEdit* Edit = EditT[static_cast<size_t>(N)];
        Edit->setObjectName(QStringLiteral("EditT%1").arg(N + 1));
        Edit->setFont(CourierFont(10));
        Edit->setGeometry(32, top, 264, 24);
        Edit->setMaxLength(kTypedWidth);
        // textChanged also fires for texts set by the program, so a read, a load or an alignment
        // redraws the preview. It draws into Image, so no edit may be given a text before Image
        // has been created.
        connect(Edit, &QLineEdit::textChanged, this, [this] { DrawPreview(); });
        // textEdited fires only for the user's own input, so the limit comes down while typing and
        // SetLine sets it itself.
        connect(Edit, &QLineEdit::textEdited, this,
                [Edit](const QString& Text) { LowerLimitTo(*Edit, static_cast<int>(Text.size())); });
    }
    Ruler("LabelRulerBottom", 30 + FooterLineCount * 28);

    auto AlignButton = [this](const char* Name, const char* Caption, const char* Hint, int left,
                              EFooterAlignment alignment) {
        auto* Button = new QToolButton(this);
        Button->setObjectName(QString::fromLatin1(Name));
        Button->setText(QString::fromLatin1(Caption));
        Button->setToolTip(Cp1252ToQString(Hint));
        Button->setGeometry(left, 340, 28, 26);
        // The alignment is captured by value, because the parameter is gone by the time the button
        // is clicked.
        connect(Button, &QToolButton::clicked, this, [this, alignment] { AlignLines(alignment); });
        return Button;
    };
    BtTextLeft =
        AlignButton("BtTextLeft", "|<", "Texte linksb\xFCndig setzen", 36, EFooterAlignment::Left);
    BtTextCenter =
        AlignButton("BtTextCenter", "><", "Texte zentrieren", 68, EFooterAlignment::Center);
    BtTextRight = AlignButton("BtTextRight", ">|", "Text rechtsb\xFCndig setzen", 100,
                              EFooterAlignment::Right);

    auto* Heading = new QLabel(QStringLiteral("Voransicht Fusszeilen"), this);
    Heading->setObjectName(QStringLiteral("LabelPreview"));
    Heading->setGeometry(316, 8, 236, 18);
    Image = new TFooterPreviewBox(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setToolTip(QStringLiteral("Voransicht des Druckbildes f\u00FCr die Fusszeilen"));
    Image->move(316, 30);

    BuildCommandButtons(264, 384, "Texte aus dem Ger\xE4t laden",
                        "Ge\xE4nderte Texte in das Ger\xE4t speichern");
    InstallKeyPreview();
    DrawPreview();
}

// Returns the line in code page 1252, one byte per character, so its size can be compared with the
// printed width. A line number out of range gives an empty text.
std::string TFormPrintText::GetLine(int32_t Line) const {
    if (Line < 0 || Line >= FooterLineCount) return {};
    return QStringToCp1252(EditT[static_cast<size_t>(Line)]->text());
}

void TFormPrintText::SetLine(int32_t Line, const std::string& Text) {
    if (Line < 0 || Line >= FooterLineCount) return;
    QLineEdit& Edit = *EditT[static_cast<size_t>(Line)];
    // The edit would cut a text longer than its limit: the write says it.
    LowerLimitTo(Edit, static_cast<int>(Text.size()));
    Edit.setText(Cp1252ToQString(Text));
}

std::array<std::string, 10> TFormPrintText::Texts() const {
    std::array<std::string, 10> texts;
    for (int N = 0; N < FooterLineCount; ++N) texts[static_cast<size_t>(N)] = GetLine(N);
    return texts;
}

void TFormPrintText::DrawPreview() {
    // Measures 24 digits in the preview font, so the box follows the font actually found on the
    // machine.
    const int bodyWidth = QFontMetrics(FooterPreviewFont())
                              .horizontalAdvance(QStringLiteral("123456789012345678901234"));
    Image->Layout = FooterPreviewLayout(Texts(), bodyWidth);
    // The height depends on how many lines are shown, so the widget is resized with each new
    // layout.
    Image->resize(Image->Layout.BoxWidth, Image->Layout.BoxHeight);
    Image->update();
}

QImage TFormPrintText::PreviewImage() const {
    QImage image(Image->Layout.BoxWidth, Image->Layout.BoxHeight, QImage::Format_RGB32);
    // A new QImage has undefined contents, so it is filled before anything is painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    Image->Paint(painter);
    return image;
}

void TFormPrintText::AlignLines(EFooterAlignment Alignment) {
    for (int N = 0; N < FooterLineCount; ++N) SetLine(N, AlignFooterLine(GetLine(N), Alignment));
    // Setting a line redraws only when its text changes; this call covers the rest.
    DrawPreview();
}

void TFormPrintText::ReadFromDevice() {
    if (!BeginWindowTransfer("Printtext", FooterLineCount)) return;
    TDeviceLink& link = Link();
    // The replies are collected here and reach the edits only after EndReadTransfer reports
    // success, so a broken read leaves the user's texts alone.
    std::array<std::string, 10> texts;
    link.ClearInput();
    for (int32_t N = 0; N < FooterLineCount; ++N) {
        link.StepProgress(N);
        if (!Send(FooterReadCommand(N))) break;
        if (!IsFooterReply(link.Reply())) {
            // The result is not needed here: the loop ends either way, and EndReadTransfer decides
            // below.
            Garbled();
            break;
        }
        texts[static_cast<size_t>(N)] = link.Reply();
    }
    if (!EndReadTransfer()) return;
    for (int32_t N = 0; N < FooterLineCount; ++N) SetLine(N, texts[static_cast<size_t>(N)]);
    TableTaken();
    DrawPreview();
}

void TFormPrintText::WriteToDevice() {
    // Tested before the question about cut lines, so the user is not asked about a write that
    // could not start. The context may hold no link at all.
    if (!Context().Link || Context().Link->Busy()) return;
    if (!MayWrite()) return;
    if (const std::vector<int32_t> Cut = FooterLinesCut(Texts()); !Cut.empty()) {
        std::string Lines;
        // Lists the lines as the window numbers them: indexes 0 and 4 become "1, 5".
        for (int32_t N : Cut) Lines += (Lines.empty() ? "" : ", ") + std::to_string(N + 1);
        const TLangMessage& Question =
            Cut.size() == 1 ? kFooterLineCutMessage : kFooterLinesCutMessage;
        // Asked before the transfer begins, so declining leaves no frame open and sends nothing.
        if (!AskYesNo(Message(Question, {Lines, std::to_string(FooterLineWidth)}))) return;
    }
    if (!BeginWindowTransfer("PrintText", FooterLineCount)) return;
    // Each line goes as a pair: its text, then the command that stores it.
    std::vector<std::vector<std::string>> Steps;
    for (int32_t N = 0; N < FooterLineCount; ++N)
        Steps.push_back({FooterTextCommand(GetLine(N)), FooterStoreCommand(N)});
    Link().ClearInput();
    // There is no closing confirmation as in the display editor; each line is stored by its own
    // second command.
    SendSteps(Steps);
    EndWriteTransfer();
}

void TFormPrintText::LoadFromFile(const std::string& FileName) {
    const auto lines = ReadTableFile(FileName);
    const auto texts = lines ? FooterFileTexts(*lines) : std::nullopt;
    if (texts) {
        // SetLine raises the limit where needed, so a line longer than the printed width loads in
        // full and the write asks about it.
        for (int32_t N = 0; N < FooterLineCount; ++N) SetLine(N, (*texts)[static_cast<size_t>(N)]);
        TableTaken();
    } else {
        ErrorBox("Datei Lesefehler");
    }
    DrawPreview();
}

void TFormPrintText::SaveToFile(const std::string& FileName) {
    // The texts are saved as they stand in the edits, neither trimmed nor cut to the printed
    // width.
    const auto texts = Texts();
    if (!WriteTableFile(FileName, std::vector<std::string>(texts.begin(), texts.end())))
        ErrorBox("Datei Schreibfehler");
}

TFormPrintText* ShowFooterTexts(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow) {
    // The window is not reset here, unlike the display editor, so one that is already open keeps
    // its texts unless ReadNow brings new ones.
    TFormPrintText* Form = ShowSingleEditor(PrintTextForm, Area, Context);
    if (ReadNow) Form->ReadFromDevice();
    return Form;
}
