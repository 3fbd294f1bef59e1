// The language editor's window: pages, tree, grids and buttons over
// TEditLang.
#include "app/shell/langedit/form_edit_lang.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/base/dialogs/message_dialogs.h"
#include "app/base/dialogs/pending_edits.h"
#include "app/shell/settings/form_storage.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/codepage/codepage.h"
#include "platform/dataset/data_source.h"
#include "platform/scope/scope_exit.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/qt_text.h"

namespace {

// Puts three pages into one modal dialog: a tree of what can be edited, a grid bound to the text
// table, and a grid holding the lines of a file. Prepare has to succeed before the pages are of
// use; it creates the logic, connects it and binds the grid. A double click in the tree opens one
// of the other pages, and their Back buttons return to it. Table edits go to the database record
// by record, while file edits stay in Logic_->File until saved. Button clicks run inside Reported,
// which turns exceptions into error boxes.
constexpr int kTreeIdentColumn = 1;
// Both hidden columns carry an item's identity as text, so a double click can read back what
// FillTree stored there.
constexpr int kTreeKindColumn = 2;
// The order must match the header labels given to GridFile in the constructor.
enum TFileColumn { kFileKind, kFileComment, kFileText, kFileLine };

// The window page's grid: the ID names the record and stays as it is.
class TItemsModel : public TDataSetModel {
public:
    using TDataSetModel::TDataSetModel;
    // Column 0 is the ID because SetColumns lists it first; with another order a language column
    // would be locked instead.
    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        Qt::ItemFlags Flags = TDataSetModel::flags(Index);
        if (Index.column() == 0) Flags &= ~Qt::ItemIsEditable;
        return Flags;
    }
};

// The parent owns the button. The object name matches the member's name.
QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* Button = new QPushButton(Caption, Parent);
    Button->setObjectName(QString::fromLatin1(Name));
    return Button;
}

QToolButton* NewToolButton(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* Button = new QToolButton(Parent);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setText(Caption);
    return Button;
}

QLabel* NewHeading(QWidget* Parent, const char* Name) {
    auto* Label = new QLabel(Parent);
    Label->setObjectName(QString::fromLatin1(Name));
    // font() gives the label's font for reading, so a copy is changed and set again.
    QFont Font = Label->font();
    Font.setBold(true);
    Label->setFont(Font);
    return Label;
}

// A page: its heading, its grid, and under them a row of buttons, Left at
// the left edge and Right at the right.
void LayOutPage(QWidget* Page, QLabel* Heading, QWidget* Grid, std::initializer_list<QWidget*> Left,
                std::initializer_list<QWidget*> Right) {
    // Adding the widgets to a layout installed on Page also makes them children of Page. The
    // stretch between the groups takes up the spare width, so with an empty Right the others stay
    // at the left.
    auto* Layout = new QVBoxLayout(Page);
    Layout->addWidget(Heading);
    Layout->addWidget(Grid);
    auto* Buttons = new QHBoxLayout;
    for (QWidget* Button : Left) Buttons->addWidget(Button);
    Buttons->addStretch();
    for (QWidget* Button : Right) Buttons->addWidget(Button);
    Layout->addLayout(Buttons);
}

// Runs an action of a button; an engine or file error goes to the error box.
template <typename Action>
void Reported(Action&& Run) {
    // Qt does not support exceptions that leave a slot, so they are caught here. Those not derived
    // from std::exception still pass.
    try {
        Run();
    } catch (const std::exception& Error) {
        ShowErrorBox(Error.what());
    }
}

}  // namespace

