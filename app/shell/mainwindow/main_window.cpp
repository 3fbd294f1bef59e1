// The main window: layout, user levels, language menu, file dispatch, status.
#include "app/shell/mainwindow/main_window.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/base/dialogs/event_guard.h"
#include "app/base/dialogs/file_filter.h"
#include "app/base/dialogs/message_dialogs.h"
#include "app/base/dialogs/pending_edits.h"
#include "app/base/helpers/shell_open.h"
#include "app/base/table_file_window.h"
#include "app/lang/lang_texts.h"
#include "app/shell/dialogs/file_dialog.h"
#include "app/shell/global/glb.h"
#include "app/shell/lang/language_service.h"
#include "app/shell/lang/shell_messages.h"
#include "app/shell/mainwindow/program_icon.h"
#include "app/shell/mainwindow/status_lamp.h"
#include "app/shell/settings/form_storage.h"
#include "app/shell/startup/qt_translations.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/ui/qt_text.h"

namespace {

// Builds the main window in code, a button column beside an MDI area above a status row, and
// forwards clicks to functions that other code stores in Openers. Those must be set before
// FormShow, which runs on the first show, hides what the user level lacks and enables the work
// windows' buttons by their openers. The ticked language item decides the language:
// ApplyLanguageMenu derives the code from it and retranslates the windows. Save and load go to the
// current MDI child, and a close is refused while the link is busy or a child will not close.
constexpr int kColumnWidth = 157;
constexpr int kButtonWidth = 149;
constexpr int kButtonHeight = 27;
// The group box already keeps its title out of the layout's area.
constexpr int kGroupTopMargin = 2;
// The device information's button shows only in the German interface, whose
// report it writes; the other languages have one button row less.
constexpr int kToolsHeightGerman = 130;
// One button row of 27 pixels less than the German height: 130 - 27 = 103.
constexpr int kToolsHeightOther = 103;
constexpr int kToolsHeightLevel0 = 45;
// The settings group for the placement and the language ticks. Another name here would leave the
// values users have already stored unread.
const QString kStorageGroup = QStringLiteral("Main");

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& Title, int Height) {
    auto* Group = new QGroupBox(Title, parent);
    Group->setObjectName(QString::fromLatin1(name));
    Group->setFixedSize(kColumnWidth, Height);
    // The title keeps a little distance from the window's edge.
    Group->setStyleSheet(
        QStringLiteral("QGroupBox::title { subcontrol-origin: margin; left: 4px; }"));
    auto* Layout = new QVBoxLayout(Group);
    Layout->setContentsMargins(0, kGroupTopMargin, 0, 0);
    Layout->setSpacing(0);
    // The stretch keeps the buttons at the top of the group. AddButton counts on it being the last
    // item.
    Layout->addStretch();
    return Group;
}

// Buttons stack from the top of their group; a hidden one leaves no gap.
QPushButton* AddButton(QGroupBox* Group, const char* name, const QString& Caption,
                       const QString& Hint, QStyle::StandardPixmap Picture) {
    auto* Button = new QPushButton(Caption, Group);
    Button->setObjectName(QString::fromLatin1(name));
    Button->setFixedSize(kButtonWidth, kButtonHeight);
    Button->setIcon(Group->style()->standardIcon(Picture));
    Button->setStyleSheet(
        QStringLiteral("text-align: left; font-weight: bold; font-size: 8pt; padding-left: 3px;"));
    if (!Hint.isEmpty()) Button->setToolTip(Hint);
    // The cast holds for groups made by MakeGroup, which gives each a QVBoxLayout.
    auto* Layout = static_cast<QVBoxLayout*>(Group->layout());
    // Inserts in front of the closing stretch. For the first button the count is 1 and the index
    // 0, for the second the count is 2 and the index 1, so buttons appear in the order they are
    // added.
    Layout->insertWidget(Layout->count() - 1, Button, 0, Qt::AlignHCenter);
    return Button;
}

QMenu* AddMenu(QMenuBar* Bar, const char* name, const QString& Caption) {
    QMenu* Menu = Bar->addMenu(Caption);
    Menu->setObjectName(QString::fromLatin1(name));
    return Menu;
}

