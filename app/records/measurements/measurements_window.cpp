// The measurement window.
#include "app/records/measurements/measurements_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/base/dialogs/event_guard.h"
#include "app/base/dialogs/language_event.h"
#include "app/records/common/area_window.h"
#include "app/records/common/edit_items.h"
#include "app/records/picker/select_list_window.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/data_source.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/field_bindings.h"
#include "platform/ui/qt_text.h"

namespace {

// The window's first size: the main window's frame at its default size.
constexpr int kDesignWidth = 570;
constexpr int kDesignHeight = 640;
// Room for a customer number and the plant's name.
constexpr int kFilterMinWidth = 160;
// The value grid's columns, and its frame and scroll bar.
constexpr int kValueNameColumn = 145;
constexpr int kValueColumn = 132;
constexpr int kValueUnitColumn = 58;
constexpr int kValueNumberColumn = 28;
// With the four columns this makes 145 + 132 + 58 + 28 + 22 = 385 of the 570 pixels; the memos
// beside the grid get the rest.
constexpr int kValueGridFrame = 22;

// The buttons carry no hints: their captions say it.
QPushButton* MakeButton(QWidget* parent, const char* Name, const char* caption) {
    return MakeRecordButton(parent, Name, caption, "");
}

// Hands back the grid's own model through the reference, so the pointer is good as long as the
// grid is. Both grids start read-only, and Prepare opens the value grid for editing when the user
// level allows it.
TDBGrid* MakeGrid(QWidget* parent, const char* Name, TDataSetModel*& model) {
    auto* Grid = new TDBGrid(parent);
    Grid->setObjectName(QString::fromLatin1(Name));
    model = &Grid->Model();
    model->ReadOnly = true;
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    return Grid;
}

}  // namespace

