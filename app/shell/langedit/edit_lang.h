// The language editor's logic, without widgets: the tree of what can be
// edited, the window page over the language table, collecting a live
// window's texts, the file page and the mail of the language files.
// TFormEditLang (form_edit_lang.h) is the thin window over it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/langedit/lang_files.h"
#include "platform/mail/mail_command.h"

class QWidget;
class TVDBDatabase;
class TVDBTable;

// The kinds of the tree's items.
inline constexpr char kTreeWindow = 'W';
inline constexpr char kTreeRecordDefinitions = 'R';
inline constexpr char kTreeScript = 'P';

struct TEditLangTreeItem {
    std::string Caption;  // CP1252
    std::string Ident;    // window name or file name
    char Kind = kTreeWindow;
};

struct TEditLangTree {
    std::vector<TEditLangTreeItem> Windows;
    std::vector<TEditLangTreeItem> RecordDefinitions;
    std::vector<TEditLangTreeItem> Scripts;
};

// Where the mail of the language files goes.
inline constexpr const char* kLanguageFilesRecipient = "sprachen@vostral.example";

struct TEditLangEnvironment {
    // The current language code (DE, EN, IT, SP).
    std::function<std::string()> LangCode;
    // The program folder (file-system path, trailing '/').
    std::string AppDir;
    // The language database file, attached to the mail.
    std::string LangDatabaseFile;
    // Sends the mail; the program's sender shows its own errors.
    std::function<int32_t(const TMailMessage&)> SendMail;
};

class TEditLang {
public:
    // Database: the component of the language database (alias
    // kLangDatabaseName), shared with the program's text lookup.
    TEditLang(TVDBDatabase& Database, TEditLangEnvironment Environment);
    ~TEditLang();
    TEditLang(const TEditLang&) = delete;
    TEditLang& operator=(const TEditLang&) = delete;

    // Connects the database and opens the text table (a no-op when open).
    void Connect();
    TVDBTable& Table() { return *Table_; }

    // The tree, read with no range on the table.
    TEditLangTree FillTree();

    // The window page: the table restricted to the window's records, and
    // its heading ("-" and then its caption text when it has one).
    void ShowWindow(const std::string& WindowId);
    const std::string& WindowId() const { return WindowId_; }
    std::string WindowHeading();
    // "New Record": the ID upper-cased, for the target window. The message
    // for the error box when the window has it already (in any case).
    std::optional<std::string> NewRecord(const std::string& TargetWindow, const std::string& Id);
    // "Clear": every record of the shown window.
    void ClearShownWindow();
    // "Löschen": the current record.
    void DeleteCurrent();
    // "Get from window": the live texts of Window into the current
    // language's column, caption first.
    void CollectWindowTexts(QWidget& Window);

    // The file page: the file of the tree item of kind R or P.
    std::optional<std::string> OpenFile(char Kind, const std::string& FileName);
    TLangFile File;

    // The full paths of the language database, the current language's
    // record definitions and scripts.
    std::vector<std::string> LanguageFiles() const;
    // Mails them, with the database disconnected meanwhile and connected
    // again afterwards, also after an error. The mail's result.
    int32_t SendFiles();

private:
    void PutText(const std::string& Window, const std::string& Key, const std::string& Text);
    std::string DefaultLangDir() const;
    std::string ReportLangDir() const;
    std::string LangCode() const;

    TVDBDatabase& Database_;
    TEditLangEnvironment Environment_;
    std::unique_ptr<TVDBTable> Table_;
    std::string WindowId_;
};

// CR and LF as blanks: the texts of buttons, titles and captions are one line.
std::string FlattenText(const std::string& Text);
// The files of Folder whose names end with Extension (any case), sorted.
std::vector<std::string> FilesWithExtension(const std::string& Folder, const std::string& Extension);