QAction* AddAction(QMenu* Menu, const char* name, const QString& Caption) {
    QAction* Action = Menu->addAction(Caption);
    // For the language items this name is also part of a settings key, so renaming one loses its
    // stored tick.
    Action->setObjectName(QString::fromLatin1(name));
    return Action;
}

QAction* AddSeparator(QMenu* Menu, const char* name) {
    QAction* Separator = Menu->addSeparator();
    Separator->setObjectName(QString::fromLatin1(name));
    return Separator;
}

// Skips an opener that nobody has set. Without the test, calling an empty std::function would
// throw std::bad_function_call.
template <typename Opener, typename... Args>
void CallIfWired(const Opener& opener, Args&&... args) {
    if (opener) opener(std::forward<Args>(args)...);
}

}  // namespace

// The order of the steps matters: sPanel1 must exist before BuildButtonColumn fills it, and
// BuildStatusBar must have created Panel2 before it becomes the lower row. The click handlers
// connected in BuildButtonColumn read MnDeutsch, which BuildMenus creates only later; that works
// because they run on a click and not while connecting.
TFormMain::TFormMain(QWidget* Parent) : QMainWindow(Parent) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Vostral"));
    // The work windows inside take it from here, not the toolkit's logo.
    setWindowIcon(ProgramIcon());
    resize(734, 783);

    auto* Central = new QWidget(this);
    auto* Rows = new QVBoxLayout(Central);
    Rows->setContentsMargins(0, 0, 0, 0);
    Rows->setSpacing(0);
    auto* Columns = new QHBoxLayout();
    Columns->setSpacing(0);
    // The stretch of 1 gives spare height to the columns, while Panel2 stays at its fixed 27
    // pixels.
    Rows->addLayout(Columns, 1);

    sPanel1 = new QFrame(Central);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setFixedWidth(kColumnWidth);
    Columns->addWidget(sPanel1);
    MdiArea = new QMdiArea(Central);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    Columns->addWidget(MdiArea, 1);
    setCentralWidget(Central);

    BuildButtonColumn();
    BuildStatusBar();
    // Panel2 was created as a child of the main window; adding it to this layout makes Central its
    // parent.
    Rows->addWidget(Panel2);
    BuildMenus();
    SetMessageBoxAnchor(this);
}

