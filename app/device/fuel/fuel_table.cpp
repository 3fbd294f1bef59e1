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
    connect(dbGridFuel, &QTableView::doubleClicked, this, [this] { Edit1Click(); });
    connect(dbGridStandard, &QTableView::doubleClicked, this, [this] { bernehmen1Click(); });

    // The menu items are named after their handlers, so the language texts find them.
    auto addItem = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
        QAction* item = menu->addAction(QString::fromLatin1(caption));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, handler);
    };
    Popup1 = new QMenu(this);
    Popup1->setObjectName(QStringLiteral("Popup1"));
    addItem(Popup1, "Edit1", "Edit", [this] { Edit1Click(); });
    addItem(Popup1, "New1", "New", [this] { New1Click(); });
    addItem(Popup1, "Delete1", "Delete", [this] { Delete1Click(); });
    Popup2 = new QMenu(this);
    Popup2->setObjectName(QStringLiteral("Popup2"));
    addItem(Popup2, "MenuItem1", "Show", [this] { MenuItem1Click(); });
    addItem(Popup2, "bernehmen1", "Resume", [this] { bernehmen1Click(); });
    Popup2->addSeparator()->setObjectName(QStringLiteral("N1"));
    opendialogb =
        new TFileFilter(QStringLiteral("opendialogb"),
                        QStringLiteral("Fulel tables (*.ftb)|*.ftb|All files(*.*)|*.*"), this);
    addItem(Popup2, "Loadalternatestandardtable1", "Load alternate standard table", [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), QString::fromStdString(AppPath("Default/")),
            opendialogb->NameFilters().join(QStringLiteral(";;")));
        if (!file.isEmpty()) LoadStandardTable(file.toStdString());
    });
    dbGridStandard->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbGridStandard, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Popup2->popup(dbGridStandard->viewport()->mapToGlobal(at));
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
    auto* shift = new QVBoxLayout;
    shift->addWidget(Btoben);
    shift->addWidget(Btunten);
    shift->addStretch();
    auto* commands = new QHBoxLayout;
    for (QPushButton* button : {BtRefresh, BtSend, BtExit}) {
        button->setMinimumSize(88, 28);
        commands->addWidget(button);
    }
    auto* right = new QVBoxLayout;
    right->addStretch();
    right->addLayout(commands);
    auto* below = new QHBoxLayout;
    below->addWidget(dbGridStandard, 1);
    below->addLayout(shift);
    below->addStretch();
    below->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(dbGridFuel, 3);
    layout->addLayout(below, 2);
    dbGridStandard->setMinimumWidth(240);
    for (QPushButton* button : {Btoben, Btunten}) button->setFixedSize(40, 28);
    setMinimumSize(640, 340);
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
    auto* grid = new TDBGrid(this);
    grid->Model().ReadOnly = true;
    grid->SetDataSource(&Source);
    grid->setObjectName(QString::fromLatin1(Name));
    grid->setToolTip(QString::fromLatin1(Hint));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setGeometry(Geometry);
    return grid;
}

std::string StandardFuelTablePath(const std::string& LangCode) {
    return AppDefaultLangDir(LangCode) + "all_fuel.ftb";
}

void TFormBrennstoffe::FillFuels(TMemoryDataSet& DataSet, const std::vector<TFuelRecord>& Fuels) {
    DataSet.DisableControls();
    DataSet.EmptyTable();
    for (const TFuelRecord& fuel : Fuels) {
        DataSet.Append();
        SetFuelFields(DataSet, fuel);
        DataSet.Post();
    }
    DataSet.First();
    DataSet.EnableControls();
}

bool TFormBrennstoffe::LoadFuels(TMemoryDataSet& DataSet, const std::string& FileName) {
    const auto lines = ReadTableFile(ResolvePath(FileName));
    const auto fuels = lines ? FuelFileRecords(*lines) : std::nullopt;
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
    std::vector<std::string> lines;
    for (const TFuelRecord& fuel : FuelsOf(TableFuel)) lines.push_back(FuelLine(fuel));
    if (!WriteTableFile(ResolvePath(FileName), lines)) ErrorBox("Save Error " + FileName);
}

void TFormBrennstoffe::ReadFromDevice() {
    const std::string name = LangText("@Brennstoffe", "");
    if (!BeginWindowTransfer(name, 10)) return;
    TDeviceLink& link = Link();
    // The fuels go into a list of their own and replace the window's only
    // when every one arrived: a list cut short and written back would
    // deactivate the fuels that did not come.
    std::vector<TFuelRecord> fuels;
    bool whole = false;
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
                whole = true;
                for (int32_t i = 1; i <= *count && whole; ++i) {
                    link.StepProgress(i);
                    whole = Send(FuelReadCommand(i));
                    if (!whole) break;
                    std::optional<TFuelRecord> fuel = FuelReply(link.Reply());
                    if (!fuel)
                        whole = Garbled();
                    else
                        fuels.push_back(std::move(*fuel));
                }
            }
        }
    }
    // The link has said what failed; a reply of the wrong shape is said here, once.
    const bool unreported = FailedUnreported();
    EndWindowTransfer();
    if (!whole) {
        if (unreported) InfoBox("Transfer error");
        return;
    }
    FillFuels(TableFuel, fuels);
    TableTaken();
}

