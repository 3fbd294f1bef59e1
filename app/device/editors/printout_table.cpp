// The printout table editor. As in the display editor, a read takes the
// table only when all eight pages arrived.
#include "app/device/editors/printout_table.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/device/editors/register_text.h"
#include "app/device/editors/table_file.h"
#include "app/device/valuelines/value_names.h"
#include "app/instrument/replies/reply_shape.h"

namespace {

// A QPointer turns null by itself when the window is deleted, so what ShowPrintoutTable passes on
// does not dangle once the editor is gone.
QPointer<TFormPrinter> PrinterForm;

constexpr int kButtonRow = 36;

size_t PageStart(int32_t Page) {
    return static_cast<size_t>(Page * PrintoutPageSize);
}

// One past the last position of the page. The table is no multiple of the page size: page 7 starts
// at 56, and 56 + 8 = 64 is cut to 62, which leaves six positions. Without the cut, the loops over
// a page would run past the end of Entries.
size_t PageEnd(int32_t Page) {
    return std::min(PageStart(Page) + PrintoutPageSize, PrintoutEntryCount);
}

}  // namespace

std::string PrintoutReadCommand(int32_t Page) {
    return "R132" + IntToStrWidth(Page, 2);
}

// Each code is padded with blanks to four columns, so a full page makes 6 + 8 * 4 = 38 characters
// and the last one 6 + 6 * 4 = 30.
std::string PrintoutWriteCommand(int32_t Page,
                                 const std::array<int32_t, PrintoutEntryCount>& Entries) {
    std::string Command = "W132" + IntToStrWidth(Page, 2);
    for (size_t I = PageStart(Page); I < PageEnd(Page); ++I)
        Command += IntToStrWidth(Entries[I], 4);
    return Command;
}

std::string PrintoutConfirmCommand() {
    return "W133"
           "64017";
}

TFormPrinter::TFormPrinter(const TDeviceWindowContext& Context, QWidget* Parent)
    : TDeviceEditor(Context, QStringLiteral("Druckerkonfiguration"), QStringLiteral("Printer"),
                    Parent) {
    setObjectName(QStringLiteral("FormPrinter"));
    resize(560, 480);
    setMinimumSize(400, 240);

    sPanel1 = new QFrame(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    auto* PanelLayout = new QVBoxLayout(sPanel1);
    PanelLayout->setContentsMargins(4, 4, 4, 4);
    LabelAusdruck = new QLabel(QStringLiteral("Ausdruck"), sPanel1);
    LabelAusdruck->setObjectName(QStringLiteral("LabelAusdruck"));
    PanelLayout->addWidget(LabelAusdruck);
    // The rectangle can stay empty here because the panel's layout places this list.
    // ListBoxObjects gets its place in resizeEvent.
    ListBoxPrint = MakeListBox("ListBoxPrint", "Voransicht des Ausdrucks. ", QRect());
    ListBoxPrint->setParent(sPanel1);
    PanelLayout->addWidget(ListBoxPrint);
    // The literal is split after \xFC because a hex escape swallows every hex digit that follows,
    // and the "b" of the next part is one.
    ListBoxObjects =
        MakeListBox("ListBoxObjects",
                    "Liste der Druckerobjekte. Mit Doppelklick in die Druckertabell \xFC"
                    "bernehmen",
                    QRect());
    BuildCommandButtons(8, 0, "Daten aus dem Ger\xE4t laden",
                        "Ge\xE4nderte Daten in das Ger\xE4t speichern");

    connect(ListBoxObjects, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { ListBoxObjectsDblClick(ListBoxObjects->row(Item)); });
    InstallKeyPreview();
}

void TFormPrinter::resizeEvent(QResizeEvent* Event) {
    // The preview and the object list share the window half and half.
    const int Half = width() / 2;
    // At a height of 480 this gives 436: the panel is 440 high, the object list runs from 28 to 28
    // + 412 = 440 as well, and the buttons start below both at 448.
    const int ListHeight = height() - kButtonRow - 8;
    sPanel1->setGeometry(0, 0, Half, ListHeight + 4);
    ListBoxObjects->setGeometry(Half + 4, 28, width() - Half - 8, ListHeight - 24);
    const int ButtonsTop = height() - kButtonRow + 4;
    BtRefresh->move(width() - 3 * 96, ButtonsTop);
    BtSend->move(width() - 2 * 96, ButtonsTop);
    BtExit->move(width() - 96, ButtonsTop);
    QWidget::resizeEvent(Event);
}

void TFormPrinter::FillObjectList() {
    ListBoxObjects->clear();
    for (const std::string& Line : ObjectListLines(ValueNameTable()))
        ListBoxObjects->addItem(Cp1252ToQString(Line));
    // clear() has dropped the selection, so after a refill the first line becomes the current one.
    const int Selected = ListBoxObjects->currentRow();
    if (Selected < 0 || Selected >= ListBoxObjects->count()) ListBoxObjects->setCurrentRow(0);
}

// Rows are added once and afterwards only get new texts, so the current row survives a redraw.
// Double clicks and the Insert and Delete keys rely on that row.
void TFormPrinter::ShowTable() {
    while (ListBoxPrint->count() < static_cast<int>(PrintoutEntryCount))
        ListBoxPrint->addItem(QString());
    for (size_t I = 0; I < PrintoutEntryCount; ++I) {
        const int32_t Code = Entries[I];
        // A free position shows as a dot, any other code as three digits and its name. Code 5
        // gives "005" and the NO line.
        const std::string Text =
            Code > InsertedLineCode ? "." : IntToZeroStr(Code, 3) + "  " + ValueName(Code);
        ListBoxPrint->item(static_cast<int>(I))->setText(Cp1252ToQString(Text));
    }
}

void TFormPrinter::ListBoxObjectsDblClick(int Row) {
    const int Selected = ListBoxPrint->currentRow();
    if (Selected < 0 || Selected >= static_cast<int>(PrintoutEntryCount)) return;
    if (Row < 0 || Row >= ListBoxObjects->count()) return;
    // The code is parsed back out of the line's own text, so the lines of ObjectListLines must
    // stay readable for CodeOfObjectLine.
    Entries[static_cast<size_t>(Selected)] =
        CodeOfObjectLine(QStringToCp1252(ListBoxObjects->item(Row)->text()));
    // Moving on lets repeated double clicks fill consecutive positions. The last row stays
    // current, as there is none after it.
    if (Selected < static_cast<int>(PrintoutEntryCount) - 1)
        ListBoxPrint->setCurrentRow(Selected + 1);
    ShowTable();
}

bool TFormPrinter::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    // The base editor gets the key first, and a key it uses does not reach the table.
    if (TDeviceEditor::FormKeyDown(Key, Modifiers)) return true;
    const int Selected = ListBoxPrint->currentRow();
    if (Selected < 0 || Selected >= static_cast<int>(PrintoutEntryCount)) return false;
    const auto S = static_cast<size_t>(Selected);
    bool Used = false;
    // Insert moves the entries from S on one place down. The ranges overlap, so the copy has to
    // run from the back, or the entry at S would be repeated to the end.
    if (Key == Qt::Key_Insert) {
        // The last entry drops out; there is no test for a free one.
        std::copy_backward(Entries.begin() + S, Entries.end() - 1, Entries.end());
        Entries[S] = EmptyLineCode;
        Used = true;
    } else if (Key == Qt::Key_Delete) {
        // Here the entries move towards the front, so a forward copy is the right one for the
        // overlap. With the last row selected nothing is copied and only the free code is set.
        std::copy(Entries.begin() + S + 1, Entries.end(), Entries.begin() + S);
        Entries.back() = FreeLineCode;
        Used = true;
    }
    ShowTable();
    return Used;
}