// Creates the groups and buttons for all user levels alike. Hiding is left to FormShow, so code
// can reach each button member whatever the level is.
void TFormMain::BuildButtonColumn() {
    auto* Stack = new QVBoxLayout(sPanel1);
    Stack->setContentsMargins(0, 0, 0, 0);
    Stack->setSpacing(0);

    GBKonfig = MakeGroup(sPanel1, "GBKonfig", QStringLiteral("Konfiguration"), 156);
    BtDruckTexte = AddButton(GBKonfig, "BtDruckTexte", QStringLiteral("Druckertexte"),
                             QStringLiteral("Drucker Fusstexte anpassen"), QStyle::SP_FileIcon);
    BtAdjustments =
        AddButton(GBKonfig, "BtAdjustments", QStringLiteral("Einstellungen"),
                  QStringLiteral("Geräte-Einstellungen ändern"), QStyle::SP_FileDialogDetailedView);
    BtBrennstoff =
        AddButton(GBKonfig, "BtBrennstoff", QStringLiteral("Brennstoffe"),
                  QStringLiteral("Brennstofftabelle anpassen"), QStyle::SP_FileDialogListView);
    BtDisplayKonfig = AddButton(GBKonfig, "BtDisplayKonfig", QStringLiteral("Display-Konfig"),
                                QStringLiteral("Display-Tabelle für Abgasmessungen einstellen"),
                                QStyle::SP_DesktopIcon);
    BtBrinttab = AddButton(GBKonfig, "BtBrinttab", QStringLiteral("Druckertabelle"),
                           QStringLiteral("Ausdruck der Abgasmessung anpassen"),
                           QStyle::SP_FileDialogContentsView);

    // Starts at the German height because BtGerInfo starts out visible; ApplyLanguageMenu later
    // changes both together.
    GBTools = MakeGroup(sPanel1, "GBTools", QStringLiteral("Tools"), kToolsHeightGerman);
    BtDisplayanzeige = AddButton(GBTools, "BtDisplayanzeige", QStringLiteral("Displayanzeige"),
                                 QStringLiteral("Anzeige des Displays"), QStyle::SP_ComputerIcon);
    BtMData = AddButton(GBTools, "BtMData", QStringLiteral("Messdaten"),
                        QStringLiteral("Gespeicherte Messdaten übernehmen"), QStyle::SP_ArrowDown);
    BtKunden = AddButton(GBTools, "BtKunden", QStringLiteral("Kundenverwaltung"),
                         QStringLiteral("Kundenverwaltung öffnen"), QStyle::SP_DirHomeIcon);
    BtGerInfo =
        AddButton(GBTools, "BtGerInfo", QStringLiteral("Geräte Info"),
                  QStringLiteral("Geräteinformation anzeigen"), QStyle::SP_MessageBoxInformation);

    GBService = MakeGroup(sPanel1, "GBService", QStringLiteral("Service"), 78);
    BtUpload = AddButton(GBService, "BtUpload", QStringLiteral("Upload"), {}, QStyle::SP_ArrowUp);
    BtSprachtexte = AddButton(GBService, "BtSprachtexte", QStringLiteral("Sprachtexte"), {},
                              QStyle::SP_FileIcon);

    GBHersteller = MakeGroup(sPanel1, "GBHersteller", QStringLiteral("KVT"), 126);
    BtOptionen = AddButton(GBHersteller, "BtOptionen", QStringLiteral("Optionen"), {},
                           QStyle::SP_FileDialogDetailedView);
    BtUsb = AddButton(GBHersteller, "BtUsb", QStringLiteral("USB"), {}, QStyle::SP_DriveNetIcon);
    BtSysTest = AddButton(GBHersteller, "BtSysTest", QStringLiteral("Systemtest"), {},
                          QStyle::SP_DialogApplyButton);
    BtTypen = AddButton(GBHersteller, "BtTypen", QStringLiteral("Typen"), {},
                        QStyle::SP_FileDialogListView);

    GBEntwicklung = MakeGroup(sPanel1, "GBEntwicklung", QStringLiteral("Entwicklung"), 212);
    BtMemRep = AddButton(GBEntwicklung, "BtMemRep", QStringLiteral("Memory Report"), {},
                         QStyle::SP_DriveHDIcon);
    BtTerminal = AddButton(GBEntwicklung, "BtTerminal", QStringLiteral("Terminal"), {},
                           QStyle::SP_ComputerIcon);
    BtSystem =
        AddButton(GBEntwicklung, "BtSystem", QStringLiteral("System"), {}, QStyle::SP_DesktopIcon);
    BtDiagnose = AddButton(GBEntwicklung, "BtDiagnose", QStringLiteral("Diagnose"), {},
                           QStyle::SP_MessageBoxWarning);
    BtIntern =
        AddButton(GBEntwicklung, "BtIntern", QStringLiteral("Intern"), {}, QStyle::SP_DirIcon);
    BtQCTable = AddButton(GBEntwicklung, "BtQCTable", QStringLiteral("Memory Transfer"), {},
                          QStyle::SP_BrowserReload);
    BtProglang = AddButton(GBEntwicklung, "BtProglang", QStringLiteral("Prog-Language"),
                           QStringLiteral("Test"), QStyle::SP_FileIcon);

    // This list sets the order on screen from top to bottom. A hidden group takes no room in the
    // layout, so the groups below it move up.
    for (QGroupBox* Group : {GBKonfig, GBTools, GBService, GBHersteller, GBEntwicklung}) {
        Stack->addWidget(Group);
    }
    // Takes up the spare height and so pushes BtExit to the lower edge.
    Stack->addStretch();
    BtExit = new QPushButton(QStringLiteral("Beenden"), sPanel1);
    BtExit->setObjectName(QStringLiteral("BtExit"));
    BtExit->setFixedSize(kButtonWidth, kButtonHeight);
    BtExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    BtExit->setStyleSheet(QStringLiteral("font-weight: bold;"));
    Stack->addWidget(BtExit, 0, Qt::AlignHCenter);
    Stack->addSpacing(4);

    // The work windows are other parts' code: whatever they throw ends in an
    // error box here.
    connect(BtDruckTexte, &QPushButton::clicked, this,
            Guarded([this] { CallIfWired(Openers.ShowFooterTexts, true); }));
    connect(BtAdjustments, &QPushButton::clicked, this,
            Guarded([this] { CallIfWired(Openers.ShowDeviceSettings, true); }));
    connect(BtBrennstoff, &QPushButton::clicked, this,
            Guarded([this] { CallIfWired(Openers.ShowFuelTable, true); }));
    // The value-name table is chosen from the tick on "Deutsch" before the editor opens, so the
    // editor finds the choice already made. The early return leaves the table as it is when there
    // is no editor to open.
    connect(BtDisplayKonfig, &QPushButton::clicked, this, Guarded([this] {
                if (!Openers.ShowDisplayConfig) return;
                CallIfWired(Openers.SelectValueNameTable, MnDeutsch->isChecked());
                Openers.ShowDisplayConfig(true);
            }));
    connect(BtBrinttab, &QPushButton::clicked, this, Guarded([this] {
                if (!Openers.ShowPrintoutTable) return;
                CallIfWired(Openers.SelectValueNameTable, MnDeutsch->isChecked());
                Openers.ShowPrintoutTable(true);
            }));
    connect(BtDisplayanzeige, &QPushButton::clicked, this,
            Guarded([this] { CallIfWired(Openers.ShowScreenView); }));
    connect(BtMData, &QPushButton::clicked, this,
            Guarded([this] { CallIfWired(Openers.ShowMeasurements, std::string()); }));
    connect(BtKunden, &QPushButton::clicked, this,
            Guarded([this] { CallIfWired(Openers.ShowCustomers, std::string()); }));
    connect(BtGerInfo, &QPushButton::clicked, this,
            Guarded([this] { CallIfWired(Openers.ShowDeviceInfo); }));
    connect(BtProglang, &QPushButton::clicked, this, Guarded([this] { BtProglangClick(); }));
    // close() goes through closeEvent, so this button meets the same refusals as MnExit and the
    // window frame.
    connect(BtExit, &QPushButton::clicked, this, &QWidget::close);
}