// Builds the widgets and their connections but touches no database. Logic_ does not exist until
// Prepare, so what runs on a click has to check for it.
TFormEditLang::TFormEditLang(TFormEditLangContext Context, QWidget* Parent)
    : QDialog(Parent), Context_(std::move(Context)) {
    setObjectName(QStringLiteral("FormEditLang"));
    setWindowTitle(QStringLiteral("Program language Editor"));
    setModal(true);
    resize(720, 520);

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->addWidget(Pages);

    // The tree page.
    PageTree = new QWidget(Pages);
    PageTree->setObjectName(QStringLiteral("PageTree"));
    Tree = new QTreeWidget(PageTree);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setColumnCount(3);
    Tree->setHeaderHidden(true);
    // Hidden but filled: they hold the name and the kind letter that TreeDblClick works with.
    Tree->hideColumn(kTreeIdentColumn);
    Tree->hideColumn(kTreeKindColumn);
    BtSend = NewButton(PageTree, "BtSend", QStringLiteral("Send files by email"));
    auto* TreeLayout = new QVBoxLayout(PageTree);
    TreeLayout->addWidget(Tree);
    auto* TreeButtons = new QHBoxLayout;
    TreeButtons->addWidget(BtSend);
    TreeButtons->addStretch();
    TreeLayout->addLayout(TreeButtons);

    // The window page.
    PageWindow = new QWidget(Pages);
    PageWindow->setObjectName(QStringLiteral("PageWindow"));
    LabelWindow = NewHeading(PageWindow, "LabelWindow");
    Model_ = new TItemsModel;
    GridItems = new TDBGrid(PageWindow, Model_);
    GridItems->setObjectName(QStringLiteral("GridItems"));
    // Cells are edited one by one; the record still follows the row.
    GridItems->setSelectionBehavior(QAbstractItemView::SelectItems);
    Model_->SetColumns({{"ID", "ID"}, {"DE", "DE"}, {"EN", "EN"}, {"IT", "IT"}, {"SP", "SP"}});
    GridItems->horizontalHeader()->setDefaultSectionSize(128);
    BtBACK = NewButton(PageWindow, "BtBACK", QStringLiteral("Back"));
    BtNeu = NewButton(PageWindow, "BtNeu", QStringLiteral("New Record"));
    BtGet = NewButton(PageWindow, "BtGet", QStringLiteral("Get from window"));
    BtApply = NewButton(PageWindow, "BtApply", QStringLiteral("Apply to window"));
    BtClear = NewButton(PageWindow, "BtClear", QStringLiteral("Clear"));
    BtPost = NewToolButton(PageWindow, "BtPost", QStringLiteral("\u2713"));
    BtCancel = NewToolButton(PageWindow, "BtCancel", QStringLiteral("\u2715"));
    BtFirst = NewToolButton(PageWindow, "BtFirst", QStringLiteral("|<"));
    BtLast = NewToolButton(PageWindow, "BtLast", QStringLiteral(">|"));
    BtDelete = NewButton(PageWindow, "BtDelete", QStringLiteral("L\u00F6schen"));
    LayOutPage(PageWindow, LabelWindow, GridItems, {BtBACK, BtNeu, BtGet, BtApply, BtClear},
               {BtPost, BtCancel, BtFirst, BtLast, BtDelete});

    // The file page.
    PageFile = new QWidget(Pages);
    PageFile->setObjectName(QStringLiteral("PageFile"));
    LabelFile = NewHeading(PageFile, "LabelFile");
    // Starts with no rows and four columns, one for each value of TFileColumn.
    GridFile = new QTableWidget(0, 4, PageFile);
    GridFile->setObjectName(QStringLiteral("GridFile"));
    GridFile->setHorizontalHeaderLabels(
        {QStringLiteral("Kind"), QStringLiteral("Comment"), QStringLiteral("Text"),
         QStringLiteral("Line")});
    GridFile->verticalHeader()->setDefaultSectionSize(20);
    GridFile->setColumnWidth(kFileKind, 50);
    GridFile->setColumnWidth(kFileComment, 220);
    GridFile->setColumnWidth(kFileText, 320);
    GridFile->setColumnWidth(kFileLine, 50);
    BtSBack = NewButton(PageFile, "BtSBack", QStringLiteral("Back"));
    BtSave = NewButton(PageFile, "BtSave", QStringLiteral("Save"));
    LayOutPage(PageFile, LabelFile, GridFile, {BtSBack, BtSave}, {});

    Pages->addWidget(PageTree);
    Pages->addWidget(PageWindow);
    Pages->addWidget(PageFile);
    Pages->setCurrentWidget(PageTree);

    connect(Tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* Item, int) { Reported([&] { TreeDblClick(Item); }); });
    connect(BtSend, &QPushButton::clicked, this, [this] { Reported([&] { BtSendClick(); }); });
    connect(BtBACK, &QPushButton::clicked, this, [this] { Reported([&] { BtBACKClick(); }); });
    connect(BtNeu, &QPushButton::clicked, this, [this] { Reported([&] { BtNeuClick(); }); });
    connect(BtGet, &QPushButton::clicked, this, [this] { Reported([&] { BtGetClick(); }); });
    connect(BtApply, &QPushButton::clicked, this, [this] { Reported([&] { BtApplyClick(); }); });
    connect(BtClear, &QPushButton::clicked, this, [this] { Reported([&] { BtClearClick(); }); });
    connect(BtDelete, &QPushButton::clicked, this, [this] { Reported([&] { BtDeleteClick(); }); });
    // Posting goes through PostPending like the Back and Apply buttons do, not through the direct
    // table calls below.
    connect(BtPost, &QToolButton::clicked, this, [this] { Reported([&] { PostPending(); }); });
    // The navigator's buttons act on the open table only.
    const auto OnTable = [this](QToolButton* Button, void (*Action)(TVDBTable&)) {
        // The check is made at the click, not when connecting, as neither the logic nor its table
        // exists yet at this point. Action is captured by value, so it outlives this local helper.
        connect(Button, &QToolButton::clicked, this, [this, Action] {
            Reported([&] {
                if (Logic_ && Logic_->Table().Active()) Action(Logic_->Table());
            });
        });
    };
    OnTable(BtCancel, [](TVDBTable& Table) { Table.Cancel(); });
    OnTable(BtFirst, [](TVDBTable& Table) { Table.First(); });
    OnTable(BtLast, [](TVDBTable& Table) { Table.Last(); });
    connect(BtSave, &QPushButton::clicked, this, [this] { Reported([&] { BtSaveClick(); }); });
    connect(BtSBack, &QPushButton::clicked, this, [this] { Reported([&] { BtSBackClick(); }); });
    // cellChanged also fires when the program fills cells, not just when the user types; Filling_
    // tells the two apart.
    connect(GridFile, &QTableWidget::cellChanged, this, &TFormEditLang::GridFileChanged);
}

