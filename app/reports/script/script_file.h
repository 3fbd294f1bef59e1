// Report script files: where they are, reading them whole and saving the
// editor's text.
//
// A script lives in the program folder's "report/<language>/" under the name
// the measurement type's record definition gives, extension included. It is
// CP1252 text, one statement a line. Files are edited by hand, so a read is
// capped before any work: a file larger than kScriptMaxFileBytes or with more
// than kScriptMaxLines lines is refused whole with one message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kScriptMaxFileBytes = 1u << 20;
inline constexpr size_t kScriptMaxLines = 10000;

// The lines of Text, split at CR LF, CR or LF; a line end at the very end
// starts no further line, so an empty text has none. Stops after Limit + 1
// lines: more than Limit means the text has too many.
std::vector<std::string> SplitAtLineEnds(std::string_view Text, size_t Limit);

// The script's path (a file-system path): the program folder + "report/" +
// Lang + "/" + Name, each folder found regardless of letter case. Name is
// CP1252.
std::string ScriptFilePath(std::string_view Lang, std::string_view Name);

// Name is a plain file name: not empty, no folder part. A name from a record
// definition that reaches out of the language's folder is refused, since the
// editor writes the script back to where it came from.
bool IsPlainScriptName(std::string_view Name);

// "Script name ... is not a file name of the report folder"
std::string InvalidScriptNameMessage(std::string_view Name);

// The message for a script that is not there: "File " + path + " does not
// exist" (the path shown in CP1252).
std::string MissingScriptMessage(const std::string& Path);

// Reads the file's text (CP1252 bytes as they are). Empty on success, else
// the message for the error box; Text is set only on success.
std::optional<std::string> ReadScriptText(const std::string& Path, std::string& Text);
// The text's lines, split at CR LF, CR or LF; a line end at the very end
// starts no further line. Refused when there are more than kScriptMaxLines.
std::optional<std::string> SplitScriptLines(const std::string& Text,
                                            std::vector<std::string>& Lines);
// Reads and splits.
std::optional<std::string> ReadScriptLines(const std::string& Path,
                                           std::vector<std::string>& Lines);

// Writes Text (CP1252, lines ended by CR LF) in place of the file: into a
// new file beside it that then replaces it, so a failed save leaves the old
// script whole. Empty on success, else the message.
std::optional<std::string> WriteScriptText(const std::string& Path, const std::string& Text);

// The editor's text with every line end as CR LF.
std::string WithCrLf(const std::string& Text);