// Builds in a fixed order: first the hooks the caller left empty, then the register, then the
// widgets bound to its tables, and last the signals and the timer that drives it. The widgets need
// the register's data sources, and the signals need both.
TFormMData::TFormMData(const TMeasurementWindowContext& Context, QWidget* Parent)
    : QWidget(Parent), Context_(Context) {
    setObjectName(QStringLiteral("FormMData"));
    setWindowTitle(QStringLiteral("Messdaten"));
    resize(kDesignWidth, kDesignHeight);

    // A copy is filled in, so Context_.Hooks keeps what the caller passed. A hook the caller did
    // set wins over the window's own, which is how a test replaces the picker.
    TMeasurementRegisterHooks hooks = Context_.Hooks;
    if (!hooks.SetBusy) {
        // While the register is busy the window takes no input, so a click processed while a read
        // pumps events cannot start a second action here.
        hooks.SetBusy = [this](bool Busy) {
            setEnabled(!Busy);
            SetHourglass(Busy);
        };
    }
    if (!hooks.SelectRecord) {
        hooks.SelectRecord = [this](const std::string& Table, const std::string& Index,
                                    const std::vector<std::string>& Titles,
                                    const std::vector<int32_t>& Widths,
                                    const std::vector<std::string>& Fields,
                                    const std::string& caption) {
            return ShowSelectList(Context_.Hooks.DatabaseName, Table, Index, Titles, Widths, Fields,
                                  caption, Context_.Hooks.LangCode, this);
        };
    }
    if (!hooks.ClipboardText) {
        hooks.ClipboardText = []() -> std::optional<std::string> {
            const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
            // No text on the clipboard, for example a picture, is not the same as an empty text,
            // so it is passed on as an empty optional.
            if (Data == nullptr || !Data->hasText()) return std::nullopt;
            return QStringToCp1252(Data->text());
        };
    }
    if (!hooks.SetClipboardText) {
        hooks.SetClipboardText = [](const std::string& Text) {
            QGuiApplication::clipboard()->setText(Cp1252ToQString(Text));
        };
    }
    if (!hooks.RunReport) {
        hooks.RunReport = [this](const std::string& script, TVDBTable& Measurements,
                                 TVDBTable& Values, const TRecordDefinitions& Definitions,
                                 bool scriptBox) {
            // Each run gets its own copy of the script context, so the checkbox counts for this
            // run and Context_ stays unchanged.
            TScriptWindowContext Run = Context_.Script;
            Run.ScriptBoxChecked = scriptBox;
            RunReportScript(script, Measurements, Values, &Definitions, Run);
        };
    }
    // This replaces any ControlsChanged the caller set. UpdateControls uses Register_ and the
    // widgets made below, so nothing that reports a change may be called on the register before
    // they exist.
    hooks.ControlsChanged = [this] { UpdateControls(); };
    Register_ = std::make_unique<TMeasurementRegister>(hooks);
    TDataSource* Source = &Register_->MeasurementSource();
    PendingEdits_.Add(Register_->TableMessung());
    PendingEdits_.Add(Register_->TableMesswert());

    // The tool row.
    BtAktuell = MakeButton(this, "BtAktuell", "Aktuell");
    BtArchiv = MakeButton(this, "BtArchiv", "Archiv");
    for (QPushButton* B : {BtAktuell, BtArchiv}) B->setCheckable(true);
    BtAktuell->setChecked(true);
    BtRefresh = MakeButton(this, "BtRefresh", "Refresh");
    BtClear = MakeButton(this, "BtClear", "Leeren");
    BtDelete = MakeButton(this, "BtDelete", "L\xF6schen");
    BtSetKundennr = MakeButton(this, "BtSetKundennr", "Kunde zuordnen");
    BtKunden = MakeButton(this, "BtKunden", "Kunden");
    BtClipboard = MakeButton(this, "BtClipboard", "Clipboard");
    BtDrucken = MakeButton(this, "BtDrucken", "Drucken");
    BtSave = MakeButton(this, "BtSave", "Speichern");
    BtSave->setEnabled(false);
    cbScript = new QCheckBox(QStringLiteral("Script"), this);
    cbScript->setObjectName(QStringLiteral("cbScript"));
    cbScript->setVisible(false);
    // Two rows of buttons: the view and the instrument's memory, then what
    // is done with a measurement; in one row they would not fit the frame.
    auto* Tools = new QHBoxLayout;
    for (QPushButton* B : {BtAktuell, BtArchiv, BtRefresh, BtClear, BtDelete}) Tools->addWidget(B);
    Tools->addStretch(1);
    auto* Actions = new QHBoxLayout;
    for (QPushButton* B : {BtSetKundennr, BtKunden, BtClipboard, BtDrucken}) Actions->addWidget(B);
    Actions->addWidget(cbScript);
    Actions->addStretch(1);

    // The filter row and the archive panel.
    LabelKundennr = new QLabel(QStringLiteral("Kundenfilter"), this);
    LabelKundennr->setObjectName(QStringLiteral("LabelKundennr"));
    EditKundennr = new QLineEdit(this);
    EditKundennr->setObjectName(QStringLiteral("EditKundennr"));
    EditKundennr->installEventFilter(this);
    BtKundennr = new QToolButton(this);
    BtKundennr->setObjectName(QStringLiteral("BtKundennr"));
    BtKundennr->setText(QStringLiteral("..."));
    PanelArchiv = new QWidget(this);
    PanelArchiv->setObjectName(QStringLiteral("PanelArchiv"));
    BtArchivieren = MakeButton(PanelArchiv, "BtArchivieren", "Messung archivieren");
    BtalleArchivieren = MakeButton(PanelArchiv, "BtalleArchivieren", "Alle archivieren");
    auto* Archive = new QHBoxLayout(PanelArchiv);
    Archive->setContentsMargins(0, 0, 0, 0);
    Archive->addWidget(BtArchivieren);
    Archive->addWidget(BtalleArchivieren);
    Navigator = new TDBNavigator(this);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    for (TNavigateBtn Button : {nbPrior, nbNext, nbInsert, nbDelete, nbEdit, nbRefresh})
        Navigator->SetButtonVisible(Button, false);
    Navigator->SetDataSource(Source);
    auto* filter = new QHBoxLayout;
    filter->addWidget(LabelKundennr);
    filter->addWidget(EditKundennr, 1);
    filter->addWidget(BtKundennr);
    EditKundennr->setMinimumWidth(kFilterMinWidth);
    auto* Record = new QHBoxLayout;
    Record->addWidget(PanelArchiv);
    Record->addStretch(1);
    Record->addWidget(Navigator);
    Record->addWidget(BtSave);

    // The measurements and their values.
    TDBGrid* MeasurementGrid = MakeGrid(this, "dbGridMessung", MeasurementModel_);
    dbGridMessung = MeasurementGrid;
    MeasurementModel_->SetColumns({{"Bezeichnung", "Messung"},
                                   {"Zeit", "Zeit"},
                                   {"KndNr", "Kundennr."},
                                   {"Messnr", "Messnr."}});
    MeasurementModel_->SetDataSource(Source);
    // Wide enough for the longest title and a whole date and time.
    MeasurementGrid->SetColumnWidths({190, 120, 100, 100});
    TDBGrid* ValueGrid = MakeGrid(this, "dbGridMesswert", ValueModel_);
    dbGridMesswert = ValueGrid;
    ValueModel_->SetColumns(
        {{"Bezeichnung", "Messwert"}, {"Wert", "Wert"}, {"Einheit", "Einheit"}, {"Nr", "Nr"}});
    ValueModel_->SetDataSource(&Register_->ValueSource());
    // All four within the grid at the window's default size, each as wide
    // as its longest text: a value name of the record definitions (20
    // characters, "Puntos condensaci\xF3n"), a value of 20 characters, a
    // unit ("mg/kWh") and a number.
    ValueGrid->SetColumnWidths(
        {kValueNameColumn, kValueColumn, kValueUnitColumn, kValueNumberColumn});
    ValueGrid->setMinimumWidth(kValueNameColumn + kValueColumn + kValueUnitColumn + kValueNumberColumn +
                               kValueGridFrame);

    // The header fields of the selected measurement over the window's
    // whole width, the name on a line of its own: a name as long as real
    // ones get ("Reparaci\xF3n de calderas Mu\xF1oz") shows whole.
    auto* Header = new QWidget(this);
    Header->setObjectName(QStringLiteral("PanelKopf"));
    auto* Fields = new QGridLayout(Header);
    Fields->setContentsMargins(0, 0, 0, 0);
    // The customer number comes through the picker, which also fills the
    // plant, so its edit is read-only.
    const TEditItem Edits[] = {{"LabelKndNr", "Kundennr.", "EditKndNr", "KndNr", true},
                               {"LabelName", "Name", "EditName", "Name"},
                               {"LabelStrasse", "Stra\xDF" "e", "EditStrasse", "Strasse"},
                               {"LabelPlzOrt", "PLZ Ort", "EditPlzOrt", "PlzOrt"},
                               {"LabelPruefer", "Pr\xFC" "fer", "EditPruefer", "Pruefer"}};
    // Each edit takes two grid columns, label and field, so the second pair of a row starts at
    // column 2. The name's field spans 3 columns and fills its row.
    EditKndNr = AddBoundEdit(Header, Fields, Edits[0], Source, Bindings_, 0, 0);
    EditPruefer = AddBoundEdit(Header, Fields, Edits[4], Source, Bindings_, 0, 2);
    EditName = AddBoundEdit(Header, Fields, Edits[1], Source, Bindings_, 1, 0, 3);
    EditStrasse = AddBoundEdit(Header, Fields, Edits[2], Source, Bindings_, 2, 0);
    EditPlzOrt = AddBoundEdit(Header, Fields, Edits[3], Source, Bindings_, 2, 2);
    Fields->setColumnStretch(1, 1);
    Fields->setColumnStretch(3, 1);

    // The task and the comment beside the values, each under its label.
    auto* Notes = new QWidget(this);
    auto* NotesColumn = new QVBoxLayout(Notes);
    NotesColumn->setContentsMargins(0, 0, 0, 0);
    const TEditItem Memos[] = {{"LabelAufgabe", "Aufgabe", "MemoAufgabe", "Aufgabe"},
                               {"LabelKommentar", "Kommentar", "MemoKommentar", "Kommentar"}};
    // Pointers to the two members, in the order of Memos, so the loop sets MemoAufgabe in its
    // first pass and MemoKommentar in its second.
    QPlainTextEdit** MemoFields[] = {&MemoAufgabe, &MemoKommentar};
    for (int I = 0; I < 2; ++I) {
        auto* label = new QLabel(Cp1252ToQString(Memos[I].Caption), Notes);
        label->setObjectName(QString::fromLatin1(Memos[I].Label));
        auto* Memo = new QPlainTextEdit(Notes);
        Memo->setObjectName(QString::fromLatin1(Memos[I].Edit));
        *MemoFields[I] = Memo;
        NotesColumn->addWidget(label);
        NotesColumn->addWidget(Memo, 1);
        Bindings_.push_back(std::make_unique<TMemoBinding>(Memo, Source, Memos[I].Field));
    }

    auto* Lower = new QHBoxLayout;
    Lower->addWidget(dbGridMesswert);
    Lower->addWidget(Notes, 1);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Tools);
    Layout->addLayout(Actions);
    Layout->addLayout(filter);
    Layout->addLayout(Record);
    Layout->addWidget(dbGridMessung, 2);
    Layout->addWidget(Header);
    Layout->addLayout(Lower, 3);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MnFormDrucken = PopupMenu1->addAction(QStringLiteral("Formular drucken"));
    MnFormDrucken->setObjectName(QStringLiteral("MnFormDrucken"));
    ClipboardLeeren1 = PopupMenu1->addAction(QStringLiteral("Clipboard leeren"));
    ClipboardLeeren1->setObjectName(QStringLiteral("ClipboardLeeren1"));

    // A pending edit is what "Speichern" posts.
    Register_->TableMessung().BeforeEdit = [this](TDataSet&) { BtSave->setEnabled(true); };
    // Post and cancel both end the edit, so either one locks the button again. These handlers
    // capture the window, which is why the destructor takes them off.
    Register_->TableMessung().AfterPost = [this](TDataSet&) { BtSave->setEnabled(false); };
    Register_->TableMessung().AfterCancel = [this](TDataSet&) { BtSave->setEnabled(false); };

    TMeasurementRegister* Reg = Register_.get();
    auto On = [this](QPushButton* Button, std::function<void()> Action) {
        connect(Button, &QPushButton::clicked, this, Guarded(std::move(Action)));
    };
    On(BtAktuell, [Reg] { Reg->BtAktuellClick(); });
    On(BtArchiv, [Reg] { Reg->BtArchivClick(); });
    On(BtRefresh, [Reg] { Reg->BtRefreshClick(); });
    On(BtClear, [Reg] { Reg->BtClearClick(); });
    On(BtDelete, [Reg] { Reg->BtDeleteClick(); });
    On(BtSetKundennr, [Reg] { Reg->BtSetKundennrClick(); });
    On(BtKunden, [Reg] { Reg->BtKundenClick(); });
    On(BtClipboard, [Reg] { Reg->BtClipboardClick(); });
    On(BtDrucken, [this, Reg] {
        // The register does not know the checkbox, so its state is copied over right before
        // printing; the popup menu's action does the same.
        Reg->ScriptBox = cbScript->isChecked();
        Reg->MnFormDruckenClick();
    });
    On(BtSave, [Reg] { Reg->BtSaveClick(); });
    On(BtArchivieren, [Reg] { Reg->BtArchivierenClick(); });
    On(BtalleArchivieren, [Reg] { Reg->BtalleArchivierenClick(); });
    connect(BtKundennr, &QToolButton::clicked, this,
            Guarded([Reg] { Reg->EditKundennrButtonClick(); }));
    connect(MnFormDrucken, &QAction::triggered, this, Guarded([this, Reg] {
                Reg->ScriptBox = cbScript->isChecked();
                Reg->MnFormDruckenClick();
            }));
    connect(ClipboardLeeren1, &QAction::triggered, this,
            Guarded([Reg] { Reg->ClipboardLeerenClick(); }));
    // textEdited comes from typing alone. With textChanged, the setText in UpdateControls would
    // call the register too and start the filter delay again for a text it had set itself.
    connect(EditKundennr, &QLineEdit::textEdited, this, [Reg](const QString& Text) {
        Reg->EditKundennrChange(QStringToCp1252(Text));
    });
    dbGridMessung->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbGridMessung, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopup(at); });
    connect(dbGridMessung, &QTableView::doubleClicked, this,
            Guarded([Reg] { Reg->DbGridMessungDblClick(); }));

    Timer1 = new QTimer(this);
    // The register counts its delays in these ticks, so the seven ticks after typing are about 0.7
    // seconds.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, Guarded([Reg] { Reg->Timer1Timer(); }));
    // The tables open at the first view, which ShowMeasurements schedules.
    Timer1->start();
    UpdateControls();
}

