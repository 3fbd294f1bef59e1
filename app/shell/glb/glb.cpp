// The global object: creation, start-up configuration, the link's surroundings.
#include "app/shell/glb/glb.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/base/dialogs/divdialogs.h"
#include "app/instrument/link/qt_link_driver.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/codepage/codepage.h"
#include "platform/ini/ini_file.h"
#include "platform/paths/paths.h"
#include "platform/ui/qt_text.h"

namespace {

constexpr const char* kIniName = "Vostral.ini";
constexpr const char* kSection = "Main";
constexpr const char* kMainDatabase = "Vostral23.vdb";

// Paths on disk are UTF-8; the program keeps CP1252.
std::string ProgramPath(const std::string& utf8) {
    return Utf8ToCp1252(utf8);
}

// A database component of Glb, shared with other processes: the program
// may run twice, and the takeover opens a second file beside the first.
TVDBDatabase* NewDatabase(TComponent* owner, const char* name, const char* databaseName,
                          bool handleShared) {
    auto* database = new TVDBDatabase(owner);
    database->SetName(name);
    database->SetDatabaseName(databaseName);
    database->MultiUser = true;
    database->HandleShared = handleShared;
    database->Exclusive = false;
    database->MaxConnections = 500;
    database->SetSessionName("Default");
    return database;
}

TVDBTable* NewTable(TComponent* owner, const char* name, const char* databaseName, bool exclusive) {
    auto* table = new TVDBTable(owner);
    table->SetName(name);
    table->SetDatabaseName(databaseName);
    table->SetExclusive(exclusive);
    table->ReadOnly = false;
    table->SetInMemory(false);
    return table;
}

}  // namespace

TGlb::TGlb(TDeviceLinkEnvironment LinkEnvironment, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Glb"));
    setWindowTitle(QStringLiteral("Glb"));
    resize(498, 364);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setStyleSheet(QStringLiteral("background: white;"));
    QFont courier(QStringLiteral("Courier New"));
    courier.setPointSize(8);
    courier.setStyleHint(QFont::Monospace);
    Memo1->setFont(courier);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    Button1 = new QPushButton(QStringLiteral("Clear"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    cbSend = new QCheckBox(QStringLiteral("Nur Sendedaten"), Panel1);
    cbSend->setObjectName(QStringLiteral("cbSend"));
    cbSend->setChecked(true);
    auto* strip = new QHBoxLayout(Panel1);
    strip->addWidget(Button1);
    strip->addWidget(cbSend);
    strip->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    layout->addWidget(Panel1);
    connect(Button1, &QPushButton::clicked, this, &TGlb::Button1Click);

    if (!LinkEnvironment.PumpEvents) LinkEnvironment.PumpEvents = &TQtLinkDriver::PumpEvents;
    if (!LinkEnvironment.ShowMessage) {
        LinkEnvironment.ShowMessage = [](ELinkMessageKind kind, const std::string& text) {
            if (kind == ELinkMessageKind::Error) {
                ShowErrorBox(text);
            } else {
                ShowInfoBox(text);
            }
        };
    }
    LinkEnvironment.Observer = this;
    Link_ = std::make_unique<TDeviceLink>(std::move(LinkEnvironment));
    Driver_ = std::make_unique<TQtLinkDriver>(*Link_);

    AppDir = ProgramPath(::AppDir());
    UserLevel = 0;
    CreateDatabaseComponents();
}

void TGlb::CreateDatabaseComponents() {
    Components_ = std::make_unique<TComponent>();
    Components_->SetName("Glb");
    vdbText = NewDatabase(Components_.get(), "vdbText", "vdbtext", false);
    VdbVostral = NewDatabase(Components_.get(), "VdbVostral", "QLVDB", true);
    VdbVostralAlt = NewDatabase(Components_.get(), "VdbVostralAlt", "QLVDBAlt", true);
    VdbTableAlt = NewTable(Components_.get(), "VdbTableAlt", "QLVDBAlt", false);
    VdbTable = NewTable(Components_.get(), "VdbTable", "QLVDB", true);
}

TGlb::~TGlb() {
    // The link closes its port as it goes; nothing may report to a status
    // bar that may already be gone.
    StatusObserver_ = nullptr;
    Components_.reset();
    Driver_.reset();
    Link_.reset();
    if (Glb == this) Glb = nullptr;
}

void TGlb::LoadSettings() {
    if (!vdbText->GetDatabaseFileName().empty()) ShowErrorBox("VDBText Filename bei Create");
    // Below level 2 no key is read, so the file is not even opened.
    if (UserLevel >= 2) {
        const TIniFile ini(AppPath(kIniName));
        const std::string defaultDir = ProgramPath(AppDefaultDir());
        HexFileRamPath = ini.ReadString(kSection, "HexFile_RAM", defaultDir + "ldr512.s24");
        HexFilePath = ini.ReadString(kSection, "HexFile", defaultDir + "QL730.s24");
        if (UserLevel >= 4) {
            HeaderFilePath = ini.ReadString(kSection, "Hfile", defaultDir + "QL730text.h");
        }
        TextDbFilePath = ini.ReadString(kSection, "TextdbFile", defaultDir + "QL730text.vdb");
        vdbText->SetDatabaseFileName(Cp1252ToUtf8(TextDbFilePath));
    }
    if (VdbVostral->GetConnected()) ShowErrorBox("VdbVostral Connected");
    // The main database is always the one in the data folder; it opens on
    // first use by a table, never here. The folder is made now, since the
    // table-file dialogs propose it too.
    const std::string dataDir = AppDataDir();
    std::error_code error;
    std::filesystem::create_directories(dataDir, error);
    if (error) {
        ShowErrorBox("Der Datenordner " + ProgramPath(dataDir) + " kann nicht angelegt werden");
    }
    VdbVostral->SetDatabaseFileName(dataDir + kMainDatabase);
    if (TakeOverPreviousData) TakeOverPreviousData(*this);
}

void TGlb::SaveSettings() {
    TIniFile ini(AppPath(kIniName));
    ini.WriteString(kSection, "HexFile_RAM", HexFileRamPath);
    ini.WriteString(kSection, "HexFile", HexFilePath);
    if (UserLevel >= 3) ini.WriteString(kSection, "HFile", HeaderFilePath);
    if (UserLevel >= 1) ini.WriteString(kSection, "TextDbFile", TextDbFilePath);
    // The user has just confirmed these paths; losing them silently would
    // leave the next start on the old ones without a word.
    if (!ini.UpdateFile()) ShowErrorBox(std::string(kIniName) + " kann nicht geschrieben werden");
}

void TGlb::Button1Click() {
    Memo1->clear();
}

void TGlb::ReceiveLampChanged(uint32_t rgb) {
    if (StatusObserver_) StatusObserver_->ReceiveLampChanged(rgb);
}

void TGlb::SendLampChanged(uint32_t rgb) {
    if (StatusObserver_) StatusObserver_->SendLampChanged(rgb);
}

void TGlb::TransferNameChanged(const std::string& name) {
    if (StatusObserver_) StatusObserver_->TransferNameChanged(name);
}

void TGlb::GaugeChanged(bool visible, int32_t maximum, int32_t position) {
    if (StatusObserver_) StatusObserver_->GaugeChanged(visible, maximum, position);
}

void TGlb::TerminalLine(const std::string& line) {
    if (isVisible()) Memo1->appendPlainText(Cp1252ToQString(line));
}
