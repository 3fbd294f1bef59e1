// The installed language service.
#include "app/shell/glb/language_service.h"

TLanguageService& LanguageService() {
    static TLanguageService service;
    return service;
}

void ApplyLanguage(QWidget* Window) {
    if (LanguageService().ApplyLanguage) LanguageService().ApplyLanguage(Window);
}

void EditWindowTexts(QWidget* Window) {
    if (LanguageService().EditWindowTexts) LanguageService().EditWindowTexts(Window);
}

bool CanEditWindowTexts() {
    return bool(LanguageService().EditWindowTexts);
}