// Members are destroyed before the base class deletes the child widgets, so the grids, the
// navigator and the timer outlive Register_. Their links to it are therefore cut here by hand, the
// timer first. Anything new that is bound to the register's sources or tables needs its line here
// too.
TFormMData::~TFormMData() {
    Timer1->stop();
    Bindings_.clear();
    Navigator->SetDataSource(nullptr);
    MeasurementModel_->SetDataSource(nullptr);
    ValueModel_->SetDataSource(nullptr);
    // The three handlers use BtSave; once they are cleared, a pending edit that ends while the
    // register is destroyed does not call back into the half destroyed window.
    Register_->TableMessung().BeforeEdit = nullptr;
    Register_->TableMessung().AfterPost = nullptr;
    Register_->TableMessung().AfterCancel = nullptr;
}

void TFormMData::Prepare(const std::string& Filter) {
    Register_->ShowFilter(Filter);
    // Without a UserLevel hook the values stay locked. With one, level 3 is still read-only and
    // level 4 may edit.
    const bool Editable = Context_.UserLevel && Context_.UserLevel() > 3;
    ValueModel_->ReadOnly = !Editable;
    // Model and grid have to change together: the triggers open an editor, the model accepts the
    // change. Single cells can be selected when editing is allowed, whole rows otherwise.
    dbGridMesswert->setSelectionBehavior(Editable ? QAbstractItemView::SelectItems
                                                  : QAbstractItemView::SelectRows);
    dbGridMesswert->setEditTriggers(Editable ? QAbstractItemView::AllEditTriggers
                                             : QAbstractItemView::NoEditTriggers);
    cbScript->setVisible(Context_.ScriptsEnabled && Context_.ScriptsEnabled());
    // Taken once, while the title has no suffix yet. Reading it again on a later call would turn
    // "Messdaten : Archiv" into the base and add a second suffix.
    if (BaseCaption_.isEmpty()) BaseCaption_ = windowTitle();
}

