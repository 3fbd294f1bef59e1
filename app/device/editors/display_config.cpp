// The display configuration editor. A read takes the four screens only when
// all four arrived, so a broken exchange never leaves a half-new table that
// a following write or save would pass on.
#include "app/device/editors/display_config.h"

#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

#include "app/device/editors/register_text.h"
#include "app/device/editors/table_file.h"
#include "app/device/valuelines/value_names.h"
#include "app/instrument/replies/reply_shape.h"

namespace {

// A QPointer turns null when the window is deleted, so a closed editor leaves no dangling pointer
// here.
QPointer<TFormdisplay> DisplayForm;

// The bytes are in code page 1252, so the constructor passes them through Cp1252ToQString before
// they reach a label.
const char* const kExplanations[] = {
    "In den Abgas-Messungen", "k\xF6nnen die Me\xDFwertanzeigen", "frei eingestellt werden.",
    "F\xFCr jedes Fenster sind 5 Werte m\xF6glich", "Leere Fenster werden nicht angezeigt"};

}  // namespace

std::string DisplayServiceCommand() {
    return "KALIBRA591";
}

std::string DisplayReadCommand(int32_t Screen) {
    return "R136" + IntToStrWidth(Screen, 2);
}

// The screen number takes two columns and each code four, the same width the reply uses. Screen 0
// with 0, 2, 3, 255, 255 gives "W136 0   0   2   3 255 255".
std::string DisplayWriteCommand(int32_t Screen, const std::array<int32_t, 5>& Codes) {
    std::string Command = "W136" + IntToStrWidth(Screen, 2);
    for (int32_t Code : Codes) Command += IntToStrWidth(Code, 4);
    return Command;
}

std::string DisplayConfirmCommand() {
    return "W137"
           "48205";
}

std::array<int32_t, 5> DisplayScreenCodes(const std::string& Reply) {
    std::array<int32_t, 5> codes{};
    // Columns count from 1, so the five fields start at columns 1, 5, 9, 13 and 17. A field
    // without a number, such as "  xx", also gives 0.
    for (size_t Line = 0; Line < codes.size(); ++Line)
        codes[Line] = FieldInt(Columns(Reply, Line * 4 + 1, 4));
    return codes;
}

TFormdisplay::TFormdisplay(const TDeviceWindowContext& Context, QWidget* Parent)
    : TDeviceEditor(Context, QStringLiteral("Displaykonfiguration"), QStringLiteral("Display"),
                    Parent) {
    setObjectName(QStringLiteral("Formdisplay"));
    setFixedSize(568, 336);

    sPageControl1 = new QTabWidget(this);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    sPageControl1->setTabPosition(QTabWidget::South);
    sPageControl1->setGeometry(8, 8, 280, 186);
    // The pages carry only a caption. One list serves the four tabs, and ShowScreen refills it
    // when the tab changes.
    for (int Tab = 1; Tab <= DisplayScreens; ++Tab) {
        auto* Page = new QWidget;
        Page->setObjectName(QStringLiteral("TabSheet%1").arg(Tab));
        auto* Label = new QLabel(QStringLiteral("Abgasverlust %1").arg(Tab), Page);
        Label->setObjectName(QStringLiteral("LabelScreen%1").arg(Tab));
        Label->move(8, 6);
        sPageControl1->addTab(Page, QString::number(Tab));
    }
    ListBoxScreen = MakeListBox("ListBoxScreen", "Voransicht der Displayanzeige im QL730",
                                QRect(16, 36, 264, 112));
    // The list overlaps the tab widget's area, so it has to be raised to stay visible above the
    // pages.
    ListBoxScreen->raise();
    // The literal is split after \xFC because the following "be" are hex digits and would be read
    // as part of the escape.
    ListBoxObjects = MakeListBox("ListBoxObjects",
                                 "Mit Doppelklick in das Display \xFC"
                                 "bernehmen, vorher Position im Display anklicken",
                                 QRect(296, 8, 264, 276));

    int Top = 204;
    int index = 1;
    for (const char* Text : kExplanations) {
        auto* Label = new QLabel(Cp1252ToQString(Text), this);
        Label->setObjectName(QStringLiteral("Label%1").arg(index++));
        Label->setGeometry(8, Top, 280, 18);
        Top += 20;
    }
    BuildCommandButtons(280, 296, "Aus dem Ger\xE4t laden", "Zum Ger\xE4t senden");

    // Connected only after the tabs and the list exist. Adding the first tab already emits
    // currentChanged, and ShowScreen would then use a list pointer that is not set yet.
    connect(sPageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { sPageControl1Change(index); });
    connect(ListBoxObjects, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { ListBoxObjectsDblClick(ListBoxObjects->row(Item)); });
    InstallKeyPreview();
    ResetLines();
}

