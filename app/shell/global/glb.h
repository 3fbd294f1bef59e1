// TGlb: the global object (one instance, Glb).
//
// It owns what several windows share: the link to the instrument with its
// 100 ms timer and busy flag, the program directory, the user level, the file
// paths kept in Vostral.ini, the interface language and the file names of the
// databases. It is a window of its own (the terminal log of the link) that no
// operation of the program shows.
//
// The database components of the main database ("QLVDB"), the previous
// version's ("QLVDBAlt") and the device text database ("vdbtext") live here;
// the windows' tables find them by those names. None opens at start-up: a
// database opens on first use by a table.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/instrument/link/device_link.h"

class QCheckBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class TQtLinkDriver;
class TComponent;
class TVDBDatabase;
class TVDBTable;

// The version text of the information box.
inline constexpr const char* ProgramVersion = "1.4,004";
// Base names of previous-version databases, searched in this order.
inline constexpr const char* PreviousDbNames[] = {"Vostral11", "Vostral21", "Vostral22"};

class TGlb : public QWidget, private TLinkStatusObserver {
    Q_OBJECT
public:
    // FormCreate. The environment's empty slots are filled with the Qt event
    // pump and the program's message boxes; its observer, if any, is replaced
    // (see SetStatusObserver).
    explicit TGlb(TDeviceLinkEnvironment LinkEnvironment = {}, QWidget* Parent = nullptr);
    ~TGlb() override;

    // The start-up configuration: reads Vostral.ini by user level and names
    // the main database.
    void LoadSettings();
    // Writes the four paths to Vostral.ini by user level.
    void SaveSettings();
    // Empties the terminal log.
    void Button1Click();

    TDeviceLink& Link() { return *Link_; }
    // A transfer is running: exchanges and data windows' closing wait.
    bool TransferActive() const { return Link_->TransferActive(); }
    // Where the lamps, the gauge and the transfer name go (the main window's
    // status bar); null: nowhere.
    void SetStatusObserver(TLinkStatusObserver* Observer) { StatusObserver_ = Observer; }

    // Program directory with a trailing '/', in the program's CP1252.
    std::string AppDir;
    int UserLevel = 0;
    // Current interface language: DE, EN, IT or SP.
    std::string LangCode = "DE";

    // The Vostral.ini paths (CP1252).
    std::string HexFileRamPath;
    std::string HexFilePath;
    std::string HeaderFilePath;
    std::string TextDbFilePath;
    // Status text of the last device write, set by the device windows.
    std::string DeviceStatusText;

    // The database components and the two tables of the takeover, owned by
    // Glb: VdbTableAlt reads the previous version's file, VdbTable (held
    // exclusively) fills the main database.
    TVDBDatabase* vdbText;
    TVDBDatabase* VdbVostral;
    TVDBDatabase* VdbVostralAlt;
    TVDBTable* VdbTableAlt;
    TVDBTable* VdbTable;

    // The last step of LoadSettings: the offer to take over a previous
    // version's tables (app/shell/takeover, installed by main); empty, as in
    // tests, start-up ends without it.
    std::function<void(TGlb&)> TakeOverPreviousData;

    QPlainTextEdit* Memo1;
    QFrame* Panel1;
    QPushButton* Button1;
    QCheckBox* cbSend;

private:
    void ReceiveLampChanged(uint32_t Rgb) override;
    void SendLampChanged(uint32_t Rgb) override;
    void TransferNameChanged(const std::string& Name) override;
    void GaugeChanged(bool Visible, int32_t Maximum, int32_t Position) override;
    void TerminalLine(const std::string& Line) override;

    void CreateDatabaseComponents();

    TLinkStatusObserver* StatusObserver_ = nullptr;
    // Owner of the database components (freed the newest first, so the
    // tables before their databases); freed before the link.
    std::unique_ptr<TComponent> Components_;
    std::unique_ptr<TDeviceLink> Link_;
    std::unique_ptr<TQtLinkDriver> Driver_;
};

// The one global object; set by the entry point (and by tests).
inline TGlb* Glb = nullptr;