// Copies the register's state into the widgets and nothing back. The register calls it through
// ControlsChanged; setChecked does not emit clicked, so it does not run the button handlers again.
void TFormMData::UpdateControls() {
    const bool Archive = Register_->ArchiveView();
    BtAktuell->setChecked(!Archive);
    BtArchiv->setChecked(Archive);
    for (QWidget* W : {static_cast<QWidget*>(BtRefresh), static_cast<QWidget*>(BtClear),
                       static_cast<QWidget*>(PanelArchiv)})
        W->setEnabled(!Archive);
    const QString filter = Cp1252ToQString(Register_->FilterText());
    // Setting the text moves the cursor to the end, so an equal text is left alone; otherwise
    // typing in the middle of the filter would lose its place.
    if (EditKundennr->text() != filter) EditKundennr->setText(filter);
    // Gives "Messdaten : Archiv" or "Messdaten : Aktuell", using the buttons' captions, so it
    // follows the language. There is no suffix before the table is open.
    if (!BaseCaption_.isEmpty() && Register_->TableMessung().Active())
        setWindowTitle(BaseCaption_ + QStringLiteral(" : ") +
                       (Archive ? BtArchiv->text() : BtAktuell->text()));
}

void TFormMData::customEvent(QEvent* Event) {
    if (Event->type() == LanguageAppliedEvent() && !BaseCaption_.isEmpty()) {
        // By the time of this event the title has to be the new plain one without suffix, since it
        // becomes the base; UpdateControls then adds the suffix in the new language. Before the
        // first Prepare there is no base, and the event is just passed on.
        BaseCaption_ = windowTitle();
        UpdateControls();
    }
    QWidget::customEvent(Event);
}

