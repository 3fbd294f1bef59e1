// The program's language texts and the installed language editor.
#include "app/shell/glb/language_service.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QWidget>
#include <memory>

#include "app/lang/lang_database.h"
#include "app/lang/lang_texts.h"
#include "app/lang/lang_tsv.h"
#include "app/shell/glb/glb.h"

// Installs the store that window texts are read from, a TSV table or an opened database, and
// passes lookups and window updates on to LangTexts(). Installing a database also keeps a second
// reference to it, so that the database itself can be handed out while it is still the current
// store. Opening the language editor takes another way, through a hook in the service object,
// which starts empty.
TLanguageService& LanguageService() {
    static TLanguageService service;
    return service;
}

namespace {

std::shared_ptr<TLangDatabase>& InstalledDatabase() {
    static std::shared_ptr<TLangDatabase> database;
    return database;
}

void InstallStore(std::shared_ptr<TLangTextStore> Store) {
    LangTexts().SetStore(std::move(Store));
    // Evaluated at call time, so a later change of Glb->LangCode takes effect without a new
    // install; while Glb is null the code is DE.
    LangTexts().LangCode = [] { return Glb ? Glb->LangCode : std::string("DE"); };
}

}  // namespace

std::optional<std::string> InstallLanguageTexts(const std::string& Path) {
    auto table = std::make_shared<TLangTable>();
    // Loading goes into a fresh table, so a failure leaves the previously installed store in
    // place.
    if (auto error = LoadLangTsvFile(Path, *table)) return error;
    InstallStore(std::move(table));
    return std::nullopt;
}

std::optional<std::string> InstallLanguageDatabase(const std::string& Path) {
    auto database = std::make_shared<TLangDatabase>(Path);
    if (auto error = database->Open()) return error;
    InstallStore(database);
    InstalledDatabase() = std::move(database);
    return std::nullopt;
}

TLangDatabase* InstalledLanguageDatabase() {
    // Only while it is the program's store: texts installed since replace it.
    const TLangDatabase* store = dynamic_cast<const TLangDatabase*>(LangTexts().Store());
    // With a TSV table as the store the cast gives null, which differs from a database still held
    // from before, so the result is null.
    return store == InstalledDatabase().get() ? InstalledDatabase().get() : nullptr;
}

void UninstallLanguageTexts() {
    LangTexts().SetStore(nullptr);
    InstalledDatabase().reset();
}

void ApplyLanguage(QWidget* Window) {
    LangTexts().ApplyLanguage(Window);
}

void ApplyLanguageToAllWindows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Menus and tooltips are windows to Qt, not windows of the program.
        if (qobject_cast<QMenu*>(window) || window->objectName().isEmpty()) continue;
        ApplyLanguage(window);
        // Windows inside an MDI area are child widgets, which topLevelWidgets() does not list;
        // they are reached through their frames.
        for (QMdiArea* area : window->findChildren<QMdiArea*>()) {
            for (QMdiSubWindow* frame : area->subWindowList()) ApplyLanguage(frame->widget());
        }
    }
}

std::string GetLangText(const QWidget* Window, const std::string& Key) {
    return LangTexts().GetLangText(Window, Key);
}

void EditWindowTexts(QWidget* Window) {
    if (LanguageService().EditWindowTexts) LanguageService().EditWindowTexts(Window);
}

bool CanEditWindowTexts() {
    return bool(LanguageService().EditWindowTexts);
}
