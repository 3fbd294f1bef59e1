// The global object: creation, start-up configuration, the link's surroundings.
#include "app/shell/global/glb.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/base/dialogs/message_dialogs.h"
#include "app/instrument/link/qt_link_driver.h"
#include "app/lang/lang_texts.h"
#include "app/shell/lang/shell_messages.h"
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
std::string ProgramPath(const std::string& Utf8) {
    return Utf8ToCp1252(Utf8);
}

// A database component of Glb, shared with other processes: the program
// may run twice, and the takeover opens a second file beside the first.
TVDBDatabase* NewDatabase(TComponent* Owner, const char* Name, const char* DatabaseName,
                          bool handleShared) {
    auto* Database = new TVDBDatabase(Owner);
    Database->SetName(Name);
    Database->SetDatabaseName(DatabaseName);
    Database->MultiUser = true;
    Database->HandleShared = handleShared;
    Database->Exclusive = false;
    Database->MaxConnections = 500;
    Database->SetSessionName("Default");
    return Database;
}

TVDBTable* NewTable(TComponent* Owner, const char* Name, const char* DatabaseName, bool exclusive) {
    auto* Table = new TVDBTable(Owner);
    Table->SetName(Name);
    Table->SetDatabaseName(DatabaseName);
    Table->SetExclusive(exclusive);
    Table->ReadOnly = false;
    Table->SetInMemory(false);
    return Table;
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
    QFont Courier(QStringLiteral("Courier New"));
    Courier.setPointSize(8);
    Courier.setStyleHint(QFont::Monospace);
    Memo1->setFont(Courier);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    Button1 = new QPushButton(QStringLiteral("Clear"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    cbSend = new QCheckBox(QStringLiteral("Nur Sendedaten"), Panel1);
    cbSend->setObjectName(QStringLiteral("cbSend"));
    cbSend->setChecked(true);
    auto* Strip = new QHBoxLayout(Panel1);
    Strip->addWidget(Button1);
    Strip->addWidget(cbSend);
    Strip->addStretch();
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Memo1);
    Layout->addWidget(Panel1);
    connect(Button1, &QPushButton::clicked, this, &TGlb::Button1Click);

    if (!LinkEnvironment.PumpEvents) LinkEnvironment.PumpEvents = &TQtLinkDriver::PumpEvents;
    if (!LinkEnvironment.ShowMessage) {
        LinkEnvironment.ShowMessage = [](ELinkMessageKind Kind, const std::string& Text) {
            if (Kind == ELinkMessageKind::Error) {
                ShowErrorBox(Text);
            } else {
                ShowInfoBox(Text);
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
        const TIniFile Ini(AppPath(kIniName));
        const std::string DefaultDir = ProgramPath(AppDefaultDir());
        HexFileRamPath = Ini.ReadString(kSection, "HexFile_RAM", DefaultDir + "ldr512.s24");
        HexFilePath = Ini.ReadString(kSection, "HexFile", DefaultDir + "QL730.s24");
        if (UserLevel >= 4) {
            HeaderFilePath = Ini.ReadString(kSection, "Hfile", DefaultDir + "QL730text.h");
        }
        TextDbFilePath = Ini.ReadString(kSection, "TextdbFile", DefaultDir + "QL730text.vdb");
        vdbText->SetDatabaseFileName(Cp1252ToUtf8(TextDbFilePath));
    }
    if (VdbVostral->GetConnected()) ShowErrorBox("VdbVostral Connected");
    // The main database is always the one in the data folder; it opens on
    // first use by a table, never here. The folder is made now, since the
    // table-file dialogs propose it too.
    const std::string DataDir = AppDataDir();
    std::error_code error;
    std::filesystem::create_directories(DataDir, error);
    if (error) {
        ShowErrorBox(LangMessage(kDataFolderNotMadeMessage, {ProgramPath(DataDir)}));
    }
    VdbVostral->SetDatabaseFileName(DataDir + kMainDatabase);
    if (TakeOverPreviousData) TakeOverPreviousData(*this);
}

void TGlb::SaveSettings() {
    TIniFile Ini(AppPath(kIniName));
    Ini.WriteString(kSection, "HexFile_RAM", HexFileRamPath);
    Ini.WriteString(kSection, "HexFile", HexFilePath);
    if (UserLevel >= 3) Ini.WriteString(kSection, "HFile", HeaderFilePath);
    if (UserLevel >= 1) Ini.WriteString(kSection, "TextDbFile", TextDbFilePath);
    // The user has just confirmed these paths; losing them silently would
    // leave the next start on the old ones without a word.
    if (!Ini.UpdateFile()) ShowErrorBox(LangMessage(kSettingsNotWrittenMessage, {kIniName}));
}

void TGlb::Button1Click() {
    Memo1->clear();
}

void TGlb::ReceiveLampChanged(uint32_t Rgb) {
    if (StatusObserver_) StatusObserver_->ReceiveLampChanged(Rgb);
}

void TGlb::SendLampChanged(uint32_t Rgb) {
    if (StatusObserver_) StatusObserver_->SendLampChanged(Rgb);
}

void TGlb::TransferNameChanged(const std::string& Name) {
    if (StatusObserver_) StatusObserver_->TransferNameChanged(Name);
}

void TGlb::GaugeChanged(bool Visible, int32_t Maximum, int32_t Position) {
    if (StatusObserver_) StatusObserver_->GaugeChanged(Visible, Maximum, Position);
}

void TGlb::TerminalLine(const std::string& Line) {
    if (isVisible()) Memo1->appendPlainText(Cp1252ToQString(Line));
}