void TFormMain::BuildStatusBar() {
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(27);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* Row = new QHBoxLayout(Panel2);
    Row->setContentsMargins(2, 2, 6, 2);
    Row->setSpacing(6);

    Gauge = new QProgressBar(Panel2);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setFixedWidth(156);
    Gauge->setTextVisible(false);
    // Stays hidden until GaugeChanged is called with Visible set.
    Gauge->hide();
    shapers232in = new TStatusLamp(QStringLiteral("shapers232in"), Panel2);
    Shapers232out = new TStatusLamp(QStringLiteral("Shapers232out"), Panel2);
    LabelRs232 = new QLabel(QStringLiteral("-"), Panel2);
    LabelRs232->setObjectName(QStringLiteral("LabelRs232"));
    // The fixed width keeps the row from shifting when TransferNameChanged puts in a longer or
    // shorter name.
    LabelRs232->setFixedWidth(163);
    QFont Bold = LabelRs232->font();
    Bold.setBold(true);
    LabelRs232->setFont(Bold);

    Url1 = new QLabel(Panel2);
    Url1->setObjectName(QStringLiteral("Url1"));
    // %1 stands twice, as the link's target and as its visible text; the one arg() call fills both
    // places.
    Url1->setText(QStringLiteral("<a href=\"%1\" style=\"color: blue; font-weight: bold;\">%1</a>")
                      .arg(QString::fromLatin1(kMakerAddress)));
    // The label does not open the link by itself. A click arrives as linkActivated and is passed
    // on by Url1Click.
    Url1->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    Url1->setCursor(Qt::PointingHandCursor);
    connect(Url1, &QLabel::linkActivated, this, [this] { Url1Click(); });

    Row->addWidget(Gauge);
    Row->addWidget(shapers232in);
    Row->addWidget(Shapers232out);
    Row->addWidget(LabelRs232);
    Row->addStretch();
    Row->addWidget(Url1);
}

