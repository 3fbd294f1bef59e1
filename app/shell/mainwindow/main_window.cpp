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

#include "app/base/dialogs/divdialogs.h"
#include "app/base/dialogs/event_guard.h"
#include "app/base/dialogs/file_filter.h"
#include "app/base/dialogs/pending_edits.h"
#include "app/base/helpers/shell_open.h"
#include "app/base/table_file_window.h"
#include "app/shell/dialogs/file_dialog.h"
#include "app/shell/glb/form_storage.h"
#include "app/shell/glb/glb.h"
#include "app/shell/glb/language_service.h"
#include "app/shell/glb/qt_translations.h"
#include "app/shell/mainwindow/program_icon.h"
#include "app/shell/mainwindow/status_lamp.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/ui/qt_text.h"

namespace {

constexpr int kColumnWidth = 157;
constexpr int kButtonWidth = 149;
constexpr int kButtonHeight = 27;
// The group box already keeps its title out of the layout's area.
constexpr int kGroupTopMargin = 2;
// Four buttons in every language: the device information is reached in each.
constexpr int kToolsHeight = 130;
constexpr int kToolsHeightLevel0 = 45;
const QString kStorageGroup = QStringLiteral("Main");

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& title, int height) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setFixedSize(kColumnWidth, height);
    // The title keeps a little distance from the window's edge.
    group->setStyleSheet(
        QStringLiteral("QGroupBox::title { subcontrol-origin: margin; left: 4px; }"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, kGroupTopMargin, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    return group;
}

// Buttons stack from the top of their group; a hidden one leaves no gap.
QPushButton* AddButton(QGroupBox* group, const char* name, const QString& caption,
                       const QString& hint, QStyle::StandardPixmap picture) {
    auto* button = new QPushButton(caption, group);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setIcon(group->style()->standardIcon(picture));
    button->setStyleSheet(
        QStringLiteral("text-align: left; font-weight: bold; font-size: 8pt; padding-left: 3px;"));
    if (!hint.isEmpty()) button->setToolTip(hint);
    auto* layout = static_cast<QVBoxLayout*>(group->layout());
    layout->insertWidget(layout->count() - 1, button, 0, Qt::AlignHCenter);
    return button;
}

QMenu* AddMenu(QMenuBar* bar, const char* name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction* AddAction(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction* AddSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

template <typename Opener, typename... Args>
void CallIfWired(const Opener& opener, Args&&... args) {
    if (opener) opener(std::forward<Args>(args)...);
}

}  // namespace

TFormMain::TFormMain(QWidget* Parent) : QMainWindow(Parent) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Vostral"));
    // The work windows inside take it from here, not the toolkit's logo.
    setWindowIcon(ProgramIcon());
    resize(734, 783);

    auto* central = new QWidget(this);
    auto* rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* columns = new QHBoxLayout();
    columns->setSpacing(0);
    rows->addLayout(columns, 1);

    sPanel1 = new QFrame(central);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setFixedWidth(kColumnWidth);
    columns->addWidget(sPanel1);
    MdiArea = new QMdiArea(central);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    columns->addWidget(MdiArea, 1);
    setCentralWidget(central);

    BuildButtonColumn();
    BuildStatusBar();
    rows->addWidget(Panel2);
    BuildMenus();
    SetMessageBoxAnchor(this);
}

void TFormMain::BuildButtonColumn() {
    auto* stack = new QVBoxLayout(sPanel1);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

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

    GBTools = MakeGroup(sPanel1, "GBTools", QStringLiteral("Tools"), kToolsHeight);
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

    for (QGroupBox* group : {GBKonfig, GBTools, GBService, GBHersteller, GBEntwicklung}) {
        stack->addWidget(group);
    }
    stack->addStretch();
    BtExit = new QPushButton(QStringLiteral("Beenden"), sPanel1);
    BtExit->setObjectName(QStringLiteral("BtExit"));
    BtExit->setFixedSize(kButtonWidth, kButtonHeight);
    BtExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    BtExit->setStyleSheet(QStringLiteral("font-weight: bold;"));
    stack->addWidget(BtExit, 0, Qt::AlignHCenter);
    stack->addSpacing(4);

    // The work windows are other parts' code: whatever they throw ends in an
    // error box here.
    connect(BtDruckTexte, &QPushButton::clicked, this,
            Guarded([this] { CallIfWired(Openers.ShowFooterTexts, true); }));
    connect(BtAdjustments, &QPushButton::clicked, this,
            Guarded([this] { CallIfWired(Openers.ShowDeviceSettings, true); }));
    connect(BtBrennstoff, &QPushButton::clicked, this,
            Guarded([this] { CallIfWired(Openers.ShowFuelTable, true); }));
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
    connect(BtExit, &QPushButton::clicked, this, &QWidget::close);
}

void TFormMain::BuildStatusBar() {
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(27);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* row = new QHBoxLayout(Panel2);
    row->setContentsMargins(2, 2, 6, 2);
    row->setSpacing(6);

    Gauge = new QProgressBar(Panel2);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setFixedWidth(156);
    Gauge->setTextVisible(false);
    Gauge->hide();
    shapers232in = new TStatusLamp(QStringLiteral("shapers232in"), Panel2);
    Shapers232out = new TStatusLamp(QStringLiteral("Shapers232out"), Panel2);
    LabelRs232 = new QLabel(QStringLiteral("-"), Panel2);
    LabelRs232->setObjectName(QStringLiteral("LabelRs232"));
    LabelRs232->setFixedWidth(163);
    QFont bold = LabelRs232->font();
    bold.setBold(true);
    LabelRs232->setFont(bold);

    Url1 = new QLabel(Panel2);
    Url1->setObjectName(QStringLiteral("Url1"));
    Url1->setText(QStringLiteral("<a href=\"%1\" style=\"color: blue; font-weight: bold;\">%1</a>")
                      .arg(QString::fromLatin1(kMakerAddress)));
    Url1->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    Url1->setCursor(Qt::PointingHandCursor);
    connect(Url1, &QLabel::linkActivated, this, [this] { Url1Click(); });

    row->addWidget(Gauge);
    row->addWidget(shapers232in);
    row->addWidget(Shapers232out);
    row->addWidget(LabelRs232);
    row->addStretch();
    row->addWidget(Url1);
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
    LanguageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    MnDeutsch = AddAction(MnSprache, "MnDeutsch", QStringLiteral("Deutsch"));
    MnEnglisch = AddAction(MnSprache, "MnEnglisch", QStringLiteral("English"));
    MnItalienisch = AddAction(MnSprache, "MnItalienisch", QStringLiteral("Italienisch"));
    MnSpanisch = AddAction(MnSprache, "MnSpanisch", QStringLiteral("Spanisch"));
    for (QAction* item : {MnDeutsch, MnEnglisch, MnItalienisch, MnSpanisch}) {
        item->setCheckable(true);
        LanguageGroup->addAction(item);
        connect(item, &QAction::triggered, this, Guarded([this, item] {
                    item->setChecked(true);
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

int TFormMain::UserLevel() const {
    return Glb ? Glb->UserLevel : 1;
}

void TFormMain::showEvent(QShowEvent* Event) {
    if (!Shown_) {
        Shown_ = true;
        FormStorageRestorePlacement();
        FormShow();
    }
    QMainWindow::showEvent(Event);
}

void TFormMain::FormStorageRestorePlacement() {
    if (!RestorePlacement(*this, kStorageGroup)) CentreOnScreen(*this);
    auto settings = UserSettings();
    settings->beginGroup(kStorageGroup);
    for (QAction* item : {MnDeutsch, MnEnglisch, MnItalienisch, MnSpanisch}) {
        item->setChecked(
            settings->value(item->objectName() + QStringLiteral(".Checked"), false).toBool());
    }
    settings->endGroup();
    ApplyLanguageMenu();
}

void TFormMain::SaveFormStorage() {
    SavePlacement(*this, kStorageGroup);
    auto settings = UserSettings();
    settings->beginGroup(kStorageGroup);
    for (QAction* item : {MnDeutsch, MnEnglisch, MnItalienisch, MnSpanisch}) {
        settings->setValue(item->objectName() + QStringLiteral(".Checked"), item->isChecked());
    }
    settings->endGroup();
}

void TFormMain::FormShow() {
    const int level = UserLevel();
    CallIfWired(Openers.SelectValueNameTable, MnDeutsch->isChecked());
    if (level < 4) GBEntwicklung->hide();
    if (level < 3) GBHersteller->hide();
    if (level < 2) {
        GBService->hide();
        MnEditLang->setVisible(false);
        Mn1->setVisible(false);
        MnDateien->setVisible(false);
    }
    if (level < 1) {
        MnSprache->menuAction()->setVisible(false);
        MnDeutsch->setChecked(true);
        ApplyLanguageMenu();
        BtMData->hide();
        GBTools->setFixedHeight(kToolsHeightLevel0);
        Mnkonfig->menuAction()->setVisible(false);
    }
    switch (level) {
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
        default:
            break;
    }
    EnableWiredButtons();
}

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

void TFormMain::ApplyLanguageMenu() {
    std::string code = "DE";
    if (MnEnglisch->isChecked()) code = "EN";
    if (MnItalienisch->isChecked()) code = "IT";
    if (MnSpanisch->isChecked()) code = "SP";
    if (Glb) Glb->LangCode = code;
    InstallQtTranslations(code);
    // Every window there is takes the new language at once, not only the
    // ones opened after the switch.
    ApplyLanguageToAllWindows();
}

bool TFormMain::ScriptsEnabled() const {
    return MnScripte->isChecked();
}

void TFormMain::TableFileClick(bool save) {
    QMdiSubWindow* active = MdiArea->currentSubWindow();
    QWidget* child = active ? active->widget() : nullptr;
    if (!child) return;
    const TTableFileKind* kind = FindTableFileKind(child->metaObject()->className());
    auto* window = dynamic_cast<TTableFileWindow*>(child);
    if (!kind || !window) return;

    TTableFileRequest request;
    request.Save = save;
    request.InitialDir = AppDataDir();
    request.DefaultExt = kind->DefaultExt;
    request.FilterIndex = kind->FilterIndex;
    std::string fileName;
    if (ChooseTableFile) {
        fileName = ChooseTableFile(request);
    } else {
        QFileDialog dialog(this);
        dialog.setObjectName(save ? QStringLiteral("savedialog") : QStringLiteral("OpenDialog"));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDirectory(QFile::decodeName(request.InitialDir.c_str()));
        dialog.setDefaultSuffix(QString::fromLatin1(kind->DefaultExt));
        const QStringList filters = (save ? savedialog : OpenDialog)->NameFilters();
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(kind->FilterIndex - 1));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            fileName = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
        }
    }
    if (fileName.empty()) return;
    if (save) {
        window->SaveToFile(fileName);
    } else {
        window->LoadFromFile(fileName);
    }
}

void TFormMain::MnSaveClick() {
    TableFileClick(true);
}

void TFormMain::MnLoadClick() {
    TableFileClick(false);
}

void TFormMain::MnInfoClick() {
    std::string maker = GetLangText(this, "@Info");
    if (maker.empty()) maker = "PC-Programm f\xFCr das Abgasmessger\xE4t QL730";
    ShowInfoBox(std::string("Vostral\rVersion ") + ProgramVersion + "\r" + maker);
}

void TFormMain::MnAnleitungClick() {
    const std::string lang = Glb ? Glb->LangCode : std::string("DE");
    OpenDocument(AppHelpDir(lang) + "Vostral.pdf");
}

void TFormMain::Url1Click() {
    OpenDocument(kMakerAddress);
}

void TFormMain::MnEditLangClick() {
    EditWindowTexts(UserLevel() > 3 ? this : nullptr);
}

void TFormMain::BtProglangClick() {
    if (UserLevel() == 4) EditWindowTexts(this);
}

void TFormMain::closeEvent(QCloseEvent* Event) {
    // The waits of an exchange pump events, so a close can arrive in the
    // middle of a reply; ending the program then would pull the link away
    // from under the running exchange.
    // The box does not wait for its OK: the exchange goes on while it shows.
    if (Glb && Glb->Link().Busy()) {
        ShowInfoBoxWithoutWaiting(
            "Die \xDC"
            "bertragung zum Ger\xE4t l\xE4uft noch. Vostral kann erst nach ihrem Ende "
            "beendet werden.");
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

void TFormMain::ReceiveLampChanged(uint32_t Rgb) {
    shapers232in->SetColour(Rgb);
}

void TFormMain::SendLampChanged(uint32_t Rgb) {
    Shapers232out->SetColour(Rgb);
}

void TFormMain::TransferNameChanged(const std::string& Name) {
    LabelRs232->setText(Cp1252ToQString(Name));
}

void TFormMain::GaugeChanged(bool Visible, int32_t Maximum, int32_t Position) {
    Gauge->setVisible(Visible);
    Gauge->setMaximum(std::max(Maximum, 1));
    Gauge->setValue(std::clamp(Position, 0, std::max(Maximum, 1)));
}

void TFormMain::TerminalLine(const std::string&) {
    // The terminal log belongs to the global object's window.
}