TFormEditLang::~TFormEditLang() {
    // The grid lets go of the table before the table goes.
    Model_->SetDataSource(nullptr);
    // The data source points at the table that Logic_ owns, so it goes before Logic_.
    Source_.reset();
    Logic_.reset();
}

void TFormEditLang::ApplyUserLevel() {
    // Without a UserLevel callback the buttons stay hidden. Prepare calls this each time it gets
    // that far, so a changed level takes effect at the next opening.
    const bool Full = Context_.UserLevel && Context_.UserLevel() > 3;
    for (QWidget* W : std::initializer_list<QWidget*>{BtNeu, BtGet, BtApply, BtClear, BtDelete}) {
        W->setVisible(Full);
    }
}

// Makes the dialog ready for one opening and may be called again on the same form. False means it
// must not be shown: the level is too low, there is no database, or connecting failed. A low level
// is refused without a message.
bool TFormEditLang::Prepare(QWidget* Window) {
    if (!Context_.UserLevel || Context_.UserLevel() <= 1) return false;
    TVDBDatabase* Database = Context_.Database ? Context_.Database() : nullptr;
    if (Database == nullptr) {
        // The path is UTF-8 while the error box takes CP1252, hence the conversion.
        ShowErrorBox("File " + Utf8ToCp1252(Context_.Environment.LangDatabaseFile) +
                     " not found !");
        return false;
    }
    // The logic is kept between openings and rebuilt when the program hands out another database
    // component. The grid and the data source point at the old table, so they let go before it is
    // replaced.
    if (!Logic_ || LogicDatabase_ != Database) {
        Model_->SetDataSource(nullptr);
        Source_.reset();
        Logic_ = std::make_unique<TEditLang>(*Database, Context_.Environment);
        LogicDatabase_ = Database;
    }
    try {
        Logic_->Connect();
    } catch (const std::exception& Error) {
        // Logic_ stays in place after a failure, so the next Prepare tries to connect again.
        ShowErrorBox(Error.what());
        return false;
    }
    // Bound once after connecting and kept for later openings; it is empty again after the logic
    // was rebuilt.
    if (!Source_) {
        Source_ = std::make_unique<TDataSource>();
        Source_->SetDataSet(&Logic_->Table());
        Model_->SetDataSource(Source_.get());
    }
    ApplyUserLevel();
    // New Record, Get and Apply work on this window, even when the tree has since led to the texts
    // of another one. When it is null they have nothing to act on.
    TargetWindow_ = Window;
    // The tree is read with no range on the table, so this comes before ShowWindow restricts it.
    FillTree();
    Pages->setCurrentWidget(PageTree);
    if (Window != nullptr) {
        Logic_->ShowWindow(QStringToCp1252(Window->objectName()));
        LabelWindow->setText(Cp1252ToQString(Logic_->WindowHeading()));
        Pages->setCurrentWidget(PageWindow);
    }
    return true;
}