void TFormBrennstoffe::WarnOfInactiveFuels(int Count) {
    if (Count <= MaxFuelsActive) return;
    std::string text = "Das Ger\xE4t verwendet nur die ersten " + std::to_string(MaxFuelsActive) +
                       " Brennstoffe. Die Brennstoffe " + std::to_string(MaxFuelsActive + 1) +
                       " bis " + std::to_string(std::min(Count, MaxFuelsSent)) +
                       " werden \xFC"
                       "bertragen, sind im Ger\xE4t aber nicht aktiv.";
    if (Count > MaxFuelsSent)
        text += " Die Brennstoffe ab " + std::to_string(MaxFuelsSent + 1) +
                " werden nicht \xFC"
                "bertragen.";
    InfoBox(text);
}

const char* const FuelTableIncompleteText =
    "Die Brennstofftabelle im Ger\xE4t ist unvollst\xE4ndig; bitte schreiben Sie sie noch "
    "einmal.";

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
    bool sent = false;
    bool whole = !link.LinkError();
    for (int i = 1; i <= count && whole; ++i) {
        link.StepProgress(i);
        if (i > MaxFuelsSent) continue;
        sent = true;
        whole = Send(FuelWriteCommand(i, fuels[static_cast<size_t>(i - 1)]));
    }
    if (whole) {
        sent = true;
        whole = Send(FuelCountCommand(std::min(count, MaxFuelsActive)));
    }
    EndWindowTransfer();
    if (!whole && sent) InfoBox(FuelTableIncompleteText);
}

void TFormBrennstoffe::SwapWithNeighbour(bool Up) {
    TField* n = TableFuel.FieldByName("N");
    const int step = Up ? -1 : 1;
    // Numbers come from files and the instrument: a swap that would push one
    // out of its 16-bit field is refused before either record changes.
    const int32_t own = n->AsInteger();
    const int moved = TableFuel.MoveBy(step);
    const int32_t neighbour = n->AsInteger();
    TableFuel.MoveBy(-moved);
    if (moved == 0 || !FitsFuelNumber(own + step) || !FitsFuelNumber(neighbour - step)) return;
    TableFuel.Edit();
    n->SetAsInteger(n->AsInteger() + step);
    TableFuel.Post();
    TableFuel.MoveBy(step);
    TableFuel.Edit();
    n->SetAsInteger(n->AsInteger() - step);
    TableFuel.Post();
    TableFuel.SortOnFields("N");
    TableFuel.MoveBy(step);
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
    int number = 1;
    for (TableFuel.First(); !TableFuel.Eof(); TableFuel.Next()) {
        TableFuel.Edit();
        TableFuel.FieldByName("N")->SetAsInteger(number++);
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
    TFuelRecord fuel = FuelOfCurrentRecord(Tablestandard);
    TableFuel.Last();
    // The highest number stays put rather than wrap to a negative one.
    fuel.N = static_cast<int16_t>(
        TableFuel.IsEmpty() ? 1 : std::min(TableFuel.FieldByName("N")->AsInteger() + 1, INT16_MAX));
    TableFuel.Append();
    SetFuelFields(TableFuel, fuel);
    TableFuel.Post();
    Tablestandard.Next();
}

void TFormBrennstoffe::dbGridFuelMouseDown(Qt::MouseButton Button, const QPoint& Position) {
    if (Button != Qt::RightButton || Position.x() <= 1) return;
    // Only over a fuel row, not over the empty area below the rows.
    const QModelIndex index = dbGridFuel->indexAt(Position);
    if (!index.isValid()) return;
    FuelModel_->SetCurrentRow(index.row());
    Popup1->popup(dbGridFuel->viewport()->mapToGlobal(Position));
}

bool TFormBrennstoffe::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == dbGridFuel->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        dbGridFuelMouseDown(mouse->button(), mouse->position().toPoint());
    } else if (Watched == dbGridFuel && Event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        Delete1Click();
        return true;
    }
    return TDeviceEditor::eventFilter(Watched, Event);
}

TFormBrennstoffe* ShowFuelTable(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow,
                                const std::string& LangCode) {
    static QPointer<TFormBrennstoffe> instance;
    const bool created = !instance;
    TFormBrennstoffe* form = ShowSingleEditor(instance, Area, Context);
    if (created) form->LoadStandardTable(StandardFuelTablePath(LangCode));
    if (ReadNow) form->ReadFromDevice();
    return form;
}
