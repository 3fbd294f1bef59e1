// The fuel table window; see fuel_table.h.
#include "app/device/fuel/fuel_table.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/dialogs/file_filter.h"
#include "app/device/editors/device_messages.h"
#include "app/device/editors/table_file.h"
#include "app/device/fuel/fuel_dataset.h"
#include "app/device/fuel/fuel_dialog.h"
#include "platform/paths/paths.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid.h"

namespace {

// "R401" carries the fuel's number in two digits.
constexpr int32_t kMaxFuelsRead = 99;

bool FitsFuelNumber(int32_t Value) {
    return Value >= INT16_MIN && Value <= INT16_MAX;
}

}  // namespace

TFormBrennstoffe::TFormBrennstoffe(const TDeviceWindowContext& Context, QWidget* Parent)
    : TDeviceEditor(Context, QStringLiteral("Brennstofftabelle"), QStringLiteral("FuelTable"),
                    Parent) {
    setObjectName(QStringLiteral("FormBrennstoffe"));
    resize(645, 355);
    CreateFuelDataSet(TableFuel);
    CreateFuelDataSet(Tablestandard, true);
    TableFuel.SetName("TableFuel");
    Tablestandard.SetName("Tablestandard");
    DataSourceFuel.SetDataSet(&TableFuel);
    DataSourceFuel.AutoEdit = false;
    DataSourceStandard.SetDataSet(&Tablestandard);
    DataSourceStandard.AutoEdit = false;

    dbGridFuel = MakeGrid("dbGridFuel", "Actual table", DataSourceFuel, QRect(8, 8, 629, 200));
    FuelModel_ = &dbGridFuel->Model();
    FuelModel_->SetColumns({{"N", ""},
                            {"ID", ""},
                            {"Description", "Description"},
                            {"Co2Max", ""},
                            {"A2", ""},
                            {"B", ""},
                            {"RefO2", "Ref.O2"},
                            {"Vatr", ""},
                            {"Vaf", ""},
                            {"HU", ""},
                            {"Special", "Soot"}});
    dbGridStandard = MakeGrid("dbGridStandard", "Insert prepared fuel with double click",
                              DataSourceStandard, QRect(8, 216, 300, 131));
    StandardModel_ = &dbGridStandard->Model();
    StandardModel_->SetColumns({{"ID", ""}, {"Description", ""}});
    // Room for the longest delivered name ("Briquetas de lignito"); a name
    // of the full 30 characters is reached by scrolling.
    dbGridStandard->SetColumnWidths({48, 180});
    connect(dbGridFuel, &QTableView::doubleClicked, this, [this] { Edit1Click(); });
    connect(dbGridStandard, &QTableView::doubleClicked, this, [this] { bernehmen1Click(); });

    // The menu items are named after their handlers, so the language texts find them.
    auto AddItem = [this](QMenu* Menu, const char* name, const char* Caption, auto Handler) {
        QAction* Item = Menu->addAction(QString::fromLatin1(Caption));
        Item->setObjectName(QString::fromLatin1(name));
        connect(Item, &QAction::triggered, this, Handler);
    };
    Popup1 = new QMenu(this);
    Popup1->setObjectName(QStringLiteral("Popup1"));
    AddItem(Popup1, "Edit1", "Edit", [this] { Edit1Click(); });
    AddItem(Popup1, "New1", "New", [this] { New1Click(); });
    AddItem(Popup1, "Delete1", "Delete", [this] { Delete1Click(); });
    Popup2 = new QMenu(this);
    Popup2->setObjectName(QStringLiteral("Popup2"));
    AddItem(Popup2, "MenuItem1", "Show", [this] { MenuItem1Click(); });
    AddItem(Popup2, "bernehmen1", "Resume", [this] { bernehmen1Click(); });
    Popup2->addSeparator()->setObjectName(QStringLiteral("N1"));
    opendialogb =
        new TFileFilter(QStringLiteral("opendialogb"),
                        QStringLiteral("Fulel tables (*.ftb)|*.ftb|All files(*.*)|*.*"), this);
    AddItem(Popup2, "Loadalternatestandardtable1", "Load alternate standard table", [this] {
        const QString File = QFileDialog::getOpenFileName(
            this, QString(), QString::fromStdString(AppPath("Default/")),
            opendialogb->NameFilters().join(QStringLiteral(";;")));
        if (!File.isEmpty()) LoadStandardTable(File.toStdString());
    });
    dbGridStandard->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbGridStandard, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        Popup2->popup(dbGridStandard->viewport()->mapToGlobal(At));
    });

    Btoben = new QPushButton(QStringLiteral("\u25B2"), this);
    Btoben->setObjectName(QStringLiteral("Btoben"));
    Btoben->setToolTip(QStringLiteral("Shift up "));
    Btoben->setGeometry(320, 216, 40, 28);
    Btunten = new QPushButton(QStringLiteral("\u25BC"), this);
    Btunten->setObjectName(QStringLiteral("Btunten"));
    Btunten->setToolTip(QStringLiteral("Shift down"));
    Btunten->setGeometry(320, 250, 40, 28);
    connect(Btoben, &QPushButton::clicked, this, [this] { BtobenClick(); });
    connect(Btunten, &QPushButton::clicked, this, [this] { BtuntenClick(); });
    BuildCommandButtons(370, 319, "Get fuel table from the instrument",
                        "Send's new table to the instrument");
    BtExit->setToolTip(QStringLiteral("Close window"));

    // The fuel list takes what the window grows by; the standard list, the
    // shift buttons and the command buttons share the row below it.
    auto* Shift = new QVBoxLayout;
    Shift->addWidget(Btoben);
    Shift->addWidget(Btunten);
    Shift->addStretch();
    auto* Commands = new QHBoxLayout;
    for (QPushButton* button : {BtRefresh, BtSend, BtExit}) {
        button->setMinimumSize(88, 28);
        Commands->addWidget(button);
    }
    auto* Right = new QVBoxLayout;
    Right->addStretch();
    Right->addLayout(Commands);
    auto* Below = new QHBoxLayout;
    Below->addWidget(dbGridStandard, 1);
    Below->addLayout(Shift);
    Below->addStretch();
    Below->addLayout(Right);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(8, 8, 8, 8);
    Layout->addWidget(dbGridFuel, 3);
    Layout->addLayout(Below, 2);
    // The window opens at its own size where there is room for it; beside the
    // main window's button column at the main window's own size there is
    // not, and the lists give up their width first (they scroll).
    dbGridStandard->setMinimumWidth(160);
    for (QPushButton* button : {Btoben, Btunten}) button->setFixedSize(40, 28);
    setMinimumSize(520, 340);
    InstallKeyPreview();
    dbGridFuel->viewport()->installEventFilter(this);
}

