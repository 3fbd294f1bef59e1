// The program's language texts and the installed language editor.
#include "app/shell/lang/language_service.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QWidget>
#include <memory>

#include "app/lang/lang_database.h"
#include "app/lang/lang_texts.h"
#include "app/lang/lang_tsv.h"
#include "app/shell/global/glb.h"

// Puts one text store behind LangTexts() and lets the windows read their texts through it. A store
// is loaded or opened first and installed only on success, and the apply and lookup functions then
// pass their calls on to it. The service object made here is a function-local static, created at
// the first call, so its editor entry can be set whatever the order of static initialisation.
TLanguageService& LanguageService() {
    static TLanguageService Service;
    return Service;
}

namespace {

std::shared_ptr<TLangDatabase>& InstalledDatabase() {
    static std::shared_ptr<TLangDatabase> Database;
    return Database;
}

void InstallStore(std::shared_ptr<TLangTextStore> Store) {
    LangTexts().SetStore(std::move(Store));
    // Asked through Glb at each call, so a changed language code counts without installing again;
    // DE stands in while Glb is null.
    LangTexts().LangCode = [] { return Glb ? Glb->LangCode : std::string("DE"); };
}

}  // namespace

std::optional<std::string> InstallLanguageTexts(const std::string& Path) {
    auto Table = std::make_shared<TLangTable>();
    if (auto Error = LoadLangTsvFile(Path, *Table)) return Error;
    InstallStore(std::move(Table));
    return std::nullopt;
}

std::optional<std::string> InstallLanguageDatabase(const std::string& Path) {
    auto Database = std::make_shared<TLangDatabase>(Path);
    if (auto Error = Database->Open()) return Error;
    // The store gets a copy of the pointer before the move below, so both places share ownership
    // and UninstallLanguageTexts must release both.
    InstallStore(Database);
    InstalledDatabase() = std::move(Database);
    return std::nullopt;
}

TLangDatabase* InstalledLanguageDatabase() {
    // Only while it is the program's store: texts installed since replace it.
    const TLangDatabase* store = dynamic_cast<const TLangDatabase*>(LangTexts().Store());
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
        // Work windows are children of an MDI area, not top-level widgets, so the outer loop alone
        // would miss them.
        for (QMdiArea* Area : window->findChildren<QMdiArea*>()) {
            for (QMdiSubWindow* Frame : Area->subWindowList()) ApplyLanguage(Frame->widget());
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
