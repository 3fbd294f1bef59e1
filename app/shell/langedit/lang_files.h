// The language editor's file page: the texts of a record-definition file or
// a report script as rows of a grid, and the rows written back into the
// file's lines.
//
// A record-definition file keeps its texts in fixed columns of its A, F and
// T lines; a report script in the quoted strings of its TEXT statements.
// Only those texts are written back: comments shown beside them are not.
// Every row names the line it came from, and a save checks that line again,
// so a row that no longer fits its line changes nothing. A script string is
// written in the script language's own quoting: a quote in the text becomes
// #39 and a control character #n, so the line reads back as the text; a
// TEXT line whose string does not end with a closing quote, or that cannot
// be read, is left as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

// What kind of file the page holds (the editor's mode).
enum class TLangFileKind { None, RecordDefinitions, ReportScript };

struct TLangFileRow {
    std::string Kind;     // "A", "F" or "T"; "Text" for a script
    std::string Comment;  // shown only
    std::string Text;
    int LineNo = 0;       // 0-based line in the file
};

// The rows of a record-definition file's lines.
std::vector<TLangFileRow> RecordDefinitionRows(const std::vector<std::string>& Lines);
// The rows of a report script's TEXT lines.
std::vector<TLangFileRow> ReportScriptRows(const std::vector<std::string>& Lines);

// The rows' texts written into Lines (as they were loaded).
void ApplyRecordDefinitionRows(std::vector<std::string>& Lines,
                               const std::vector<TLangFileRow>& Rows);
void ApplyReportScriptRows(std::vector<std::string>& Lines, const std::vector<TLangFileRow>& Rows);

// A text as a script string: quoted parts, with a quote and every control
// character written as #n ('' for an empty text).
std::string ScriptStringLiteral(const std::string& Text);

// The file page: the loaded file and its rows.
class TLangFile {
public:
    // Loads Path (a file-system path) of the kind. A missing file gives
    // "File " + path + " not found !", any other fault its message; the
    // page is then empty.
    std::optional<std::string> Load(TLangFileKind Kind, const std::string& Path);
    // Writes the rows back into the file (into a new file that replaces it);
    // the message when that fails, the file then as it was.
    std::optional<std::string> Save();
    void Clear();

    TLangFileKind Kind() const { return Kind_; }
    const std::string& Path() const { return Path_; }
    const std::vector<std::string>& Lines() const { return Lines_; }
    std::vector<TLangFileRow> Rows;
    bool Modified = false;

private:
    TLangFileKind Kind_ = TLangFileKind::None;
    std::string Path_;
    std::vector<std::string> Lines_;
};