// exec() returns when the dialog has closed, and the placement is saved whichever way that
// happened. After a refused Prepare nothing is restored or saved.
void TFormEditLang::EditWindowTexts(QWidget* Window) {
    if (!Prepare(Window)) return;
    RestorePlacement(*this, QStringLiteral("EditLang"));
    exec();
    SavePlacement(*this, QStringLiteral("EditLang"));
}

void TFormEditLang::FillTree() {
    // Deletes the old items, roots included, so a second opening does not list them twice. The new
    // items belong to the tree or to their root.
    Tree->clear();
    const TEditLangTree Items = Logic_->FillTree();
    const auto AddRoot = [this](const QString& Caption,
                                const std::vector<TEditLangTreeItem>& Children) {
        auto* Root = new QTreeWidgetItem(Tree, {Caption});
        for (const TEditLangTreeItem& Item : Children) {
            new QTreeWidgetItem(Root, {Cp1252ToQString(Item.Caption), Cp1252ToQString(Item.Ident),
                                       QString(QLatin1Char(Item.Kind))});
        }
        Root->setExpanded(true);
    };
    AddRoot(QStringLiteral("Windows"), Items.Windows);
    AddRoot(QStringLiteral("Record definition files"), Items.RecordDefinitions);
    AddRoot(QStringLiteral("Print script files"), Items.Scripts);
}

void TFormEditLang::TreeDblClick(QTreeWidgetItem* Item) {
    // The three roots have no parent and are headings, so a double click on them opens nothing.
    if (Item == nullptr || Item->parent() == nullptr || !Logic_) return;
    const std::string Ident = QStringToCp1252(Item->text(kTreeIdentColumn));
    const QString Kind = Item->text(kTreeKindColumn);
    // Drops the rows of an earlier file first, so they cannot linger behind a window page or a
    // file that fails to open.
    Logic_->File.Clear();
    if (Kind == QLatin1String("W")) {
        Logic_->ShowWindow(Ident);
        LabelWindow->setText(Cp1252ToQString(Logic_->WindowHeading()));
        Pages->setCurrentWidget(PageWindow);
        return;
    }
    Pages->setCurrentWidget(PageFile);
    // W is handled above and R is tested here, so P is what remains.
    const char KindCode = Kind == QLatin1String("R") ? kTreeRecordDefinitions : kTreeScript;
    // After an error the grid is still loaded, from whatever File now holds; for a missing file
    // that is no rows.
    if (auto Error = Logic_->OpenFile(KindCode, Ident)) ShowErrorBox(*Error);
    LoadFileGrid();
}

// Copies File.Rows into the grid with equal indexes: grid row R is Rows[R]. GridFileChanged relies
// on this, so the grid must not be sorted or lose single rows.
void TFormEditLang::LoadFileGrid() {
    // setItem emits cellChanged. Without the flag, GridFileChanged would treat the filling as
    // typing, and also run for cells set before their neighbours.
    Filling_ = true;
    GridFile->setRowCount(0);
    LabelFile->setText(Cp1252ToQString(Utf8ToCp1252(Logic_->File.Path())));
    const auto& Rows = Logic_->File.Rows;
    GridFile->setRowCount(static_cast<int>(Rows.size()));
    for (int R = 0; R < static_cast<int>(Rows.size()); ++R) {
        const TLangFileRow& Row = Rows[static_cast<size_t>(R)];
        const auto Cell = [&](int Column, const std::string& Text, bool Editable) {
            auto* Item = new QTableWidgetItem(Cp1252ToQString(Text));
            // The kind and the line number come from the file and are shown for orientation; the
            // comment and the text can be edited.
            if (!Editable) Item->setFlags(Item->flags() & ~Qt::ItemIsEditable);
            GridFile->setItem(R, Column, Item);
        };
        Cell(kFileKind, Row.Kind, false);
        Cell(kFileComment, Row.Comment, true);
        Cell(kFileText, Row.Text, true);
        Cell(kFileLine, std::to_string(Row.LineNo), false);
    }
    // A freshly loaded file counts as unchanged, so Back leaves it without a question.
    Logic_->File.Modified = false;
    Filling_ = false;
}