TFormBrennstoffe::~TFormBrennstoffe() {
    // The models and grids let go of the data sources before the datasets go.
    FuelModel_->SetDataSource(nullptr);
    StandardModel_->SetDataSource(nullptr);
}

TDBGrid* TFormBrennstoffe::MakeGrid(const char* Name, const char* Hint, TDataSource& Source,
                                    const QRect& Geometry) {
    auto* Grid = new TDBGrid(this);
    Grid->Model().ReadOnly = true;
    Grid->SetDataSource(&Source);
    Grid->setObjectName(QString::fromLatin1(Name));
    Grid->setToolTip(QString::fromLatin1(Hint));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setGeometry(Geometry);
    return Grid;
}

std::string StandardFuelTablePath(const std::string& LangCode) {
    return AppDefaultLangDir(LangCode) + "all_fuel.ftb";
}

void TFormBrennstoffe::FillFuels(TMemoryDataSet& DataSet, const std::vector<TFuelRecord>& Fuels) {
    DataSet.DisableControls();
    DataSet.EmptyTable();
    for (const TFuelRecord& Fuel : Fuels) {
        DataSet.Append();
        SetFuelFields(DataSet, Fuel);
        DataSet.Post();
    }
    DataSet.First();
    DataSet.EnableControls();
}

bool TFormBrennstoffe::LoadFuels(TMemoryDataSet& DataSet, const std::string& FileName) {
    const auto Lines = ReadTableFile(ResolvePath(FileName));
    const auto fuels = Lines ? FuelFileRecords(*Lines) : std::nullopt;
    if (!fuels) return false;
    FillFuels(DataSet, *fuels);
    return true;
}

void TFormBrennstoffe::LoadFromFile(const std::string& FileName) {
    // The main window's File menu still reaches the window while its read
    // runs: a file loaded then would mix with the fuels still to come.
    if (InTransfer()) return;
    InfoBox(FileName);
    if (LoadFuels(TableFuel, FileName))
        TableTaken();
    else
        ErrorBox("Read error");
}

