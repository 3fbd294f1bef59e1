// The language texts as the windows of the shell reach them.
//
// The language database and its editor live in the records and language
// part of the program, which installs its two operations here. Until it
// does, windows keep their German design texts and the editor does not open.
#pragma once

#include <functional>

class QWidget;

struct TLanguageService {
    // Sets the texts of a window's components in the current language.
    std::function<void(QWidget* Window)> ApplyLanguage;
    // Opens the language editor, on a window's texts when one is given.
    std::function<void(QWidget* Window)> EditWindowTexts;
};

TLanguageService& LanguageService();

// Convenience calls that do nothing while no service is installed.
void ApplyLanguage(QWidget* Window);
void EditWindowTexts(QWidget* Window);
bool CanEditWindowTexts();