void TFormEditLang::GridFileChanged(int Row, int Column) {
    // Ignores the program's own filling, and guards the index into Rows.
    if (Filling_ || !Logic_ || Row < 0 || Row >= static_cast<int>(Logic_->File.Rows.size())) return;
    TLangFileRow& Target = Logic_->File.Rows[static_cast<size_t>(Row)];
    // The rows hold CP1252 as the file does, so the typed text is converted before it is stored.
    const std::string Text = QStringToCp1252(GridFile->item(Row, Column)->text());
    if (Column == kFileText) Target.Text = Text;
    if (Column == kFileComment) Target.Comment = Text;
    Logic_->File.Modified = true;
}

void TFormEditLang::PostPending() {
    if (Logic_) PostPendingEdit(Logic_->Table());
}

// QDialog's accept, reject and closing by the user come through here. A pending edit is posted
// first, and if Post returns false the dialog stays open with the edit still there.
void TFormEditLang::done(int Result) {
    if (Logic_) {
        TPendingEdits Pending;
        Pending.Add(Logic_->Table());
        if (!Pending.Post()) return;
    }
    QDialog::done(Result);
}

void TFormEditLang::BtBACKClick() {
    // Posted before the page changes: if this throws, the grid with the edit in question stays in
    // view.
    PostPending();
    Pages->setCurrentWidget(PageTree);
}

void TFormEditLang::BtNeuClick() {
    if (!Logic_ || !Context_.InputQuery) return;
    std::string Id;
    if (!Context_.InputQuery("New entry", "ID", Id)) return;
    // The record belongs to the window the editor was opened for.
    const std::string Target =
        TargetWindow_ ? QStringToCp1252(TargetWindow_->objectName()) : std::string();
    if (Target.empty()) return;
    if (auto Error = Logic_->NewRecord(Target, Id)) ShowErrorBox(*Error);
}

void TFormEditLang::BtGetClick() {
    if (!Logic_ || !TargetWindow_) return;
    // Collecting overwrites texts in the current language's column, so the user is asked first.
    if (!AskYesNo("Get text form current window ?")) return;
    Logic_->CollectWindowTexts(*TargetWindow_);
}

void TFormEditLang::BtApplyClick() {
    // The record being edited is posted first, so the table holds the last typed text before the
    // callback runs.
    PostPending();
    if (TargetWindow_ && Context_.ApplyWindowTexts) Context_.ApplyWindowTexts(TargetWindow_);
}

void TFormEditLang::BtClearClick() {
    if (!Logic_) return;
    // The byte FC is the u umlaut in CP1252, which the dialogs take. The records cleared are those
    // of the window on the page, not of the target window.
    if (!AskYesNo("Really clear complete Table f\xFCr this window ?")) return;
    Logic_->ClearShownWindow();
}

void TFormEditLang::BtDeleteClick() {
    if (Logic_) Logic_->DeleteCurrent();
}

// True means that the page may be left: no file is loaded, the user said No, or the file was
// saved. False stands for a failed save, already reported in a box.
bool TFormEditLang::SaveTextFile() {
    if (!Logic_ || Logic_->File.Kind() == TLangFileKind::None) return true;
    if (!AskYesNo("Save scriptfile ?")) return true;
    if (auto Error = Logic_->File.Save()) {
        ShowErrorBox(*Error);
        return false;
    }
    return true;
}

void TFormEditLang::BtSaveClick() {
    // The result is not needed, as the page stays open either way.
    SaveTextFile();
}

void TFormEditLang::BtSBackClick() {
    // A save that failed keeps the page, so the changes are not lost.
    if (Logic_ && Logic_->File.Modified && !SaveTextFile()) return;
    // Also the way a No takes effect: the edited rows are dropped, and the next double click reads
    // the file anew.
    if (Logic_) Logic_->File.Clear();
    Filling_ = true;
    GridFile->setRowCount(0);
    Filling_ = false;
    LabelFile->clear();
    Pages->setCurrentWidget(PageTree);
}

void TFormEditLang::BtSendClick() {
    if (!Logic_) return;
    // SendFiles disconnects the database for the time of the mail, so the grid lets go of the
    // table beforehand.
    Model_->SetDataSource(nullptr);
    // The grid shows the table again however the mail went; binding it
    // reports its own errors.
    TScopeExit ShowAgain([this] { Model_->SetDataSource(Source_.get()); });
    // The returned code is not used, since the program's sender shows its own errors. An exception
    // goes on to Reported, after ShowAgain has bound the grid.
    Logic_->SendFiles();
}
