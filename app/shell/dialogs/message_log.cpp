// The message log: lines, marker lines, printing and saving.
#include "app/shell/dialogs/message_log.h"

#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>

#include "app/base/dialogs/divdialogs.h"
#include "app/base/dialogs/file_filter.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/qt_text.h"

namespace {

const std::string& MarkerLine() {
    static const std::string line = kMarkerChar + std::string(16, '-');
    return line;
}

bool IsMarker(const std::string& line) {
    return !line.empty() && line[0] == kMarkerChar;
}

// A printer: paper going in at the top, the body, the printed sheet below.
QIcon PrinterIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(9, 3, 14, 9));
    painter.setBrush(QColor(0x9E, 0x9E, 0x9E));
    painter.drawRoundedRect(QRectF(3, 11, 26, 12), 3, 3);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(8, 19, 16, 10));
    painter.drawLine(QPointF(11, 23), QPointF(21, 23));
    painter.drawLine(QPointF(11, 26), QPointF(19, 26));
    return QIcon(pixmap);
}

QToolButton* MakeToolButton(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap,
                            const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedSize(32, 30);
    button->setIcon(parent->style()->standardIcon(pixmap));
    button->setToolTip(hint);
    return button;
}

}  // namespace

std::vector<std::vector<std::string>> BuildLogPages(const std::vector<std::string>& Lines) {
    std::vector<std::vector<std::string>> pages(1, std::vector<std::string>(3));
    for (const std::string& line : Lines) {
        if (IsMarker(line)) {
            pages.emplace_back();
        } else {
            pages.back().push_back("     " + line);
        }
    }
    return pages;
}

TFormError::TFormError(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("FormError"));
    setWindowTitle(QStringLiteral("Informationen"));
    resize(596, 364);
    setStyleSheet(QStringLiteral("QDialog#FormError { background: silver; }"));

    ElPanel1 = new QFrame(this);
    ElPanel1->setObjectName(QStringLiteral("ElPanel1"));
    ElPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ElPanel1->setFixedHeight(38);
    auto* tools = new QHBoxLayout(ElPanel1);
    tools->setContentsMargins(2, 2, 2, 2);
    tools->setSpacing(12);
    BtClose = MakeToolButton(ElPanel1, "BtClose", QStyle::SP_DialogCloseButton,
                             QStringLiteral("Schließen"));
    BtDrucken = MakeToolButton(ElPanel1, "BtDrucken", QStyle::SP_FileDialogDetailedView,
                               QStringLiteral("Drucken"));
    // The style has no printer among its icons; the desktop's, or our own.
    BtDrucken->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), PrinterIcon()));
    BtSave = MakeToolButton(ElPanel1, "BtSave", QStyle::SP_DialogSaveButton,
                            QStringLiteral("Speichern"));
    tools->addWidget(BtClose);
    tools->addWidget(BtDrucken);
    tools->addWidget(BtSave);
    tools->addStretch();

    MemoAus = new QPlainTextEdit(this);
    MemoAus->setObjectName(QStringLiteral("MemoAus"));
    SaveDialog1 = new TFileFilter(
        QStringLiteral("SaveDialog1"),
        QStringLiteral("Textdateien (*.txt *.TXT)|*.txt;*.TXT|Alle Dateien (*)|*"), this);
    MemoAus->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Log lines line up their counts in padded columns.
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSize(9);
    MemoAus->setFont(fixed);
    MemoAus->setFrameStyle(QFrame::Box | QFrame::Plain);
    MemoAus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoAus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ElPanel1);
    layout->addWidget(MemoAus);

    connect(BtClose, &QToolButton::clicked, this, &QDialog::close);
    connect(BtDrucken, &QToolButton::clicked, this, &TFormError::ButtonDruckerClick);
    connect(BtSave, &QToolButton::clicked, this, &TFormError::ButtonDateiClick);
}

void TFormError::AddLine(const std::string& Text) {
    MemoAus->appendPlainText(Cp1252ToQString(IsMarker(Text) ? MarkerLine() : Text));
    ++LineCount;
}

void TFormError::Clear() {
    MemoAus->clear();
    LineCount = 0;
}

std::vector<std::string> TFormError::Lines() const {
    std::vector<std::string> lines;
    const QString text = MemoAus->toPlainText();
    // An empty memo and a memo holding one empty line look alike.
    if (text.isEmpty() && LineCount == 0) return lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.push_back(QStringToCp1252(line));
    return lines;
}

bool TFormError::PrintTo(QPrinter& Printer) {
    QPainter painter;
    if (!painter.begin(&Printer)) {
        ShowErrorBox(
            "Drucker kann nicht ge\xF6"
            "ffnet werden");
        return false;
    }
    painter.setFont(MemoAus->font());
    const int lineHeight = painter.fontMetrics().lineSpacing();
    const QRect area = painter.viewport();
    bool firstPage = true;
    for (const auto& page : BuildLogPages(Lines())) {
        if (!firstPage && !Printer.newPage()) {
            ShowErrorBox("Fehler beim Drucken");
            return false;
        }
        firstPage = false;
        int y = lineHeight;
        for (const std::string& line : page) {
            // A page that runs full goes on on the next sheet.
            if (y > area.height()) {
                Printer.newPage();
                y = lineHeight;
            }
            painter.drawText(0, y, Cp1252ToQString(line));
            y += lineHeight;
        }
    }
    painter.end();
    return true;
}

bool TFormError::SaveToFile(const std::string& FileName) {
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    for (const std::string& line : Lines()) out << line << "\r\n";
    out.close();
    if (!out) {
        ShowErrorBox("Datei " + Utf8ToCp1252(FileName) + " kann nicht geschrieben werden");
        return false;
    }
    return true;
}

void TFormError::ButtonDruckerClick() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    PrintTo(printer);
}

void TFormError::ButtonDateiClick() {
    const QString name =
        QFileDialog::getSaveFileName(this, QString(), QStringLiteral("*.TXT"),
                                     SaveDialog1->NameFilters().join(QStringLiteral(";;")));
    if (name.isEmpty()) return;
    SaveToFile(QFile::encodeName(name).toStdString());
}