void TFormPrinter::ReadFromDevice() {
    FillObjectList();
    if (!BeginWindowTransfer("Printer", PrintoutPages)) return;
    TDeviceLink& link = Link();
    // Pages are collected in a copy, so a timeout or garbled reply halfway leaves Entries as they
    // were.
    auto entries = Entries;
    link.ClearInput();
    for (int32_t page = 0; page < PrintoutPages && !link.LinkError(); ++page) {
        link.StepProgress(page);
        if (!Send(PrintoutReadCommand(page))) break;
        const auto codes = PrintoutPageReply(link.Reply());
        if (!codes) {
            Garbled();
            break;
        }
        // Entries count through the whole table, the reply's codes from 0 within the page:
        // position 57 is code 1 of page 7.
        for (size_t I = PageStart(page); I < PageEnd(page); ++I)
            entries[I] = (*codes)[I - PageStart(page)];
    }
    if (!EndReadTransfer()) return;
    Entries = entries;
    TableTaken();
    ShowTable();
}

void TFormPrinter::WriteToDevice() {
    if (!MayWrite()) return;
    if (!BeginWindowTransfer("Printer", PrintoutPages)) return;
    std::vector<std::vector<std::string>> Steps;
    // One step per page, each holding a single command.
    for (int32_t page = 0; page < PrintoutPages; ++page)
        Steps.push_back({PrintoutWriteCommand(page, Entries)});
    Link().ClearInput();
    // The confirmation goes out only after all pages went through, because it is what makes the
    // instrument commit the table. After a failure the old table stays in force there.
    if (SendSteps(Steps)) Send(PrintoutConfirmCommand());
    EndWriteTransfer();
}

void TFormPrinter::SetFromList(std::vector<std::string> List) {
    // The list is taken by value so that it can be padded here. The added empty lines read as 0
    // through FieldInt, and lines beyond the table are ignored.
    if (List.size() < PrintoutEntryCount) List.resize(PrintoutEntryCount);
    for (size_t I = 0; I < PrintoutEntryCount; ++I) Entries[I] = FieldInt(List[I]);
    ShowTable();
}

void TFormPrinter::SetCodes(const std::vector<int32_t>& Codes) {
    for (size_t I = 0; I < PrintoutEntryCount; ++I) Entries[I] = I < Codes.size() ? Codes[I] : 0;
    ShowTable();
}

std::vector<std::string> TFormPrinter::GetAsList() const {
    std::vector<std::string> list;
    for (int32_t Code : Entries) list.push_back(std::to_string(Code));
    return list;
}

std::string TFormPrinter::TransferErrorText() const {
    return "\xDC"
           "bertragungsfehler";
}

void TFormPrinter::LoadFromFile(const std::string& FileName) {
    const auto Lines = ReadTableFile(FileName);
    const auto codes = Lines ? PrintoutFileCodes(*Lines) : std::nullopt;
    // An unreadable file and refused contents end here alike, before Entries is touched, so the
    // table on display stays valid.
    if (!codes) {
        ErrorBox("Fehler");
        ShowTable();
        return;
    }
    SetCodes(*codes);
    TableTaken();
}

void TFormPrinter::SaveToFile(const std::string& FileName) {
    if (!WriteTableFile(FileName, GetAsList())) ErrorBox("Error");
    ShowTable();
}

TFormPrinter* ShowPrintoutTable(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow) {
    TFormPrinter* Form = ShowSingleEditor(PrinterForm, Area, Context);
    // An editor that is already open is read again too, which replaces unsaved edits when the read
    // succeeds.
    if (ReadNow) Form->ReadFromDevice();
    return Form;
}
