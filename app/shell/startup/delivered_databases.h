// The two databases the program's folder must hold: the main database
// "Daten/Vostral23.vdb" and the language database "QL730Lang.vdb". A folder
// without one of them is an installation that was not finished; the user is
// told so once, in the interface language, with what to do. The texts live
// here, not in the language database: that may be the file that is missing.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kMainDatabaseFile = "Daten/Vostral23.vdb";
inline constexpr const char* kLanguageDatabaseFile = "QL730Lang.vdb";

// The delivered databases missing below AppDir, as the folder names them.
std::vector<std::string> MissingDatabases(const std::string& AppDir);
// The one message for them in LangCode (DE, EN, IT, SP; any other English),
// CP1252.
std::string MissingDatabasesText(const std::vector<std::string>& Missing,
                                 const std::string& LangCode);
