// The customer window.
#include "app/records/customers/customers_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/base/dialogs/divdialogs.h"
#include "app/base/dialogs/event_guard.h"
#include "app/base/dialogs/file_filter.h"
#include "app/records/common/area_window.h"
#include "app/records/common/edit_items.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/field_bindings.h"
#include "platform/ui/qt_text.h"

namespace {

const TEditItem kCustomerEdits[] = {
    {"LabelKndNr", "Kundennr.", "EditKndNr", "KndNr", true},
    {"LabelKName", "Name", "EditKName", "KName"},
    {"LabelKStrasse", "Stra\xDF" "e", "EditKStrasse", "KStrasse"},
    {"LabelKPLZ", "PLZ", "EditKPLZ", "KPLZ"},
    {"LabelKOrt", "Ort", "EditKOrt", "KOrt"},
    {"LabelKTel", "Telefon", "EditKTel", "KTel"},
    {"LabelKFax", "Fax", "EditKFax", "KFax"},
    {"LabelKMobil", "Mobil", "EditKMobil", "KMobil"},
    {"LabelKEmail", "E-Mail", "EditKEmail", "KEmail"},
};
const TEditItem kPlantEdits[] = {
    {"LabelAName", "Name", "EditAName", "AName"},
    {"LabelAStrasse", "Stra\xDF" "e", "EditAStrasse", "AStrasse"},
    {"LabelAPLZ", "PLZ", "EditAPLZ", "APLZ"},
    {"LabelAOrt", "Ort", "EditAOrt", "AOrt"},
    {"LabelATel", "Telefon", "EditATel", "ATel"},
    {"LabelAnlagenArt", "Anlagenart", "EditAnlagenArt", "AnlagenArt"},
};

// Room for a customer number or a name being typed.
constexpr int kSearchMinWidth = 160;
// An address edit shows some 16 characters of its 40 at the least.
constexpr int kAddressMinWidth = 120;
constexpr int kNotesMinHeight = 48;
constexpr int kNotesMaxHeight = 90;
// The window's first size: the main window's frame at its default size.
constexpr int kDesignWidth = 570;
constexpr int kDesignHeight = 640;

QAction* MakeAction(QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(Cp1252ToQString(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

TFormKunden::TFormKunden(const TCustomerWindowContext& Context, QWidget* Parent)
    : QWidget(Parent), Context_(Context) {
    setObjectName(QStringLiteral("FormKunden"));
    setWindowTitle(QStringLiteral("Kundenverwaltung"));
    resize(kDesignWidth, kDesignHeight);

    TCustomerRegisterHooks hooks = Context_.Hooks;
    if (!hooks.SetBusyCursor) hooks.SetBusyCursor = SetHourglass;
    Register_ = std::make_unique<TCustomerRegister>(hooks);
    Source_ = std::make_unique<TDataSource>();
    Source_->SetDataSet(&Register_->TableMain());
    PendingEdits_.Add(Register_->TableMain());
    // The grid shows a mark as "X" and no mark as a blank.
    Register_->TableMain().AfterOpen = [](TDataSet& table) {
        if (TField* mark = table.FindField("Mark")) {
            mark->OnGetText = [](TField& field, std::string& text, bool display) {
                text = field.AsBoolean() ? "X" : (display ? " " : "False");
                if (!display) text = field.AsBoolean() ? "True" : "False";
            };
        }
    };

    auto* top = new QHBoxLayout;
    auto* searchLabel = new QLabel(QStringLiteral("Suche"), this);
    searchLabel->setObjectName(QStringLiteral("LabelSuch"));
    EditSuch = new QLineEdit(this);
    EditSuch->setObjectName(QStringLiteral("EditSuch"));
    BtNeu = MakeRecordButton(this, "BtNeu", "Neu", "Neuen Kunden anlegen");
    BtGleich = MakeRecordButton(this, "BtGleich", "Gleiche Adresse wie Kunde",
                          "Anlagenadresse aus der Kundenadresse \xFC" "bernehmen");
    BtMark = MakeRecordButton(this, "BtMark", "Markieren", "Markierung umschalten");
    BtSenden = MakeRecordButton(this, "BtSenden", "Senden", "Markierte Kunden an das Ger\xE4t senden");
    BtLeeren = MakeRecordButton(this, "BtLeeren", "Ger\xE4t leeren", "Kundenspeicher des Ger\xE4ts leeren");
    BtMessdaten = MakeRecordButton(this, "BtMessdaten", "Messdaten", "Messungen des Kunden zeigen");
    BtMenu = MakeRecordButton(this, "BtMenu", "Men\xFC", "Weitere Funktionen");
    // The search has a line of its own, so that the buttons never squeeze it
    // and each button keeps room for its caption in every language.
    top->addWidget(searchLabel);
    top->addWidget(EditSuch, 1);
    EditSuch->setMinimumWidth(kSearchMinWidth);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BtNeu, BtMark, BtSenden, BtLeeren, BtMessdaten, BtMenu})
        buttons->addWidget(b);
    buttons->addStretch(1);

    PopMain = new QMenu(this);
    PopMain->setObjectName(QStringLiteral("PopMain"));
    Kundeduplizieren1 = MakeAction(PopMain, "Kundeduplizieren1", "Kunde duplizieren");
    Kundeloeschen1 = MakeAction(PopMain, "Kundeloeschen1", "Kunde l\xF6schen");
    Alle1 = MakeAction(PopMain, "Alle1", "Alle Markierungen aufheben");
    MnImport = MakeAction(PopMain, "MnImport", "Import");
    OpenDialog1 = new TFileFilter(QStringLiteral("OpenDialog1"),
                                  QStringLiteral("Kunden Import (*.csv)|*.csv|Alle Dateien (*.*)|*.*"),
                                  this);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    Model_ = &DBGrid1->Model();
    Model_->ReadOnly = true;
    Model_->SetColumns({{"KndNr", "Kundennr."},     {"AName", "Anlage"},
                        {"AStrasse", "Stra\xDF" "e"}, {"APLZ", "PLZ"},
                        {"AOrt", "Ort"},             {"ATel", "Telefon"},
                        {"KName", "Kunde"},          {"KStrasse", "Kunde Stra\xDF" "e"},
                        {"KPLZ", "Kunde PLZ"},       {"KOrt", "Kunde Ort"},
                        {"KTel", "Kunde Telefon"},   {"KFax", "Fax"},
                        {"KEmail", "E-Mail"},        {"KMobil", "Mobil"},
                        {"AnlagenArt", "Anlagenart"}, {"LetzteMessung", "Letzte Messung"},
                        {"NaechsteMessung", "N\xE4" "chste Messung"}, {"Notizen", "Notizen"},
                        {"Mark", "M"}});
    Model_->SetDataSource(Source_.get());
    DBGrid1->verticalHeader()->hide();

    auto addEdits = [this](QGroupBox* box, std::span<const TEditItem> items) {
        auto* grid = new QGridLayout(box);
        AddBoundEdits(box, grid, items, Source_.get(), Bindings_);
        return grid;
    };
    auto* customerBox = new QGroupBox(QStringLiteral("Kunde"), this);
    customerBox->setObjectName(QStringLiteral("GroupKunde"));
    addEdits(customerBox, kCustomerEdits);
    auto* plantBox = new QGroupBox(QStringLiteral("Anlage"), this);
    plantBox->setObjectName(QStringLiteral("GroupAnlage"));
    QGridLayout* plantGrid = addEdits(plantBox, kPlantEdits);
    CbMark = new QCheckBox(QStringLiteral("Markiert"), plantBox);
    CbMark->setObjectName(QStringLiteral("CbMark"));
    plantGrid->addWidget(CbMark, plantGrid->rowCount(), 1);
    Bindings_.push_back(std::make_unique<TCheckBoxBinding>(CbMark, Source_.get(), "Mark"));
    plantGrid->addWidget(BtGleich, plantGrid->rowCount(), 1);
    auto* notesBox = new QGroupBox(QStringLiteral("Notizen"), this);
    notesBox->setObjectName(QStringLiteral("GroupNotizen"));
    MemoNotizen = new QPlainTextEdit(notesBox);
    MemoNotizen->setObjectName(QStringLiteral("MemoNotizen"));
    (new QVBoxLayout(notesBox))->addWidget(MemoNotizen);
    Bindings_.push_back(std::make_unique<TMemoBinding>(MemoNotizen, Source_.get(), "Notizen"));

    // Customer and plant side by side, the notes under both: the address
    // edits get half the window each rather than a third.
    auto* bottom = new QGridLayout;
    bottom->addWidget(customerBox, 0, 0);
    bottom->addWidget(plantBox, 0, 1, Qt::AlignTop);
    bottom->addWidget(notesBox, 1, 0, 1, 2);
    bottom->setColumnStretch(0, 1);
    bottom->setColumnStretch(1, 1);
    MemoNotizen->setMinimumHeight(kNotesMinHeight);
    MemoNotizen->setMaximumHeight(kNotesMaxHeight);
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (edit != EditSuch) edit->setMinimumWidth(kAddressMinWidth);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Register_->Timer1Timer(); }));
    connect(EditSuch, &QLineEdit::textEdited, this, [this](const QString& text) {
        Register_->EditSuchChange(QStringToCp1252(text));
    });
    connect(BtNeu, &QPushButton::clicked, this, Guarded([this] { Register_->BtNeuClick(); }));
    connect(BtGleich, &QPushButton::clicked, this, Guarded([this] { Register_->BtGleichClick(); }));
    connect(BtMark, &QPushButton::clicked, this, Guarded([this] { Register_->BtMarkClick(); }));
    connect(BtSenden, &QPushButton::clicked, this, Guarded([this] { Register_->BtSendenClick(); }));
    connect(BtLeeren, &QPushButton::clicked, this, Guarded([this] { Register_->BtLeerenClick(); }));
    connect(BtMessdaten, &QPushButton::clicked, this,
            Guarded([this] { Register_->BtMessdatenClick(); }));
    connect(BtMenu, &QPushButton::clicked, this, Guarded([this] { BtMenuClick(); }));
    connect(Kundeduplizieren1, &QAction::triggered, this,
            Guarded([this] { Register_->Kundeduplizieren1Click(); }));
    connect(Kundeloeschen1, &QAction::triggered, this,
            Guarded([this] { Register_->Kundeloeschen1Click(); }));
    connect(Alle1, &QAction::triggered, this, Guarded([this] { Register_->Alle1Click(); }));
    connect(MnImport, &QAction::triggered, this, Guarded([this] { MnImportClick(); }));

    // The table opens at the first search, which ShowCustomers schedules.
    Timer1->start();
}