// Built from the value name table in force at the time of the call, which is why each reset fills
// the list again.
void TFormdisplay::FillObjectList() {
    ListBoxObjects->clear();
    for (const std::string& Line : ObjectListLines(ValueNameTable()))
        ListBoxObjects->addItem(Cp1252ToQString(Line));
}

void TFormdisplay::ResetLines() {
    FillObjectList();
    // Free lines are no table: written, they would empty every screen.
    TableDropped();
    Lines.fill(FreeLineCode);
    CurrentScreen = 0;
    // Emits no signal when the first tab is already current, so the screen is drawn explicitly
    // afterwards.
    sPageControl1->setCurrentIndex(0);
    ShowScreen();
}

// Rows are added only until there are five; later calls replace just their texts, so the marked
// row survives a redraw.
void TFormdisplay::ShowScreen() {
    while (ListBoxScreen->count() < DisplayScreenLines) ListBoxScreen->addItem(QString());
    for (int32_t Line = 0; Line < DisplayScreenLines; ++Line) {
        const int32_t Code = Lines[static_cast<size_t>(CurrentScreen * DisplayScreenLines + Line)];
        const std::string Text =
            Code == FreeLineCode ? "." : IntToStrWidth(Line, 1) + "  " + ValueName(Code);
        ListBoxScreen->item(Line)->setText(Cp1252ToQString(Text));
    }
}

void TFormdisplay::sPageControl1Change(int Index) {
    // The tab widget reports -1 when it has no current page. Screen 0 is used then, which keeps
    // the index into Lines from going negative.
    CurrentScreen = Index < 0 ? 0 : Index;
    ShowScreen();
}

void TFormdisplay::ListBoxObjectsDblClick(int Row) {
    const int Selected = ListBoxScreen->currentRow();
    if (Selected < 0 || Selected >= DisplayScreenLines) {
        ErrorBox(
            "Bitte markieren Sie in dem Displaybild die Zeile,\r"
            "an die der neue Anzeigewert erscheinen soll");
        return;
    }
    if (Row < 0 || Row >= ListBoxObjects->count()) return;
    // The code is recovered from the text of the list row, so that text must come back from the
    // conversion to QString unchanged.
    Lines[static_cast<size_t>(CurrentScreen * DisplayScreenLines + Selected)] =
        CodeOfObjectLine(QStringToCp1252(ListBoxObjects->item(Row)->text()));
    // Moving the mark down lets several values be picked in a row; on the last line it stays where
    // it is.
    if (Selected < DisplayScreenLines - 1) ListBoxScreen->setCurrentRow(Selected + 1);
    ShowScreen();
}

// The base class sees the key first. Insert and Delete then work on the marked line of the current
// screen, and without a marked line the key is left unhandled.
bool TFormdisplay::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    if (TDeviceEditor::FormKeyDown(Key, Modifiers)) return true;
    const int Selected = ListBoxScreen->currentRow();
    if (Selected < 0 || Selected >= DisplayScreenLines) return false;
    // Points at the five codes of the current screen. The loops below stay within indexes 0 to 4,
    // so a shift never moves a code into a neighbouring screen.
    auto* screen = &Lines[static_cast<size_t>(CurrentScreen * DisplayScreenLines)];
    bool Used = false;
    if (Key == Qt::Key_Insert) {
        // A line is inserted only into a screen with a free last line.
        if (screen[DisplayScreenLines - 1] == FreeLineCode) {
            for (int Line = DisplayScreenLines - 1; Line > Selected; --Line)
                screen[Line] = screen[Line - 1];
            screen[Selected] = InsertedLineCode;
        }
        // Insert counts as handled even when the screen is full and nothing moved.
        Used = true;
    } else if (Key == Qt::Key_Delete) {
        for (int Line = Selected; Line < DisplayScreenLines - 1; ++Line)
            screen[Line] = screen[Line + 1];
        screen[DisplayScreenLines - 1] = FreeLineCode;
        Used = true;
    }
    ShowScreen();
    return Used;
}

