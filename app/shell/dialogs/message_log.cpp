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

#include "app/base/dialogs/file_filter.h"
#include "app/base/dialogs/message_dialogs.h"
#include "app/lang/lang_texts.h"
#include "app/shell/lang/shell_messages.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/qt_text.h"

namespace {

// Keeps the log as the text of a plain text widget and prints or saves it from there. AddLine
// converts CP1252 lines into the widget and Lines converts them back, so the output is what the
// widget holds at that moment. A line beginning with the marker character is shortened on entry
// and later makes BuildLogPages start a new page. LineCount runs beside the text to tell an empty
// log from one empty line. The click handlers ask for a printer or a file, then call PrintTo or
// SaveToFile.
const std::string& MarkerLine() {
    static const std::string Line = kMarkerChar + std::string(16, '-');
    return Line;
}

// Looks at the first character only, so a raw marker with text behind it counts as well as the
// stored form.
bool IsMarker(const std::string& Line) {
    return !Line.empty() && Line[0] == kMarkerChar;
}

// A printer: paper going in at the top, the body, the printed sheet below.
QIcon PrinterIcon() {
    QPixmap Pixmap(32, 32);
    Pixmap.fill(Qt::transparent);
    QPainter Painter(&Pixmap);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    Painter.setBrush(Qt::white);
    Painter.drawRect(QRectF(9, 3, 14, 9));
    // The drawing order gives the depth: the body starts at 11 and covers the lower edge of the
    // paper, which ends at 12, and the printed sheet then covers the body.
    Painter.setBrush(QColor(0x9E, 0x9E, 0x9E));
    Painter.drawRoundedRect(QRectF(3, 11, 26, 12), 3, 3);
    Painter.setBrush(Qt::white);
    Painter.drawRect(QRectF(8, 19, 16, 10));
    Painter.drawLine(QPointF(11, 23), QPointF(21, 23));
    Painter.drawLine(QPointF(11, 26), QPointF(19, 26));
    return QIcon(Pixmap);
}

QToolButton* MakeToolButton(QWidget* parent, const char* Name, QStyle::StandardPixmap Pixmap,
                            const QString& Hint) {
    auto* Button = new QToolButton(parent);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setAutoRaise(true);
    Button->setFixedSize(32, 30);
    Button->setIcon(parent->style()->standardIcon(Pixmap));
    Button->setToolTip(Hint);
    return Button;
}

}  // namespace

std::vector<std::vector<std::string>> BuildLogPages(const std::vector<std::string>& Lines) {
    // Only the first page gets the three empty lines; pages opened by a marker begin directly with
    // their text.
    std::vector<std::vector<std::string>> Pages(1, std::vector<std::string>(3));
    for (const std::string& Line : Lines) {
        if (IsMarker(Line)) {
            // A marker opens a page even when nothing follows it, so a log ending in a marker has
            // an empty last page.
            Pages.emplace_back();
        } else {
            Pages.back().push_back("     " + Line);
        }
    }
    return Pages;
}

TFormError::TFormError(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("FormError"));
    setWindowTitle(QStringLiteral("Informationen"));
    resize(596, 364);
    // The rule matches the object name, so it colours this window and not its children. Changing
    // the name above without changing it here would lose the colour.
    setStyleSheet(QStringLiteral("QDialog#FormError { background: silver; }"));

    ElPanel1 = new QFrame(this);
    ElPanel1->setObjectName(QStringLiteral("ElPanel1"));
    ElPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ElPanel1->setFixedHeight(38);
    auto* Tools = new QHBoxLayout(ElPanel1);
    Tools->setContentsMargins(2, 2, 2, 2);
    Tools->setSpacing(12);
    BtClose = MakeToolButton(ElPanel1, "BtClose", QStyle::SP_DialogCloseButton,
                             QStringLiteral("Schließen"));
    BtDrucken = MakeToolButton(ElPanel1, "BtDrucken", QStyle::SP_FileDialogDetailedView,
                               QStringLiteral("Drucken"));
    // The style has no printer among its icons; the desktop's, or our own.
    BtDrucken->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), PrinterIcon()));
    BtSave = MakeToolButton(ElPanel1, "BtSave", QStyle::SP_DialogSaveButton,
                            QStringLiteral("Speichern"));
    Tools->addWidget(BtClose);
    Tools->addWidget(BtDrucken);
    Tools->addWidget(BtSave);
    Tools->addStretch();

    MemoAus = new QPlainTextEdit(this);
    MemoAus->setObjectName(QStringLiteral("MemoAus"));
    SaveDialog1 = new TFileFilter(
        QStringLiteral("SaveDialog1"),
        QStringLiteral("Textdateien (*.txt *.TXT)|*.txt;*.TXT|Alle Dateien (*)|*"), this);
    MemoAus->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Log lines line up their counts in padded columns.
    QFont Fixed(QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint makes Qt look for another fixed-width font,
    // which the padded columns need.
    Fixed.setStyleHint(QFont::Monospace);
    Fixed.setPointSize(9);
    MemoAus->setFont(Fixed);
    MemoAus->setFrameStyle(QFrame::Box | QFrame::Plain);
    MemoAus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoAus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(ElPanel1);
    Layout->addWidget(MemoAus);

    connect(BtClose, &QToolButton::clicked, this, &QDialog::close);
    connect(BtDrucken, &QToolButton::clicked, this, &TFormError::ButtonDruckerClick);
    connect(BtSave, &QToolButton::clicked, this, &TFormError::ButtonDateiClick);
}

