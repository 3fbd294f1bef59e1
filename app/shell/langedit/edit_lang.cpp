// The language editor's logic: tree, window page, collecting, files, mail.
#include "app/shell/langedit/edit_lang.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/base/text/text_helpers.h"
#include "app/lang/lang_database.h"
#include "app/lang/lang_store.h"
#include "app/lang/window_texts.h"
#include "app/reports/script/script_file.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/codepage/codepage.h"
#include "platform/dataset/field.h"
#include "platform/paths/paths.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/qt_text.h"

namespace {

// Keeps the language database's texts in step with the windows and finds the language files beside
// it. One table cursor, Table_, serves the tree, the window page and the collecting. Its range
// normally covers the window in WindowId_, so a method that needs all records cancels the range
// and sets it again afterwards. Lookups that must not move the page use a table of their own.
// Connect comes first wherever the table is used, since SendFiles closes the database for a while
// and reopens it.
constexpr const char* kCaptionKey = "\\CAPTION";

// A table on the language database's Component table by its key.
std::unique_ptr<TVDBTable> NewTextTable(const char* Name) {
    auto Table = std::make_unique<TVDBTable>();
    Table->SetName(Name);
    Table->SetDatabaseName(kLangDatabaseName);
    Table->SetSessionName("Default");
    Table->SetTableName(kLangTableName);
    // The key order used by FindKey and SetRange: window first, then ID. A range given by the
    // window alone therefore covers all its records.
    Table->SetIndexFieldNames(kLangIndexFields);
    return Table;
}

std::string Field(TVDBTable& Table, const char* Name) {
    return Table.FieldByName(Name)->AsString();
}

// EN when it holds more than blanks, else DE.
std::string CaptionText(TVDBTable& Table) {
    const std::string En = Field(Table, "EN");
    return IsNotBlank(En) ? En : Field(Table, "DE");
}

// Set and not hidden on purpose: what a component's own Visible says,
// whether or not its window is shown now.
bool Shown(const QWidget& Widget) {
    // A child of a window not yet shown carries Hidden without ExplicitShowHide and so counts as
    // shown. isVisible() would report false for it and its text would be lost from the collecting.
    return !(Widget.testAttribute(Qt::WA_WState_Hidden) &&
             Widget.testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// Whether a text of a live window is collected, and as one line or as is.
// Menu items and labels count only when shown and keep their line breaks;
// buttons, check boxes and group boxes only when shown; grids, tab pages,
// filters and dialogs always.
bool Collected(const TWindowText& Text, bool& Flatten) {
    // One line is the default; the branches for actions, menus and labels switch it off before
    // they return.
    Flatten = true;
    QObject* Component = Text.Component;
    if (auto* Action = qobject_cast<QAction*>(Component)) {
        Flatten = false;
        return Action->isVisible();
    }
    if (auto* Menu = qobject_cast<QMenu*>(Component)) {
        Flatten = false;
        return Menu->menuAction()->isVisible();
    }
    if (auto* Label = qobject_cast<QLabel*>(Component)) {
        Flatten = false;
        return Shown(*Label);
    }
    if (auto* Button = qobject_cast<QAbstractButton*>(Component)) {
        // A navigator's buttons carry symbols, not captions: of them only
        // the hint is a text of the window.
        if (dynamic_cast<TDBNavigator*>(Button->parentWidget()) != nullptr &&
            Text.Key.endsWith(QLatin1String(kCaptionSuffix)))
            return false;
        return Shown(*Button);
    }
    if (qobject_cast<QGroupBox*>(Component)) {
        return Shown(*static_cast<QWidget*>(Component));
    }
    // Reached by components of other classes, and by a null Component too, since qobject_cast of
    // null gives null.
    return true;
}

// The text as the language database stores it (CP1252); nothing when a
// character has no place in that code page: a replacement character would
// stand in the database for good, in every window that shows the text.
std::optional<std::string> StorableText(const QString& Text) {
    std::string Result;
    Result.reserve(static_cast<size_t>(Text.size()));
    // toUcs4 joins surrogate pairs, so each character is tested once as a whole. For example \"5
    // €\" becomes the three bytes 35 20 80 in hex, while a text with a Cyrillic letter gives
    // nothing at all.
    for (char32_t C : Text.toUcs4()) {
        const std::optional<unsigned char> Byte = UnicodeToCp1252(C);
        if (!Byte) return std::nullopt;
        Result += static_cast<char>(*Byte);
    }
    return Result;
}

}  // namespace

// Replaces byte for byte, so the length stays the same: a CR LF pair becomes two blanks, not one.
std::string FlattenText(const std::string& Text) {
    std::string Result = Text;
    std::replace(Result.begin(), Result.end(), '\r', ' ');
    std::replace(Result.begin(), Result.end(), '\n', ' ');
    return Result;
}

std::vector<std::string> FilesWithExtension(const std::string& Folder,
                                            const std::string& Extension) {
    std::vector<std::string> Names;
    std::error_code Error;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error)) {
        if (!Entry.is_regular_file(Error)) continue;
        const std::string Name = Entry.path().filename().string();
        // A file named just \".rdf\" has no name before its extension and is left out; the check
        // also keeps the subtraction below from wrapping round.
        if (Name.size() <= Extension.size()) continue;
        std::string Tail = Name.substr(Name.size() - Extension.size());
        std::transform(Tail.begin(), Tail.end(), Tail.begin(),
                       [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
        // Only the file's tail is lowered, so Extension must be passed in lower case: \"LIST.RDF\"
        // matches \".rdf\", but nothing would match \".RDF\".
        if (Tail == Extension) Names.push_back(Name);
    }
    // Directory order is unspecified; sorting gives the tree and the mail a stable order.
    std::sort(Names.begin(), Names.end());
    return Names;
}

TEditLang::TEditLang(TVDBDatabase& Database, TEditLangEnvironment Environment)
    : Database_(Database), Environment_(std::move(Environment)) {
    Table_ = NewTextTable("TableItem");
}

TEditLang::~TEditLang() {
    Table_.reset();
}

// The code serves both as a folder name and, in PutText, as the name of the column written, so it
// must match a language column of the table.
std::string TEditLang::LangCode() const {
    return Environment_.LangCode ? Environment_.LangCode() : std::string("DE");
}

std::string TEditLang::DefaultLangDir() const {
    return ResolvePath(JoinPath(Environment_.AppDir, "Default", LangCode())) + "/";
}

std::string TEditLang::ReportLangDir() const {
    return ResolvePath(JoinPath(Environment_.AppDir, "report", LangCode())) + "/";
}

// May be called repeatedly: an open table is left alone, with its position and range.
void TEditLang::Connect() {
    if (!Database_.GetConnected()) Database_.Open();
    if (!Table_->Active()) Table_->Open();
}

TEditLangTree TEditLang::FillTree() {
    Connect();
    TEditLangTree Tree;
    // The window page's range would hide the other windows' captions from the walk.
    Table_->CancelRange();
    for (Table_->First(); !Table_->Eof(); Table_->Next()) {
        const std::string Window = Field(*Table_, "windowID");
        // Exact: a caption record spelt in another case gives no item.
        if (Field(*Table_, "ID") != Window + kCaptionKey) continue;
        Tree.Windows.push_back({CaptionText(*Table_), Window, kTreeWindow});
    }
    const auto AddFiles = [](const std::string& Folder, const char* Extension, char Kind,
                             std::vector<TEditLangTreeItem>& Items) {
        for (const std::string& Name : FilesWithExtension(Folder, Extension)) {
            std::vector<std::string> Lines;
            std::string Caption;
            // ReadScriptLines returns something false on success. A file that cannot be read, or
            // whose first line has two characters or fewer, still gets its item, with an empty
            // caption.
            if (!ReadScriptLines(Folder + Name, Lines) && !Lines.empty() && Lines[0].size() > 2) {
                // Skips the first two characters and takes at most 50: of a 60-character line,
                // characters 3 to 52 remain before trimming.
                Caption = TrimRightBlanks(Lines[0].substr(2, 50));
            }
            // File names are UTF-8 on disk and CP1252 in the tree; OpenFile converts them back.
            Items.push_back({Caption, Utf8ToCp1252(Name), Kind});
        }
    };
    AddFiles(DefaultLangDir(), ".rdf", kTreeRecordDefinitions, Tree.RecordDefinitions);
    AddFiles(ReportLangDir(), ".psc", kTreeScript, Tree.Scripts);
    // The table shows the window page's records again.
    if (!WindowId_.empty()) Table_->SetRange({TVariant(WindowId_)}, {TVariant(WindowId_)});
    return Tree;
}

void TEditLang::ShowWindow(const std::string& WindowId) {
    Connect();
    // Kept so that FillTree, CollectWindowTexts and SendFiles can set the page's range again.
    WindowId_ = WindowId;
    Table_->CancelRange();
    Table_->SetRange({TVariant(WindowId)}, {TVariant(WindowId)});
}

std::string TEditLang::WindowHeading() {
    Connect();
    // A separate cursor leaves the page's current record where it is. Without a caption record the
    // heading stays \"-\".
    std::unique_ptr<TVDBTable> Lookup = NewTextTable("TableLookup");
    Lookup->Open();
    std::string Heading = "-";
    if (Lookup->FindKey({TVariant(WindowId_), TVariant(WindowId_ + kCaptionKey)})) {
        Heading += CaptionText(*Lookup);
    }
    return Heading;
}

std::optional<std::string> TEditLang::NewRecord(const std::string& TargetWindow,
                                                const std::string& Id) {
    const std::string Key = UpperTransliterate(Id);
    // A blank entry is no error: nothing is stored and nothing is reported.
    if (TrimBlanks(Key).empty()) return std::nullopt;
    if (Key.size() > kLangTextSize || TargetWindow.size() > kLangWindowIdSize ||
        TargetWindow.empty()) {
        return "Entry " + Key + " cannot be stored";
    }
    Connect();
    std::unique_ptr<TVDBTable> Work = NewTextTable("TableWork");
    Work->Open();
    // Checked with the converted key, the same form that is stored, in a table without a range, so
    // TargetWindow need not be the window on the page.
    if (Work->FindKey({TVariant(TargetWindow), TVariant(Key)})) return "Entry " + Key + " exists";
    Work->Append();
    Work->FieldByName("windowID")->SetAsString(TargetWindow);
    Work->FieldByName("ID")->SetAsString(Key);
    Work->Post();
    Work->Close();
    // The record was posted through another cursor; the refresh lets the page's table pick it up.
    Table_->Refresh();
    return std::nullopt;
}

void TEditLang::ClearShownWindow() {
    Connect();
    // Without a window there may be no range on the table, and the loop below would delete the
    // records of all windows.
    if (WindowId_.empty()) return;
    Table_->First();
    while (!Table_->Eof()) Table_->Delete();
}

void TEditLang::DeleteCurrent() {
    Connect();
    if (!Table_->IsEmpty()) Table_->Delete();
}

void TEditLang::PutText(const std::string& Window, const std::string& Key,
                        const std::string& Text) {
    // A key longer than the field could never be found again.
    if (Key.empty() || Key.size() > kLangTextSize) return;
    TVDBTable& Work = *Table_;
    // Searches the whole table only while no range is set, which CollectWindowTexts sees to. A
    // record found here keeps its texts in the other languages.
    if (Work.FindKey({TVariant(Window), TVariant(Key)})) {
        Work.Edit();
    } else {
        Work.Append();
        Work.FieldByName("windowID")->SetAsString(Window);
        Work.FieldByName("ID")->SetAsString(Key);
    }
    // CP1252 has one byte per character, so cutting at the field size never splits one.
    Work.FieldByName(LangCode())->SetAsString(Text.substr(0, kLangTextSize));
    Work.Post();
}

void TEditLang::CollectWindowTexts(QWidget& Window) {
    Connect();
    const std::string Name = QStringToCp1252(Window.objectName());
    // A window without a name, or with one too long for the field, has no key to store under and
    // is passed over.
    if (Name.empty() || Name.size() > kLangWindowIdSize) return;
    // One cursor without a range writes every key; the page shows the
    // window's records again afterwards.
    Table_->CancelRange();
    try {
        if (const auto Caption = StorableText(Window.windowTitle()))
            PutText(Name, Name + kCaptionKey, FlattenText(*Caption));
        for (const TWindowText& Text : WindowTexts(Window)) {
            bool Flatten = true;
            if (!Collected(Text, Flatten)) continue;
            const std::optional<std::string> Value = StorableText(Text.Text);
            const std::optional<std::string> Key = StorableText(Text.Key);
            // A text or key that CP1252 cannot hold is skipped, and a record already stored for it
            // stays as it was.
            if (!Value || !Key) continue;
            PutText(Name, *Key, Flatten ? FlattenText(*Value) : *Value);
        }
    } catch (...) {
        // A half-made edit or insert is dropped before the range is set again. Records posted
        // before the fault are not taken back here.
        if (Table_->State() == dsEdit || Table_->State() == dsInsert) Table_->Cancel();
        if (!WindowId_.empty()) Table_->SetRange({TVariant(WindowId_)}, {TVariant(WindowId_)});
        throw;
    }
    if (!WindowId_.empty()) Table_->SetRange({TVariant(WindowId_)}, {TVariant(WindowId_)});
}

std::optional<std::string> TEditLang::OpenFile(char Kind, const std::string& FileName) {
    const bool Rdf = Kind == kTreeRecordDefinitions;
    const std::string Folder = Rdf ? DefaultLangDir() : ReportLangDir();
    const std::string Name = Cp1252ToUtf8(FileName);
    // A refused name is reported as not found before any file is opened.
    if (!IsPlainScriptName(FileName)) return "File " + FileName + " not found !";
    return File.Load(Rdf ? TLangFileKind::RecordDefinitions : TLangFileKind::ReportScript,
                     ResolvePath(Folder + Name));
}

std::vector<std::string> TEditLang::LanguageFiles() const {
    std::vector<std::string> Files = {Environment_.LangDatabaseFile};
    for (const auto& [Folder, Extension] :
         {std::pair{DefaultLangDir(), ".rdf"}, std::pair{ReportLangDir(), ".psc"}}) {
        for (const std::string& Name : FilesWithExtension(Folder, Extension)) {
            // Names stay as they are on disk here, without the tree's CP1252 conversion, because
            // they are used as paths.
            Files.push_back(Folder + Name);
        }
    }
    return Files;
}

int32_t TEditLang::SendFiles() {
    TMailMessage Message;
    Message.subject = "Vostral language files " + LangCode();
    Message.body = Message.subject;
    Message.attachments = LanguageFiles();
    Message.recipient_address = kLanguageFilesRecipient;
    // The file is attached whole only when no one holds it open.
    if (Table_->Active()) Table_->Close();
    // Closed after its table; LanguageFiles has already built the list of paths, which does not
    // need the database open.
    Database_.Close();
    int32_t Result = MailResult::Failure;
    std::exception_ptr Failure;
    try {
        // Without a mail function the result is Failure, and the database is still reopened below.
        Result = Environment_.SendMail ? Environment_.SendMail(Message) : MailResult::Failure;
    } catch (...) {
        // Held back until the table is open with its range again; otherwise a failed sending would
        // leave the editor on a closed database.
        Failure = std::current_exception();
    }
    Connect();
    if (!WindowId_.empty()) Table_->SetRange({TVariant(WindowId_)}, {TVariant(WindowId_)});
    if (Failure) std::rethrow_exception(Failure);
    return Result;
}