void TFormdisplay::ReadFromDevice() {
    if (!BeginWindowTransfer("Display", 9)) return;
    TDeviceLink& link = Link();
    // The replies go into this copy, which also carries over the positions beyond the four
    // screens, as the exchange does not cover them.
    auto lines = Lines;
    link.ClearInput();
    bool Whole = Send(DisplayServiceCommand());
    if (Whole) {
        link.ClearInput();
        for (int32_t screen = 0; screen < DisplayScreens && Whole; ++screen) {
            link.StepProgress(screen);
            // Leaves only the loop. Whether the table may be taken is decided by EndReadTransfer
            // below, which has to run on this path too.
            if (!Send(DisplayReadCommand(screen))) break;
            const auto codes = DisplayScreenReply(link.Reply());
            if (!codes) {
                Whole = Garbled();
                break;
            }
            std::copy(codes->begin(), codes->end(), lines.begin() + screen * DisplayScreenLines);
        }
    }
    // Changing the tab can already redraw the screen with the old codes; the ShowScreen at the end
    // shows the final ones.
    sPageControl1->setCurrentIndex(0);
    CurrentScreen = 0;
    if (EndReadTransfer()) {
        Lines = lines;
        TableTaken();
    }
    ShowScreen();
}

void TFormdisplay::WriteToDevice() {
    // Asked before the transfer begins, so a refusal here has no open frame to close.
    if (!MayWrite()) return;
    if (!BeginWindowTransfer("Display", 9)) return;
    std::vector<std::vector<std::string>> Steps;
    for (int32_t screen = 0; screen < DisplayScreens; ++screen) {
        std::array<int32_t, 5> codes{};
        std::copy_n(Lines.begin() + screen * DisplayScreenLines, codes.size(), codes.begin());
        // One step per screen, each holding a single command; the footer editor uses the same
        // structure for pairs of commands.
        Steps.push_back({DisplayWriteCommand(screen, codes)});
    }
    Link().ClearInput();
    // The confirmation goes out only after the four screens went through. After a break it is
    // withheld, and EndWriteTransfer still closes the frame.
    if (SendSteps(Steps)) Send(DisplayConfirmCommand());
    EndWriteTransfer();
}

void TFormdisplay::LoadFromFile(const std::string& FileName) {
    const auto lines = ReadTableFile(FileName);
    // An unreadable file and one with unusable contents both end as nullopt, so Lines is untouched
    // and one error box covers both.
    const auto codes = lines ? DisplayFileCodes(*lines) : std::nullopt;
    if (codes) {
        std::copy(codes->begin(), codes->end(), Lines.begin());
        TableTaken();
    } else {
        ErrorBox("Fehler");
    }
    ShowScreen();
}

void TFormdisplay::SaveToFile(const std::string& FileName) {
    std::vector<std::string> lines;
    // Writes the whole table, one decimal number per line, including the positions that no screen
    // shows.
    for (int32_t Code : Lines) lines.push_back(std::to_string(Code));
    if (!WriteTableFile(FileName, lines)) ErrorBox("Error");
}

TFormdisplay* ShowDisplayConfig(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow) {
    TFormdisplay* Form = ShowSingleEditor(DisplayForm, Area, Context);
    // Resets a window that was already open as well, so its unsaved edits are dropped. If the read
    // that follows fails, the lines stay free.
    Form->ResetLines();
    if (ReadNow) Form->ReadFromDevice();
    return Form;
}