// The count goes up by one per call, even for a text with line breaks, which Lines returns as
// several lines.
void TFormError::AddLine(const std::string& Text) {
    MemoAus->appendPlainText(Cp1252ToQString(IsMarker(Text) ? MarkerLine() : Text));
    ++LineCount;
}

// Text and count must be reset together: with a count left over, Lines would return one empty line
// for the emptied widget.
void TFormError::Clear() {
    MemoAus->clear();
    LineCount = 0;
}

std::vector<std::string> TFormError::Lines() const {
    std::vector<std::string> lines;
    const QString text = MemoAus->toPlainText();
    // An empty memo and a memo holding one empty line look alike.
    if (text.isEmpty() && LineCount == 0) return lines;
    // Splitting an empty text gives one empty string, which is right for a single added empty line
    // and is why the empty log returns earlier.
    for (const QString& Line : text.split(QLatin1Char('\n')))
        lines.push_back(QStringToCp1252(Line));
    return lines;
}

bool TFormError::PrintTo(QPrinter& Printer) {
    QPainter Painter;
    if (!Painter.begin(&Printer)) {
        ShowErrorBox(LangMessage(kLogPrinterMessage));
        return false;
    }
    Painter.setFont(MemoAus->font());
    // Measured through the painter after its font is set, so the spacing is in the printer's units
    // and not in the screen's.
    const int LineHeight = Painter.fontMetrics().lineSpacing();
    const QRect Area = Painter.viewport();
    bool FirstPage = true;
    for (const auto& Page : BuildLogPages(Lines())) {
        // Beginning the painter already opened the first sheet, so a new one is requested only
        // from the second page on.
        if (!FirstPage && !Printer.newPage()) {
            ShowErrorBox(LangMessage(kLogPrintErrorMessage));
            return false;
        }
        FirstPage = false;
        // drawText takes Y as the baseline, so the first line starts one line height down. With a
        // spacing of 100 and a height of 1000, ten lines fit; the eleventh, at 1100, moves to a
        // new sheet.
        int Y = LineHeight;
        for (const std::string& Line : Page) {
            // A page that runs full goes on on the next sheet.
            if (Y > Area.height()) {
                Printer.newPage();
                Y = LineHeight;
            }
            Painter.drawText(0, Y, Cp1252ToQString(Line));
            Y += LineHeight;
        }
    }
    Painter.end();
    return true;
}

bool TFormError::SaveToFile(const std::string& FileName) {
    // Binary mode writes the line ends as they stand; text mode on Windows would expand the \n
    // once more. An existing file is replaced.
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    for (const std::string& Line : Lines()) Out << Line << "\r\n";
    // Closing writes out what is still buffered, so the check has to come after it to see a full
    // disk. The same check catches a file that could not be opened.
    Out.close();
    if (!Out) {
        ShowErrorBox(LangMessage(kLogNotSavedMessage, {Utf8ToCp1252(FileName)}));
        return false;
    }
    return true;
}

void TFormError::ButtonDruckerClick() {
    QPrinter printer;
    QPrintDialog Dialog(&printer, this);
    if (Dialog.exec() != QDialog::Accepted) return;
    // The result is not needed here, since PrintTo has already shown its error box.
    PrintTo(printer);
}

void TFormError::ButtonDateiClick() {
    const QString Name =
        QFileDialog::getSaveFileName(this, QString(), QStringLiteral("*.TXT"),
                                     SaveDialog1->NameFilters().join(QStringLiteral(";;")));
    // An empty name means that the user cancelled.
    if (Name.isEmpty()) return;
    SaveToFile(QFile::encodeName(Name).toStdString());
}
