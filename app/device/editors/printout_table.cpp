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

QPointer<TFormPrinter> PrinterForm;

constexpr int kButtonRow = 36;

size_t PageStart(int32_t Page) {
    return static_cast<size_t>(Page * PrintoutPageSize);
}

size_t PageEnd(int32_t Page) {
    return std::min(PageStart(Page) + PrintoutPageSize, PrintoutEntryCount);
}

}  // namespace

std::string PrintoutReadCommand(int32_t Page) {
    return "R132" + IntToStrWidth(Page, 2);
}

std::string PrintoutWriteCommand(int32_t Page,
                                 const std::array<int32_t, PrintoutEntryCount>& Entries) {
    std::string command = "W132" + IntToStrWidth(Page, 2);
    for (size_t i = PageStart(Page); i < PageEnd(Page); ++i)
        command += IntToStrWidth(Entries[i], 4);
    return command;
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
    auto* panelLayout = new QVBoxLayout(sPanel1);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    LabelAusdruck = new QLabel(QStringLiteral("Ausdruck"), sPanel1);
    LabelAusdruck->setObjectName(QStringLiteral("LabelAusdruck"));
    panelLayout->addWidget(LabelAusdruck);
    ListBoxPrint = MakeListBox("ListBoxPrint", "Voransicht des Ausdrucks. ", QRect());
    ListBoxPrint->setParent(sPanel1);
    panelLayout->addWidget(ListBoxPrint);
    ListBoxObjects =
        MakeListBox("ListBoxObjects",
                    "Liste der Druckerobjekte. Mit Doppelklick in die Druckertabell \xFC"
                    "bernehmen",
                    QRect());
    BuildCommandButtons(8, 0, "Daten aus dem Ger\xE4t laden",
                        "Ge\xE4nderte Daten in das Ger\xE4t speichern");

    connect(ListBoxObjects, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ListBoxObjectsDblClick(ListBoxObjects->row(item)); });
    InstallKeyPreview();
}

void TFormPrinter::resizeEvent(QResizeEvent* Event) {
    // The preview and the object list share the window half and half.
    const int half = width() / 2;
    const int listHeight = height() - kButtonRow - 8;
    sPanel1->setGeometry(0, 0, half, listHeight + 4);
    ListBoxObjects->setGeometry(half + 4, 28, width() - half - 8, listHeight - 24);
    const int buttonsTop = height() - kButtonRow + 4;
    BtRefresh->move(width() - 3 * 96, buttonsTop);
    BtSend->move(width() - 2 * 96, buttonsTop);
    BtExit->move(width() - 96, buttonsTop);
    QWidget::resizeEvent(Event);
}

void TFormPrinter::FillObjectList() {
    ListBoxObjects->clear();
    for (const std::string& line : ObjectListLines(ValueNameTable()))
        ListBoxObjects->addItem(Cp1252ToQString(line));
    const int selected = ListBoxObjects->currentRow();
    if (selected < 0 || selected >= ListBoxObjects->count()) ListBoxObjects->setCurrentRow(0);
}

void TFormPrinter::ShowTable() {
    while (ListBoxPrint->count() < static_cast<int>(PrintoutEntryCount))
        ListBoxPrint->addItem(QString());
    for (size_t i = 0; i < PrintoutEntryCount; ++i) {
        const int32_t code = Entries[i];
        const std::string text =
            code > InsertedLineCode ? "." : IntToZeroStr(code, 3) + "  " + ValueName(code);
        ListBoxPrint->item(static_cast<int>(i))->setText(Cp1252ToQString(text));
    }
}

void TFormPrinter::ListBoxObjectsDblClick(int Row) {
    const int selected = ListBoxPrint->currentRow();
    if (selected < 0 || selected >= static_cast<int>(PrintoutEntryCount)) return;
    if (Row < 0 || Row >= ListBoxObjects->count()) return;
    Entries[static_cast<size_t>(selected)] =
        CodeOfObjectLine(QStringToCp1252(ListBoxObjects->item(Row)->text()));
    if (selected < static_cast<int>(PrintoutEntryCount) - 1)
        ListBoxPrint->setCurrentRow(selected + 1);
    ShowTable();
}

bool TFormPrinter::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    if (TDeviceEditor::FormKeyDown(Key, Modifiers)) return true;
    const int selected = ListBoxPrint->currentRow();
    if (selected < 0 || selected >= static_cast<int>(PrintoutEntryCount)) return false;
    const auto s = static_cast<size_t>(selected);
    bool used = false;
    if (Key == Qt::Key_Insert) {
        // The last entry drops out; there is no test for a free one.
        std::copy_backward(Entries.begin() + s, Entries.end() - 1, Entries.end());
        Entries[s] = EmptyLineCode;
        used = true;
    } else if (Key == Qt::Key_Delete) {
        std::copy(Entries.begin() + s + 1, Entries.end(), Entries.begin() + s);
        Entries.back() = FreeLineCode;
        used = true;
    }
    ShowTable();
    return used;
}

void TFormPrinter::ReadFromDevice() {
    FillObjectList();
    if (!BeginWindowTransfer("Printer", PrintoutPages)) return;
    TDeviceLink& link = Link();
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
        for (size_t i = PageStart(page); i < PageEnd(page); ++i)
            entries[i] = (*codes)[i - PageStart(page)];
    }
    if (!EndReadTransfer()) return;
    Entries = entries;
    TableTaken();
    ShowTable();
}

void TFormPrinter::WriteToDevice() {
    if (!MayWrite()) return;
    if (!BeginWindowTransfer("Printer", PrintoutPages)) return;
    std::vector<std::vector<std::string>> steps;
    for (int32_t page = 0; page < PrintoutPages; ++page)
        steps.push_back({PrintoutWriteCommand(page, Entries)});
    Link().ClearInput();
    if (SendSteps(steps)) Send(PrintoutConfirmCommand());
    EndWriteTransfer();
}

void TFormPrinter::SetFromList(std::vector<std::string> List) {
    if (List.size() < PrintoutEntryCount) List.resize(PrintoutEntryCount);
    for (size_t i = 0; i < PrintoutEntryCount; ++i) Entries[i] = FieldInt(List[i]);
    ShowTable();
}

void TFormPrinter::SetCodes(const std::vector<int32_t>& Codes) {
    for (size_t i = 0; i < PrintoutEntryCount; ++i) Entries[i] = i < Codes.size() ? Codes[i] : 0;
    ShowTable();
}

std::vector<std::string> TFormPrinter::GetAsList() const {
    std::vector<std::string> list;
    for (int32_t code : Entries) list.push_back(std::to_string(code));
    return list;
}

void TFormPrinter::LoadFromFile(const std::string& FileName) {
    const auto lines = ReadTableFile(FileName);
    const auto codes = lines ? PrintoutFileCodes(*lines) : std::nullopt;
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
    TFormPrinter* form = ShowSingleEditor(PrinterForm, Area, Context);
    if (ReadNow) form->ReadFromDevice();
    return form;
}
