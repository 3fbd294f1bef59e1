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

// The buttons carry no hints: their captions say it.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    return MakeRecordButton(parent, name, caption, "");
}

TDBGrid* MakeGrid(QWidget* parent, const char* name, TDataSetModel*& model) {
    auto* grid = new TDBGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    model = &grid->Model();
    model->ReadOnly = true;
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    return grid;
}

// The columns' widths, set again whenever the grid's rows are laid anew (a
// reset of the model puts every column back to the default width).
void KeepColumnWidths(QTableView* grid, std::vector<int> widths) {
    auto apply = [grid, widths] {
        for (size_t column = 0; column < widths.size(); ++column)
            grid->setColumnWidth(static_cast<int>(column), widths[column]);
    };
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, apply);
    QObject::connect(grid->model(), &QAbstractItemModel::layoutChanged, grid, apply);
    apply();
}

}  // namespace

TFormMData::TFormMData(const TMeasurementWindowContext& Context, QWidget* Parent)
    : QWidget(Parent), Context_(Context) {
    setObjectName(QStringLiteral("FormMData"));
    setWindowTitle(QStringLiteral("Messdaten"));
    resize(kDesignWidth, kDesignHeight);

    TMeasurementRegisterHooks hooks = Context_.Hooks;
    if (!hooks.SetBusy) {
        hooks.SetBusy = [this](bool busy) {
            setEnabled(!busy);
            SetHourglass(busy);
        };
    }
    if (!hooks.SelectRecord) {
        hooks.SelectRecord = [this](const std::string& table, const std::string& index,
                                    const std::vector<std::string>& titles,
                                    const std::vector<int32_t>& widths,
                                    const std::vector<std::string>& fields,
                                    const std::string& caption) {
            return ShowSelectList(Context_.Hooks.DatabaseName, table, index, titles, widths, fields,
                                  caption, Context_.Hooks.LangCode, this);
        };
    }
    if (!hooks.ClipboardText) {
        hooks.ClipboardText = []() -> std::optional<std::string> {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (data == nullptr || !data->hasText()) return std::nullopt;
            return QStringToCp1252(data->text());
        };
    }
    if (!hooks.SetClipboardText) {
        hooks.SetClipboardText = [](const std::string& text) {
            QGuiApplication::clipboard()->setText(Cp1252ToQString(text));
        };
    }
    if (!hooks.RunReport) {
        hooks.RunReport = [this](const std::string& script, TVDBTable& measurements,
                                 TVDBTable& values, const TRecordDefinitions& definitions,
                                 bool scriptBox) {
            TScriptWindowContext run = Context_.Script;
            run.ScriptBoxChecked = scriptBox;
            RunReportScript(script, measurements, values, &definitions, run);
        };
    }
    hooks.ControlsChanged = [this] { UpdateControls(); };
    Register_ = std::make_unique<TMeasurementRegister>(hooks);
    TDataSource* source = &Register_->MeasurementSource();
    PendingEdits_.Add(Register_->TableMessung());
    PendingEdits_.Add(Register_->TableMesswert());

    // The tool row.
    BtAktuell = MakeButton(this, "BtAktuell", "Aktuell");
    BtArchiv = MakeButton(this, "BtArchiv", "Archiv");
    for (QPushButton* b : {BtAktuell, BtArchiv}) b->setCheckable(true);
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
    auto* tools = new QHBoxLayout;
    for (QPushButton* b : {BtAktuell, BtArchiv, BtRefresh, BtClear, BtDelete}) tools->addWidget(b);
    tools->addStretch(1);
    auto* actions = new QHBoxLayout;
    for (QPushButton* b : {BtSetKundennr, BtKunden, BtClipboard, BtDrucken}) actions->addWidget(b);
    actions->addWidget(cbScript);
    actions->addStretch(1);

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
    auto* archive = new QHBoxLayout(PanelArchiv);
    archive->setContentsMargins(0, 0, 0, 0);
    archive->addWidget(BtArchivieren);
    archive->addWidget(BtalleArchivieren);
    Navigator = new TDBNavigator(this);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    for (TNavigateBtn button : {nbPrior, nbNext, nbInsert, nbDelete, nbEdit, nbRefresh})
        Navigator->SetButtonVisible(button, false);
    Navigator->SetDataSource(source);
    auto* filter = new QHBoxLayout;
    filter->addWidget(LabelKundennr);
    filter->addWidget(EditKundennr, 1);
    filter->addWidget(BtKundennr);
    EditKundennr->setMinimumWidth(kFilterMinWidth);
    auto* record = new QHBoxLayout;
    record->addWidget(PanelArchiv);
    record->addStretch(1);
    record->addWidget(Navigator);
    record->addWidget(BtSave);

    // The measurements and their values.
    dbGridMessung = MakeGrid(this, "dbGridMessung", MeasurementModel_);
    MeasurementModel_->SetColumns({{"Bezeichnung", "Messung"},
                                   {"Zeit", "Zeit"},
                                   {"KndNr", "Kundennr."},
                                   {"Messnr", "Messnr."}});
    MeasurementModel_->SetDataSource(source);
    // Wide enough for the longest title and a whole date and time.
    KeepColumnWidths(dbGridMessung, {190, 120, 100, 100});
    dbGridMesswert = MakeGrid(this, "dbGridMesswert", ValueModel_);
    ValueModel_->SetColumns(
        {{"Bezeichnung", "Messwert"}, {"Wert", "Wert"}, {"Einheit", "Einheit"}, {"Nr", "Nr"}});
    ValueModel_->SetDataSource(&Register_->ValueSource());
    KeepColumnWidths(dbGridMesswert, {190, 110, 80, 40});

    // The header fields of the selected measurement.
    auto* header = new QWidget(this);
    auto* fields = new QGridLayout(header);
    fields->setContentsMargins(0, 0, 0, 0);
    // The customer number comes through the picker, which also fills the
    // plant, so its edit is read-only.
    const TEditItem edits[] = {{"LabelKndNr", "Kundennr.", "EditKndNr", "KndNr", true},
                               {"LabelName", "Name", "EditName", "Name"},
                               {"LabelStrasse", "Stra\xDF" "e", "EditStrasse", "Strasse"},
                               {"LabelPlzOrt", "PLZ Ort", "EditPlzOrt", "PlzOrt"},
                               {"LabelPruefer", "Pr\xFC" "fer", "EditPruefer", "Pruefer"}};
    const std::vector<QLineEdit*> lineEdits = AddBoundEdits(header, fields, edits, source, Bindings_);
    EditKndNr = lineEdits[0];
    EditName = lineEdits[1];
    EditStrasse = lineEdits[2];
    EditPlzOrt = lineEdits[3];
    EditPruefer = lineEdits[4];
    int row = fields->rowCount();
    const TEditItem memos[] = {{"LabelAufgabe", "Aufgabe", "MemoAufgabe", "Aufgabe"},
                               {"LabelKommentar", "Kommentar", "MemoKommentar", "Kommentar"}};
    QPlainTextEdit** memoFields[] = {&MemoAufgabe, &MemoKommentar};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(Cp1252ToQString(memos[i].Caption), header);
        label->setObjectName(QString::fromLatin1(memos[i].Label));
        auto* memo = new QPlainTextEdit(header);
        memo->setObjectName(QString::fromLatin1(memos[i].Edit));
        *memoFields[i] = memo;
        fields->addWidget(label, row, 0, Qt::AlignTop);
        fields->addWidget(memo, row, 1);
        Bindings_.push_back(std::make_unique<TMemoBinding>(memo, source, memos[i].Field));
        ++row;
    }

    auto* lower = new QHBoxLayout;
    lower->addWidget(dbGridMesswert, 3);
    lower->addWidget(header, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(actions);
    layout->addLayout(filter);
    layout->addLayout(record);
    layout->addWidget(dbGridMessung, 2);
    layout->addLayout(lower, 3);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MnFormDrucken = PopupMenu1->addAction(QStringLiteral("Formular drucken"));
    MnFormDrucken->setObjectName(QStringLiteral("MnFormDrucken"));
    ClipboardLeeren1 = PopupMenu1->addAction(QStringLiteral("Clipboard leeren"));
    ClipboardLeeren1->setObjectName(QStringLiteral("ClipboardLeeren1"));

    // A pending edit is what "Speichern" posts.
    Register_->TableMessung().BeforeEdit = [this](TDataSet&) { BtSave->setEnabled(true); };
    Register_->TableMessung().AfterPost = [this](TDataSet&) { BtSave->setEnabled(false); };
    Register_->TableMessung().AfterCancel = [this](TDataSet&) { BtSave->setEnabled(false); };

    TMeasurementRegister* reg = Register_.get();
    auto on = [this](QPushButton* button, std::function<void()> action) {
        connect(button, &QPushButton::clicked, this, Guarded(std::move(action)));
    };
    on(BtAktuell, [reg] { reg->BtAktuellClick(); });
    on(BtArchiv, [reg] { reg->BtArchivClick(); });
    on(BtRefresh, [reg] { reg->BtRefreshClick(); });
    on(BtClear, [reg] { reg->BtClearClick(); });
    on(BtDelete, [reg] { reg->BtDeleteClick(); });
    on(BtSetKundennr, [reg] { reg->BtSetKundennrClick(); });
    on(BtKunden, [reg] { reg->BtKundenClick(); });
    on(BtClipboard, [reg] { reg->BtClipboardClick(); });
    on(BtDrucken, [this, reg] {
        reg->ScriptBox = cbScript->isChecked();
        reg->MnFormDruckenClick();
    });
    on(BtSave, [reg] { reg->BtSaveClick(); });
    on(BtArchivieren, [reg] { reg->BtArchivierenClick(); });
    on(BtalleArchivieren, [reg] { reg->BtalleArchivierenClick(); });
    connect(BtKundennr, &QToolButton::clicked, this,
            Guarded([reg] { reg->EditKundennrButtonClick(); }));
    connect(MnFormDrucken, &QAction::triggered, this, Guarded([this, reg] {
                reg->ScriptBox = cbScript->isChecked();
                reg->MnFormDruckenClick();
            }));
    connect(ClipboardLeeren1, &QAction::triggered, this,
            Guarded([reg] { reg->ClipboardLeerenClick(); }));
    connect(EditKundennr, &QLineEdit::textEdited, this, [reg](const QString& text) {
        reg->EditKundennrChange(QStringToCp1252(text));
    });
    dbGridMessung->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbGridMessung, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopup(at); });
    connect(dbGridMessung, &QTableView::doubleClicked, this,
            Guarded([reg] { reg->DbGridMessungDblClick(); }));

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, Guarded([reg] { reg->Timer1Timer(); }));
    // The tables open at the first view, which ShowMeasurements schedules.
    Timer1->start();
    UpdateControls();
}

