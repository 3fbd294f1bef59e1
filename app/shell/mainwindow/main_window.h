// TFormMain: the main window, frame of all work windows.
//
// A multiple-document frame with the program's functions as buttons in a
// column of groups on the left (shown by user level), the link status at the
// bottom, and the menus Datei, Konfiguration, Hilfe and Sprache. It hands the
// loading and saving of table files to the active configuration window.
//
// The work windows come from other parts of the program. They are wired in
// through Openers by whoever builds the program; a button whose window is not
// wired stays disabled rather than opening an empty window.
#pragma once

#include <QMainWindow>
#include <functional>
#include <string>

#include "app/instrument/link/device_link.h"

class QAction;
class QActionGroup;
class QGroupBox;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;
class QPushButton;
class QFrame;
class TFileFilter;
class TStatusLamp;

// The work windows the main window opens, and the language services.
struct TMainWindowOpeners {
    // Configuration windows; Read: start by reading the table from the instrument.
    std::function<void(bool Read)> ShowFooterTexts;
    std::function<void(bool Read)> ShowDeviceSettings;
    std::function<void(bool Read)> ShowFuelTable;
    std::function<void(bool Read)> ShowDisplayConfig;
    std::function<void(bool Read)> ShowPrintoutTable;
    std::function<void()> ShowScreenView;
    std::function<void()> ShowDeviceInfo;
    std::function<void(const std::string& CustomerNumber)> ShowMeasurements;
    std::function<void(const std::string& SearchText)> ShowCustomers;
    // Chooses the German or English value-name table.
    std::function<void(bool German)> SelectValueNameTable;
};

// What the save and load dialogs are asked (for tests, to answer without a
// dialog): the folder, extension and filter entry; the chosen name, or empty.
struct TTableFileRequest {
    bool Save = true;
    std::string InitialDir;  // file system path
    std::string DefaultExt;
    int FilterIndex = 0;
};
using TTableFileChooser = std::function<std::string(const TTableFileRequest&)>;

class TFormMain : public QMainWindow, public TLinkStatusObserver {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* Parent = nullptr);

    TMainWindowOpeners Openers;
    // Null: the real file dialogs.
    TTableFileChooser ChooseTableFile;

    // Placement and language ticks from the user's settings, then the
    // language (when the window is first shown).
    void FormStorageRestorePlacement();
    // Groups, menus and caption by user level (when first shown).
    void FormShow();
    void ApplyLanguageMenu();
    void MnSaveClick();
    void MnLoadClick();
    void MnInfoClick();
    void MnAnleitungClick();
    void MnEditLangClick();
    void BtProglangClick();
    void Url1Click();
    // "Scripte bearbeiten" is ticked: the measurement window shows its script box.
    bool ScriptsEnabled() const;

    // The link's status (TLinkStatusObserver).
    void ReceiveLampChanged(uint32_t Rgb) override;
    void SendLampChanged(uint32_t Rgb) override;
    void TransferNameChanged(const std::string& Name) override;
    void GaugeChanged(bool Visible, int32_t Maximum, int32_t Position) override;
    void TerminalLine(const std::string& Line) override;

    QMdiArea* MdiArea;
    QFrame* sPanel1;
    QGroupBox* GBKonfig;
    QPushButton *BtDruckTexte, *BtAdjustments, *BtBrennstoff, *BtDisplayKonfig, *BtBrinttab;
    QGroupBox* GBTools;
    QPushButton *BtDisplayanzeige, *BtMData, *BtKunden, *BtGerInfo;
    QGroupBox* GBService;
    QPushButton *BtUpload, *BtSprachtexte;
    QGroupBox* GBHersteller;
    QPushButton *BtOptionen, *BtUsb, *BtSysTest, *BtTypen;
    QGroupBox* GBEntwicklung;
    QPushButton *BtMemRep, *BtTerminal, *BtSystem, *BtDiagnose, *BtIntern, *BtQCTable, *BtProglang;
    QPushButton* BtExit;

    QFrame* Panel2;
    QProgressBar* Gauge;
    TStatusLamp* shapers232in;
    TStatusLamp* Shapers232out;
    QLabel* LabelRs232;
    QLabel* Url1;

    QMenu *Mnfile, *Mnkonfig, *MnHelp, *MnSprache;
    QAction *MnSave, *MnLoad, *N1, *MnExit;
    QAction *MnDateien, *MnScripte, *Mn1, *MnEditLang;
    QAction *MnInfo, *MnAnleitung;
    QAction *MnDeutsch, *MnEnglisch, *MnItalienisch, *MnSpanisch;
    QActionGroup* LanguageGroup;
    TFileFilter *savedialog, *OpenDialog;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildButtonColumn();
    void BuildStatusBar();
    void BuildMenus();
    void EnableWiredButtons();
    void SaveFormStorage();
    void TableFileClick(bool save);
    int UserLevel() const;
    bool Shown_ = false;
};

// The main window; set by the entry point.
inline TFormMain* FormMain = nullptr;

// The maker's web address shown in the status bar.
inline constexpr const char* kMakerAddress = "https://www.vostral.example/";
