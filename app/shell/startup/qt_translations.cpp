// The toolkit's translations; see qt_translations.h.
#include "app/shell/startup/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {

// Keeps at most one Qt translator installed and swaps it when the interface language changes. The
// static owner holds the object between calls, because QCoreApplication does not take ownership of
// an installed translator. A switch therefore removes the old one before freeing it, and hands
// over the new one only after it has loaded.
std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> Translator;
    return Translator;
}

}  // namespace

std::string QtLanguageOf(const std::string& LangCode) {
    if (LangCode == "DE") return "de";
    if (LangCode == "IT") return "it";
    if (LangCode == "SP") return "es";
    return "en";
}

bool InstallQtTranslations(const std::string& LangCode) {
    std::unique_ptr<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const std::string Language = QtLanguageOf(LangCode);
    // English needs no file: with the former translator gone, the source texts show through.
    if (Language == "en") return true;
    auto Translator = std::make_unique<QTranslator>();
    // "SP" asks for qtbase_es here; when that fails, the local translator is freed without ever
    // being installed.
    if (!Translator->load(QStringLiteral("qtbase_") + QString::fromStdString(Language),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(Translator.get());
    installed = std::move(Translator);
    return true;
}