void TFormBrennstoffe::LoadStandardTable(const std::string& FileName) {
    if (!LoadFuels(Tablestandard, FileName)) ErrorBox("Load error");
}

void TFormBrennstoffe::SaveToFile(const std::string& FileName) {
    // Nor is half a list saved as if it were the whole.
    if (InTransfer()) return;
    std::vector<std::string> Lines;
    for (const TFuelRecord& Fuel : FuelsOf(TableFuel)) Lines.push_back(FuelLine(Fuel));
    if (!WriteTableFile(ResolvePath(FileName), Lines)) ErrorBox("Save Error " + FileName);
}

void TFormBrennstoffe::ReadFromDevice() {
    const std::string name = LangText("@Brennstoffe", "");
    if (!BeginWindowTransfer(name, 10)) return;
    TDeviceLink& link = Link();
    // The fuels go into a list of their own and replace the window's only
    // when every one arrived: a list cut short and written back would
    // deactivate the fuels that did not come.
    std::vector<TFuelRecord> fuels;
    bool Whole = false;
    link.ClearInput();
    if (Send("R402")) {
        const std::optional<int32_t> count = FuelCountReply(link.Reply());
        if (!count || *count > kMaxFuelsRead) {
            Garbled();
        } else {
            // A fresh frame sets the gauge to the number of fuels.
            link.EndTransfer();
            if (!link.BeginTransfer(name, *count)) {
                Garbled();
            } else {
                Whole = true;
                for (int32_t I = 1; I <= *count && Whole; ++I) {
                    link.StepProgress(I);
                    Whole = Send(FuelReadCommand(I));
                    if (!Whole) break;
                    std::optional<TFuelRecord> Fuel = FuelReply(link.Reply());
                    if (!Fuel)
                        Whole = Garbled();
                    else
                        fuels.push_back(std::move(*Fuel));
                }
            }
        }
    }
    // The link has said what failed; a reply of the wrong shape is said here, once.
    const bool Unreported = FailedUnreported();
    if (!Whole) TableDropped();
    EndWindowTransfer();
    if (!Whole) {
        if (Unreported) InfoBox("Transfer error");
        return;
    }
    FillFuels(TableFuel, fuels);
    TableTaken();
}

void TFormBrennstoffe::WarnOfInactiveFuels(int Count) {
    if (Count <= MaxFuelsActive) return;
    // One fuel past the active ones is named alone, not as a range.
    const int Last = std::min(Count, MaxFuelsSent);
    std::string Text =
        Message(kActiveFuelsMessage, {std::to_string(MaxFuelsActive)}) + " " +
        (Last == MaxFuelsActive + 1
             ? Message(kInactiveFuelMessage, {std::to_string(Last)})
             : Message(kInactiveFuelsMessage,
                       {std::to_string(MaxFuelsActive + 1), std::to_string(Last)}));
    if (Count > MaxFuelsSent)
        Text += " " + Message(kFuelsNotSentMessage, {std::to_string(MaxFuelsSent + 1)});
    InfoBox(Text);
}

void TFormBrennstoffe::WriteToDevice() {
    if (!Context().Link || Context().Link->Busy()) return;
    if (!MayWrite()) return;
    const std::vector<TFuelRecord> fuels = FuelsOf(TableFuel);
    const int count = static_cast<int>(fuels.size());
    WarnOfInactiveFuels(count);
    if (!BeginWindowTransfer(LangText("@Brennstoffe", ""), count + 2)) return;
    TDeviceLink& link = Link();
    // Each fuel takes effect on the instrument as it arrives, so a write cut
    // off half-way leaves a mixed table. That is the one message then, in
    // place of the link's bare "Timeout".
    link.ReportTimeouts(false);
    link.ClearInput();
    bool Sent = false;
    bool Whole = !link.LinkError();
    for (int I = 1; I <= count && Whole; ++I) {
        link.StepProgress(I);
        if (I > MaxFuelsSent) continue;
        Sent = true;
        Whole = Send(FuelWriteCommand(I, fuels[static_cast<size_t>(I - 1)]));
    }
    if (Whole) {
        Sent = true;
        Whole = Send(FuelCountCommand(std::min(count, MaxFuelsActive)));
    }
    EndWindowTransfer();
    if (!Whole && Sent) InfoBox(Message(kFuelTableIncompleteMessage));
}