void TFormMain::BuildMenus() {
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    Mnfile = AddMenu(menuBar(), "Mnfile", QStringLiteral("&Datei"));
    MnSave = AddAction(Mnfile, "MnSave", QStringLiteral("In Datei speichern"));
    MnLoad = AddAction(Mnfile, "MnLoad", QStringLiteral("Aus Datei laden"));
    N1 = AddSeparator(Mnfile, "N1");
    MnExit = AddAction(Mnfile, "MnExit", QStringLiteral("&Beenden"));

    Mnkonfig = AddMenu(menuBar(), "Mnkonfig", QStringLiteral("Konfiguration"));
    MnDateien = AddAction(Mnkonfig, "MnDateien", QStringLiteral("Dateien"));
    MnScripte = AddAction(Mnkonfig, "MnScripte", QStringLiteral("Scripte bearbeiten"));
    MnScripte->setCheckable(true);
    Mn1 = AddSeparator(Mnkonfig, "Mn1");
    MnEditLang = AddAction(Mnkonfig, "MnEditLang", QStringLiteral("Sprache bearbeiten"));

    MnHelp = AddMenu(menuBar(), "MnHelp", QStringLiteral("&Hilfe"));
    MnInfo = AddAction(MnHelp, "MnInfo", QStringLiteral("Inf&o"));
    MnAnleitung = AddAction(MnHelp, "MnAnleitung", QStringLiteral("Anleitung"));

    MnSprache = AddMenu(menuBar(), "MnSprache", QStringLiteral("Sprache"));
    LanguageGroup = new QActionGroup(this);
    LanguageGroup->setObjectName(QStringLiteral("LanguageGroup"));
    // At most one language can be ticked. None is ticked until a choice is restored or made, and
    // ApplyLanguageMenu takes that case as German.
    LanguageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    MnDeutsch = AddAction(MnSprache, "MnDeutsch", QStringLiteral("Deutsch"));
    MnEnglisch = AddAction(MnSprache, "MnEnglisch", QStringLiteral("English"));
    MnItalienisch = AddAction(MnSprache, "MnItalienisch", QStringLiteral("Italienisch"));
    MnSpanisch = AddAction(MnSprache, "MnSpanisch", QStringLiteral("Spanisch"));
    for (QAction* Item : {MnDeutsch, MnEnglisch, MnItalienisch, MnSpanisch}) {
        Item->setCheckable(true);
        LanguageGroup->addAction(Item);
        // The signal triggered follows a user's choice but not setChecked. Code that sets a tick
        // itself, as FormStorageRestorePlacement and FormShow do, therefore has to call
        // ApplyLanguageMenu afterwards.
        connect(Item, &QAction::triggered, this, Guarded([this, Item] {
                    Item->setChecked(true);
                    ApplyLanguageMenu();
                }));
    }

    // The filters of the save and load dialogs, kept by name for the language texts.
    savedialog =
        new TFileFilter(QStringLiteral("savedialog"), QString::fromLatin1(kTableFileFilter), this);
    OpenDialog =
        new TFileFilter(QStringLiteral("OpenDialog"), QString::fromLatin1(kTableFileFilter), this);

    connect(MnSave, &QAction::triggered, this, Guarded([this] { MnSaveClick(); }));
    connect(MnLoad, &QAction::triggered, this, Guarded([this] { MnLoadClick(); }));
    connect(MnExit, &QAction::triggered, this, &QWidget::close);
    connect(MnDateien, &QAction::triggered, this, Guarded([] { ShowFilesDialog(); }));
    connect(MnEditLang, &QAction::triggered, this, Guarded([this] { MnEditLangClick(); }));
    connect(MnInfo, &QAction::triggered, this, &TFormMain::MnInfoClick);
    connect(MnAnleitung, &QAction::triggered, this, &TFormMain::MnAnleitungClick);
}

// Without a global object the window behaves as at level 1: the title is plain "Vostral" and the
// service, maker and development groups are hidden.
int TFormMain::UserLevel() const {
    return Glb ? Glb->UserLevel : 1;
}