TFormMData::~TFormMData() {
    Timer1->stop();
    Bindings_.clear();
    Navigator->SetDataSource(nullptr);
    MeasurementModel_->SetDataSource(nullptr);
    ValueModel_->SetDataSource(nullptr);
    Register_->TableMessung().BeforeEdit = nullptr;
    Register_->TableMessung().AfterPost = nullptr;
    Register_->TableMessung().AfterCancel = nullptr;
}

void TFormMData::Prepare(const std::string& Filter) {
    Register_->ShowFilter(Filter);
    const bool editable = Context_.UserLevel && Context_.UserLevel() > 3;
    ValueModel_->ReadOnly = !editable;
    dbGridMesswert->setSelectionBehavior(editable ? QAbstractItemView::SelectItems
                                                  : QAbstractItemView::SelectRows);
    dbGridMesswert->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers
                                             : QAbstractItemView::NoEditTriggers);
    cbScript->setVisible(Context_.ScriptsEnabled && Context_.ScriptsEnabled());
    if (BaseCaption_.isEmpty()) BaseCaption_ = windowTitle();
}

void TFormMData::UpdateControls() {
    const bool archive = Register_->ArchiveView();
    BtAktuell->setChecked(!archive);
    BtArchiv->setChecked(archive);
    for (QWidget* w : {static_cast<QWidget*>(BtRefresh), static_cast<QWidget*>(BtClear),
                       static_cast<QWidget*>(PanelArchiv)})
        w->setEnabled(!archive);
    const QString filter = Cp1252ToQString(Register_->FilterText());
    if (EditKundennr->text() != filter) EditKundennr->setText(filter);
    if (!BaseCaption_.isEmpty() && Register_->TableMessung().Active())
        setWindowTitle(BaseCaption_ + QStringLiteral(" : ") +
                       (archive ? BtArchiv->text() : BtAktuell->text()));
}

void TFormMData::customEvent(QEvent* Event) {
    if (Event->type() == LanguageAppliedEvent() && !BaseCaption_.isEmpty()) {
        BaseCaption_ = windowTitle();
        UpdateControls();
    }
    QWidget::customEvent(Event);
}

void TFormMData::ShowPopup(const QPoint& At) {
    PopupMenu1->popup(dbGridMessung->viewport()->mapToGlobal(At));
}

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
    static QPointer<TFormMData> instance;
    if (!instance) {
        instance = new TFormMData(Context);
        AddAreaWindow(Area, instance);
        if (Context.ApplyLanguage) Context.ApplyLanguage(instance);
        if (Context.RestorePlacement) Context.RestorePlacement(*instance, QStringLiteral("MData"));
    }
    instance->Prepare(Filter);
    BringAreaWindowToFront(Area, instance);
    return instance;
}