TFormKunden::~TFormKunden() {
    Timer1->stop();
    Bindings_.clear();
    Model_->SetDataSource(nullptr);
    Source_->SetDataSet(nullptr);
}

void TFormKunden::closeEvent(QCloseEvent* Event) {
    if (!PendingEdits_.AllowClose(*Event)) return;
    if (Context_.SavePlacement) Context_.SavePlacement(*this, QStringLiteral("Kunden"));
    QWidget::closeEvent(Event);
}

void TFormKunden::BtMenuClick() {
    PopMain->popup(BtMenu->mapToGlobal(QPoint(20, 20)));
}

void TFormKunden::MnImportClick() {
    const QString initial = Cp1252ToQString(LastImportFile_.empty() ? Context_.AppDir : LastImportFile_);
    std::string file;
    if (Context_.ChooseFile) {
        file = Context_.ChooseFile(initial, OpenDialog1->NameFilters());
    } else {
        file = QFileDialog::getOpenFileName(this, QString(), initial,
                                            OpenDialog1->NameFilters().join(QStringLiteral(";;")))
                   .toStdString();
    }
    if (file.empty()) return;
    LastImportFile_ = file;
    const TCustomerImportResult result = Register_->Import(file);
    if (!result.Error.empty())
        ShowErrorBox(result.Error);
    else
        ShowInfoBox(Register_->ImportMessage(result));
}

TFormKunden* ShowCustomers(QMdiArea* Area, const TCustomerWindowContext& Context,
                           const std::string& Customer) {
    static QPointer<TFormKunden> instance;
    if (!instance) {
        instance = new TFormKunden(Context);
        AddAreaWindow(Area, instance);
        if (Context.ApplyLanguage) Context.ApplyLanguage(instance);
        if (Context.RestorePlacement) Context.RestorePlacement(*instance, QStringLiteral("Kunden"));
    }
    instance->Register().ShowCustomer(Customer);
    BringAreaWindowToFront(Area, instance);
    return instance;
}