// A show event can come more than once, for instance after hiding, so Shown_ limits the setup to
// the first. Restoring comes before FormShow because FormShow reads the restored tick on
// MnDeutsch, and because level 0 must be able to overrule a stored language.
void TFormMain::showEvent(QShowEvent* Event) {
    if (!Shown_) {
        Shown_ = true;
        FormStorageRestorePlacement();
        FormShow();
    }
    QMainWindow::showEvent(Event);
}

void TFormMain::FormStorageRestorePlacement() {
    // When no placement could be restored, the window is centred instead.
    if (!RestorePlacement(*this, kStorageGroup)) CentreOnScreen(*this);
    auto Settings = UserSettings();
    Settings->beginGroup(kStorageGroup);
    // The keys read like "MnEnglisch.Checked". A missing key counts as not ticked, so with nothing
    // stored all four are off and the language becomes DE. Should several be stored as true, the
    // exclusive group leaves the last one in this list ticked.
    for (QAction* Item : {MnDeutsch, MnEnglisch, MnItalienisch, MnSpanisch}) {
        Item->setChecked(
            Settings->value(Item->objectName() + QStringLiteral(".Checked"), false).toBool());
    }
    Settings->endGroup();
    ApplyLanguageMenu();
}

// Writes the keys that FormStorageRestorePlacement reads, so group, suffix and items must stay the
// same in both. closeEvent calls it once nothing has refused the close.
void TFormMain::SaveFormStorage() {
    SavePlacement(*this, kStorageGroup);
    auto Settings = UserSettings();
    Settings->beginGroup(kStorageGroup);
    for (QAction* Item : {MnDeutsch, MnEnglisch, MnItalienisch, MnSpanisch}) {
        Settings->setValue(Item->objectName() + QStringLiteral(".Checked"), Item->isChecked());
    }
    Settings->endGroup();
}

// The limits add up: level 2 loses the development and maker groups, while level 0 passes through
// all four conditions. Hidden groups are not shown again by a later call, so the user level has to
// be settled before the first one.
void TFormMain::FormShow() {
    const int Level = UserLevel();
    CallIfWired(Openers.SelectValueNameTable, MnDeutsch->isChecked());
    if (Level < 4) GBEntwicklung->hide();
    if (Level < 3) GBHersteller->hide();
    if (Level < 2) {
        GBService->hide();
        MnEditLang->setVisible(false);
        Mn1->setVisible(false);
        MnDateien->setVisible(false);
    }
    // Level 0 is held to German. The menu disappears, the tick on MnDeutsch replaces a restored
    // choice, and ApplyLanguageMenu puts it into effect, since setChecked alone changes no texts.
    if (Level < 1) {
        MnSprache->menuAction()->setVisible(false);
        MnDeutsch->setChecked(true);
        ApplyLanguageMenu();
        BtMData->hide();
        // Has to follow ApplyLanguageMenu, which sets the height of this group for the language
        // and would overwrite the value.
        GBTools->setFixedHeight(kToolsHeightLevel0);
        Mnkonfig->menuAction()->setVisible(false);
    }
    switch (Level) {
        case 1:
            setWindowTitle(QStringLiteral("Vostral"));
            break;
        case 2:
            setWindowTitle(QStringLiteral("Vostral Service"));
            break;
        case 3:
            setWindowTitle(QStringLiteral("Vostral Hersteller"));
            break;
        case 4:
            setWindowTitle(QStringLiteral("Vostral Entwicklung"));
            break;
        // Level 0 keeps the title given in the constructor.
        default:
            break;
    }
    EnableWiredButtons();
}