void TFormBrennstoffe::SwapWithNeighbour(bool Up) {
    TField* n = TableFuel.FieldByName("N");
    const int Step = Up ? -1 : 1;
    // Numbers come from files and the instrument: a swap that would push one
    // out of its 16-bit field is refused before either record changes.
    const int32_t Own = n->AsInteger();
    const int Moved = TableFuel.MoveBy(Step);
    const int32_t Neighbour = n->AsInteger();
    TableFuel.MoveBy(-Moved);
    if (Moved == 0 || !FitsFuelNumber(Own + Step) || !FitsFuelNumber(Neighbour - Step)) return;
    TableFuel.Edit();
    n->SetAsInteger(n->AsInteger() + Step);
    TableFuel.Post();
    TableFuel.MoveBy(Step);
    TableFuel.Edit();
    n->SetAsInteger(n->AsInteger() - Step);
    TableFuel.Post();
    TableFuel.SortOnFields("N");
    TableFuel.MoveBy(Step);
}

void TFormBrennstoffe::BtobenClick() {
    if (TableFuel.IsEmpty() || TableFuel.Bof() || TableFuel.FieldByName("N")->AsInteger() < 2)
        return;
    SwapWithNeighbour(true);
}

void TFormBrennstoffe::BtuntenClick() {
    if (TableFuel.IsEmpty() || TableFuel.Eof() ||
        TableFuel.FieldByName("N")->AsInteger() >= TableFuel.RecordCount())
        return;
    SwapWithNeighbour(false);
}

void TFormBrennstoffe::Delete1Click() {
    if (TableFuel.IsEmpty()) return;
    if (TableFuel.Eof()) {
        TableFuel.Delete();
        return;
    }
    TableFuel.Delete();
    TableFuel.DisableControls();
    int Number = 1;
    for (TableFuel.First(); !TableFuel.Eof(); TableFuel.Next()) {
        TableFuel.Edit();
        TableFuel.FieldByName("N")->SetAsInteger(Number++);
        TableFuel.Post();
    }
    TableFuel.First();
    TableFuel.EnableControls();
}

void TFormBrennstoffe::New1Click() {
    TableFuel.Last();
    TableFuel.Append();
    EditFuelRecord(TableFuel, false, Context());
}

void TFormBrennstoffe::Edit1Click() {
    if (TableFuel.IsEmpty()) return;
    EditFuelRecord(TableFuel, false, Context());
}

void TFormBrennstoffe::MenuItem1Click() {
    if (Tablestandard.IsEmpty()) return;
    EditFuelRecord(Tablestandard, true, Context());
}

void TFormBrennstoffe::bernehmen1Click() {
    if (Tablestandard.IsEmpty()) return;
    TFuelRecord Fuel = FuelOfCurrentRecord(Tablestandard);
    TableFuel.Last();
    // The highest number stays put rather than wrap to a negative one.
    Fuel.N = static_cast<int16_t>(
        TableFuel.IsEmpty() ? 1 : std::min(TableFuel.FieldByName("N")->AsInteger() + 1, INT16_MAX));
    TableFuel.Append();
    SetFuelFields(TableFuel, Fuel);
    TableFuel.Post();
    Tablestandard.Next();
}

void TFormBrennstoffe::dbGridFuelMouseDown(Qt::MouseButton Button, const QPoint& Position) {
    if (Button != Qt::RightButton || Position.x() <= 1) return;
    // Only over a fuel row, not over the empty area below the rows.
    const QModelIndex Index = dbGridFuel->indexAt(Position);
    if (!Index.isValid()) return;
    FuelModel_->SetCurrentRow(Index.row());
    Popup1->popup(dbGridFuel->viewport()->mapToGlobal(Position));
}

bool TFormBrennstoffe::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == dbGridFuel->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        dbGridFuelMouseDown(Mouse->button(), Mouse->position().toPoint());
    } else if (Watched == dbGridFuel && Event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        Delete1Click();
        return true;
    }
    return TDeviceEditor::eventFilter(Watched, Event);
}

TFormBrennstoffe* ShowFuelTable(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow,
                                const std::string& LangCode) {
    static QPointer<TFormBrennstoffe> Instance;
    const bool Created = !Instance;
    TFormBrennstoffe* Form = ShowSingleEditor(Instance, Area, Context);
    if (Created) Form->LoadStandardTable(StandardFuelTablePath(LangCode));
    if (ReadNow) Form->ReadFromDevice();
    return Form;
}