void TFormMData::ShowPopup(const QPoint& At) {
    // The point is in viewport coordinates, so it is mapped from the viewport and not from the
    // grid, whose header would shift the menu.
    PopupMenu1->popup(dbGridMessung->viewport()->mapToGlobal(At));
}

// Three steps in this order: a running transfer refuses the close, an unposted edit can refuse it,
// and the placement is saved after both have let it pass. It uses the same key, "MData", as the
// restore in ShowMeasurements.
void TFormMData::closeEvent(QCloseEvent* Event) {
    // A read pumps the event loop while it waits: the window it fills stays.
    if (!Register_->CanClose()) {
        Event->ignore();
        return;
    }
    if (!PendingEdits_.AllowClose(*Event)) return;
    if (Context_.SavePlacement) Context_.SavePlacement(*this, QStringLiteral("MData"));
    QWidget::closeEvent(Event);
}

bool TFormMData::eventFilter(QObject* Watched, QEvent* Event) {
    // A double click clears the filter and is used up here; passed on, it would make the edit
    // select a word.
    if (Watched == EditKundennr && Event->type() == QEvent::MouseButtonDblClick) {
        RunGuarded([this] { Register_->EditKundennrDblClick(); });
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFormMData::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F11 && (Event->modifiers() & Qt::AltModifier) &&
        Context_.EditWindowTexts) {
        Context_.EditWindowTexts(this);
        return;
    }
    QWidget::keyPressEvent(Event);
}

TFormMData* ShowMeasurements(QMdiArea* Area, const TMeasurementWindowContext& Context,
                             const std::string& Filter) {
    // One window at a time. QPointer becomes null when the window is deleted, so the next call
    // builds a new one; while it lives, a later call's Context is not looked at and just Filter
    // takes effect.
    static QPointer<TFormMData> Instance;
    if (!Instance) {
        Instance = new TFormMData(Context);
        AddAreaWindow(Area, Instance);
        // The language comes before Prepare, which takes the title as BaseCaption_; the other way
        // round the base would be the title before translation.
        if (Context.ApplyLanguage) Context.ApplyLanguage(Instance);
        if (Context.RestorePlacement) Context.RestorePlacement(*Instance, QStringLiteral("MData"));
    }
    Instance->Prepare(Filter);
    BringAreaWindowToFront(Area, Instance);
    return Instance;
}
