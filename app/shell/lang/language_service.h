// The language texts as the windows of the shell reach them.
//
// The texts come from the store that InstallLanguageDatabase opens (or,
// for tests and tools, InstallLanguageTexts loads); until one is
// loaded, windows keep their German design texts and message keys find
// nothing. The language editor lives in the records and language part of the
// program, which installs its entry here; until it does, the editor does not
// open.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;
class TLangDatabase;

struct TLanguageService {
    // Opens the language editor, on a window's texts when one is given.
    std::function<void(QWidget* Window)> EditWindowTexts;
};

TLanguageService& LanguageService();

// Loads the language texts from their text source (a file-system path) and
// makes them the program's, in the language of Glb->LangCode. On a fault
// returns its error and leaves the texts as they were.
std::optional<std::string> InstallLanguageTexts(const std::string& Path);
// The same from the language database QL730Lang.vdb (a file-system path),
// which stays open until UninstallLanguageTexts; on a fault returns the
// database's error and leaves the texts as they were.
std::optional<std::string> InstallLanguageDatabase(const std::string& Path);
// The language database the texts come from; null when they come from the
// text source or none are installed.
TLangDatabase* InstalledLanguageDatabase();
// Lets go of the texts (and the language database) before the program ends.
void UninstallLanguageTexts();

// Sets the texts of a window's components in the current language.
void ApplyLanguage(QWidget* Window);
// Applies the current language to every window there is: the top-level
// windows, shown or not, and the work windows in their frames.
void ApplyLanguageToAllWindows();
// One program text by window and key in the current language ("" = none).
std::string GetLangText(const QWidget* Window, const std::string& Key);
void EditWindowTexts(QWidget* Window);
bool CanEditWindowTexts();