// Looks at the openers as they are now. One that is set later leaves its button disabled until
// this runs again. The two entries for editing texts have no opener and follow CanEditWindowTexts
// instead.
void TFormMain::EnableWiredButtons() {
    BtDruckTexte->setEnabled(bool(Openers.ShowFooterTexts));
    BtAdjustments->setEnabled(bool(Openers.ShowDeviceSettings));
    BtBrennstoff->setEnabled(bool(Openers.ShowFuelTable));
    BtDisplayKonfig->setEnabled(bool(Openers.ShowDisplayConfig));
    BtBrinttab->setEnabled(bool(Openers.ShowPrintoutTable));
    BtDisplayanzeige->setEnabled(bool(Openers.ShowScreenView));
    BtMData->setEnabled(bool(Openers.ShowMeasurements));
    BtKunden->setEnabled(bool(Openers.ShowCustomers));
    BtGerInfo->setEnabled(bool(Openers.ShowDeviceInfo));
    BtProglang->setEnabled(CanEditWindowTexts());
    MnEditLang->setEnabled(CanEditWindowTexts());
}

// Turns the ticked item into a language code. With the exclusive group at most one condition
// holds, so their order does not matter: a tick on MnSpanisch gives "SP", and a tick on MnDeutsch
// or no tick at all leaves "DE".
void TFormMain::ApplyLanguageMenu() {
    std::string Code = "DE";
    if (MnEnglisch->isChecked()) Code = "EN";
    if (MnItalienisch->isChecked()) Code = "IT";
    if (MnSpanisch->isChecked()) Code = "SP";
    // The code is stored before the windows are retranslated, so that whatever they ask of Glb
    // meanwhile already sees the new language.
    if (Glb) Glb->LangCode = Code;
    InstallQtTranslations(Code);
    // Every window there is takes the new language at once, not only the
    // ones opened after the switch.
    ApplyLanguageToAllWindows();
    const bool German = Code == "DE";
    // Height and button change together: 130 with BtGerInfo in German, 103 without it in the other
    // languages. Changing only one would leave a gap or cut off a row.
    GBTools->setFixedHeight(German ? kToolsHeightGerman : kToolsHeightOther);
    BtGerInfo->setVisible(German);
}

bool TFormMain::ScriptsEnabled() const {
    return MnScripte->isChecked();
}

// Saves or loads the table of the current MDI child. Nothing happens unless there is a child,
// FindTableFileKind knows its class name and it implements TTableFileWindow. The lookup goes by
// the name in the meta-object, so renaming a window class without its entry silently ends its
// saving and loading.
void TFormMain::TableFileClick(bool save) {
    QMdiSubWindow* Active = MdiArea->currentSubWindow();
    QWidget* Child = Active ? Active->widget() : nullptr;
    if (!Child) return;
    const TTableFileKind* Kind = FindTableFileKind(Child->metaObject()->className());
    auto* Window = dynamic_cast<TTableFileWindow*>(Child);
    if (!Kind || !Window) return;

    TTableFileRequest Request;
    Request.Save = save;
    Request.InitialDir = AppDataDir();
    Request.DefaultExt = Kind->DefaultExt;
    Request.FilterIndex = Kind->FilterIndex;
    std::string FileName;
    // When set, ChooseTableFile takes the place of the dialog, as the tests use it. An empty name
    // from either means that nothing was chosen and ends the call without touching the child.
    if (ChooseTableFile) {
        FileName = ChooseTableFile(Request);
    } else {
        QFileDialog Dialog(this);
        Dialog.setObjectName(save ? QStringLiteral("savedialog") : QStringLiteral("OpenDialog"));
        Dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        Dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The paths in the request are bytes in the file system's encoding. decodeName brings them
        // into a QString, and encodeName below takes the chosen name back the same way, so names
        // with umlauts survive the round trip.
        Dialog.setDirectory(QFile::decodeName(Request.InitialDir.c_str()));
        Dialog.setDefaultSuffix(QString::fromLatin1(Kind->DefaultExt));
        const QStringList Filters = (save ? savedialog : OpenDialog)->NameFilters();
        Dialog.setNameFilters(Filters);
        // FilterIndex counts from 1 and the list from 0, so an index of 1 selects the first
        // filter. value() returns an empty string for an index outside the list, where operator[]
        // would not be allowed.
        Dialog.selectNameFilter(Filters.value(Kind->FilterIndex - 1));
        if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty()) {
            FileName = QFile::encodeName(Dialog.selectedFiles().first()).toStdString();
        }
    }
    if (FileName.empty()) return;
    // Exceptions are not caught here. They pass through MnSaveClick or MnLoadClick to the Guarded
    // wrapper that BuildMenus puts around the menu items.
    if (save) {
        Window->SaveToFile(FileName);
    } else {
        Window->LoadFromFile(FileName);
    }
}

