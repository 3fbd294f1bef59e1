// File paths: joining, case-insensitive lookup on disk, and the program folder.
//
// The program names its files the way a case-insensitive file system lets it
// ("Default\DE\x.rdf" for a file that sits on disk as "default/de/X.RDF").
// Every file open goes through ResolvePath, which finds each component of a
// path on disk regardless of letter case.
//
// Paths here are in the file system's own encoding (UTF-8). A CP1252 name
// from the program's data goes through Cp1252ToUtf8 before it is joined.
// A backslash is taken as a separator: the program never puts one in a name.
#pragma once

#include <string>
#include <string_view>

// Joins two parts with exactly one '/' between them; backslashes in either
// part become '/'. An empty part leaves the other unchanged.
std::string JoinPath(std::string_view Head, std::string_view Tail);

template <typename... Rest>
std::string JoinPath(std::string_view Head, std::string_view Tail, Rest... rest) {
    return JoinPath(JoinPath(Head, Tail), rest...);
}

// The path with each existing component spelled as it is on disk. Where a
// component has no exact match, the folder is searched without regard to
// letter case (ASCII and the letters of CP1252, so "Ä" matches "ä"); an exact
// match always wins. From the first component that does not exist in any
// spelling onwards, the path is kept as given, so a file about to be created
// lands in the resolved folder. Matches are cached and re-checked on use.
std::string ResolvePath(std::string_view Path);

// Forgets every cached match (a test that renames folders calls it; normal use
// never needs to, because a stale match is detected and looked up again).
void ClearPathCache();

// The program directory with a trailing '/': the folder of the running
// executable, unless SetAppDir has replaced it.
std::string AppDir();
// Makes `dir` the program directory (tests point it at a temporary folder);
// an empty text restores the executable's folder.
void SetAppDir(std::string_view Dir);

// A path below the program directory, resolved on disk.
std::string AppPath(std::string_view Relative);

// The program's folders, resolved, each with a trailing '/'. `lang` is one of
// DE, EN, IT, SP.
std::string AppDataDir();                              // Daten/
std::string AppDefaultDir();                           // default/
std::string AppDefaultLangDir(std::string_view Lang);  // Default/<lang>/
std::string AppReportDir(std::string_view Lang);       // report/<lang>/
std::string AppHelpDir(std::string_view Lang);         // Help/<lang>/
