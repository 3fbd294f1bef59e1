// The delivered databases and the message for an unfinished installation;
// see delivered_databases.h.
#include "app/shell/startup/delivered_databases.h"

#include <filesystem>
#include <system_error>

#include "platform/codepage/codepage.h"

namespace {

// Finds which required files a program folder lacks and builds one message naming them. The list
// from MissingDatabases goes, in its order, into MissingDatabasesText, which sets the names
// between the two sentence halves of one row of a language table. The table holds CP1252 bytes, so
// the names are converted before they are joined to it.
struct TMissingText {
    const char* Lang;
    const char* And;
    const char* Before;  // then the files
    const char* After;
};

// "bash scripts/run" builds the program with everything its folder needs.
const TMissingText kTexts[] = {
    {"DE", " und ",
     "Vostral ist nicht fertig eingerichtet: im Programmordner fehlt ",
     ". Ohne sie lassen sich Kunden, Messungen und Sprachtexte nicht \xF6" "ffnen.\r"
     "Bitte Vostral beenden und im Quellordner \"bash scripts/run\" ausf\xFChren; "
     "es baut die fehlenden Dateien."},
    {"EN", " and ",
     "Vostral is not completely installed: the program folder lacks ",
     ". Without it customers, measurements and interface texts cannot be opened.\r"
     "Please end Vostral and run \"bash scripts/run\" in the source folder; it builds "
     "the missing files."},
    {"IT", " e ",
     "Vostral non \xE8 installato completamente: nella cartella del programma manca ",
     ". Senza non si possono aprire clienti, misure e testi.\r"
     "Chiudere Vostral ed eseguire \"bash scripts/run\" nella cartella dei sorgenti; "
     "costruisce i file mancanti."},
    {"SP", " y ",
     "Vostral no est\xE1 instalado por completo: en la carpeta del programa falta ",
     ". Sin ello no se pueden abrir clientes, mediciones ni textos.\r"
     "Cierre Vostral y ejecute \"bash scripts/run\" en la carpeta de las fuentes; "
     "construye los archivos que faltan."},
};

}  // namespace

std::vector<std::string> MissingDatabases(const std::string& AppDir) {
    std::vector<std::string> missing;
    for (const char* File : {kMainDatabaseFile, kLanguageDatabaseFile}) {
        std::error_code Error;
        // With an error_code the check does not throw: a path that cannot be examined counts as
        // missing. The path operator adds a separator only where AppDir does not end in one.
        if (!std::filesystem::is_regular_file(std::filesystem::path(AppDir) / File, Error))
            missing.push_back(File);
    }
    return missing;
}

// An empty list still gives the whole sentence, only without a name, so check for one before
// calling.
std::string MissingDatabasesText(const std::vector<std::string>& Missing,
                                 const std::string& LangCode) {
    // Row 1 is English and stays chosen when no code matches; moving the rows changes this
    // default. The comparison is exact, so "de" gets English too.
    const TMissingText* Text = &kTexts[1];
    for (const TMissingText& T : kTexts)
        if (LangCode == T.Lang) Text = &T;
    std::string Files;
    for (size_t K = 0; K < Missing.size(); ++K) {
        // The joining word goes before every name but the first, so a single name has none.
        if (K > 0) Files += Text->And;
        Files += "\"" + Utf8ToCp1252(Missing[K]) + "\"";
    }
    return Text->Before + Files + Text->After;
}