void TFormMain::MnSaveClick() {
    TableFileClick(true);
}

void TFormMain::MnLoadClick() {
    TableFileClick(false);
}

void TFormMain::MnInfoClick() {
    std::string Maker = GetLangText(this, "@Info");
    // The escapes are ü and ä as single bytes of code page 1252. A hex escape swallows all hex
    // digits that follow it, so this spelling works because neither r nor t is one; before a
    // letter from a to f the literal would have to be split.
    if (Maker.empty()) Maker = "PC-Programm f\xFCr das Abgasmessger\xE4t QL730";
    ShowInfoBox(std::string("Vostral\rVersion ") + ProgramVersion + "\r" + Maker);
}

void TFormMain::MnAnleitungClick() {
    const std::string Lang = Glb ? Glb->LangCode : std::string("DE");
    // Nothing is put between directory and file name, so AppHelpDir has to return its path with a
    // separator at the end.
    OpenDocument(AppHelpDir(Lang) + "Vostral.pdf");
}

void TFormMain::Url1Click() {
    OpenDocument(kMakerAddress);
}

void TFormMain::MnEditLangClick() {
    // Level 4 passes this window, while levels 2 and 3, which also see the menu item, pass null.
    EditWindowTexts(UserLevel() > 3 ? this : nullptr);
}

// Checks the level itself, although FormShow already hides the button's group below level 4, so a
// click sent by code has no effect there either.
void TFormMain::BtProglangClick() {
    if (UserLevel() == 4) EditWindowTexts(this);
}

// BtExit, MnExit and the frame's own close button all end here. The link is asked first, so no
// work window is closed while an exchange runs. Both refusals return before SaveFormStorage, so
// placement and language are stored only by a close that goes through.
void TFormMain::closeEvent(QCloseEvent* Event) {
    // The waits of an exchange pump events, so a close can arrive in the
    // middle of a reply; ending the program then would pull the link away
    // from under the running exchange.
    // The box does not wait for its OK: the exchange goes on while it shows.
    if (Glb && Glb->Link().Busy()) {
        ShowInfoBoxWithoutWaiting(LangMessage(kTransferRunsMessage));
        // A close event counts as accepted unless it is ignored. With ignore() the window stays
        // open and close() returns false to its caller.
        Event->ignore();
        return;
    }
    // The work windows close first, each storing what the user typed; one
    // whose record the engine refuses keeps the program running.
    if (!CloseAreaWindows(*MdiArea)) {
        Event->ignore();
        return;
    }
    SaveFormStorage();
    Event->accept();
}

// The status calls from here on arrive through the observer registered with SetStatusObserver.
// Whoever registers this window must take it off again before the window is destroyed.
void TFormMain::ReceiveLampChanged(uint32_t Rgb) {
    shapers232in->SetColour(Rgb);
}

void TFormMain::SendLampChanged(uint32_t Rgb) {
    Shapers232out->SetColour(Rgb);
}

void TFormMain::TransferNameChanged(const std::string& Name) {
    // The name comes as bytes in code page 1252; read as UTF-8, its umlauts would be lost.
    LabelRs232->setText(Cp1252ToQString(Name));
}

// Shows progress within limits the bar can display. Maximum is raised to at least 1, because a
// QProgressBar with 0 for both ends shows a busy animation. Position is clamped because the bar
// ignores values outside its range: 12 of 10 becomes 10, and -1 becomes 0. The maximum is set
// first, since setValue is checked against the range then in force.
void TFormMain::GaugeChanged(bool Visible, int32_t Maximum, int32_t Position) {
    Gauge->setVisible(Visible);
    Gauge->setMaximum(std::max(Maximum, 1));
    Gauge->setValue(std::clamp(Position, 0, std::max(Maximum, 1)));
}

void TFormMain::TerminalLine(const std::string&) {
    // The terminal log belongs to the global object's window.
}
