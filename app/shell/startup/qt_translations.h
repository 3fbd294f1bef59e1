// The toolkit's own texts (file and print dialogs, standard buttons) in the
// interface language, switched with it.
#pragma once

#include <string>

// The toolkit's language for one of ours (DE, EN, IT, SP): "de", "en",
// "it", "es"; "en" for anything else.
std::string QtLanguageOf(const std::string& LangCode);

// Replaces the toolkit's translation by the one of LangCode. English is the
// toolkit's own; a language whose translation is not installed stays
// English too. True when the language's texts are in place.
bool InstallQtTranslations(const std::string& LangCode);
