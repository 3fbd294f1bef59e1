// Vostral's entry point: the long-lived windows in their fixed order, the
// user level, the start-up configuration, then the event loop until the main
// window closes. There is no command line.
#include <QFileInfo>
#include <QInputDialog>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/base/dialogs/event_guard.h"
#include "app/base/dialogs/message_dialogs.h"
#include "app/base/helpers/send_mail.h"
#include "app/lang/lang_database.h"
#include "app/lang/lang_texts.h"
#include "app/records/common/table_watch.h"
#include "app/reports/window/form_print.h"
#include "app/shell/dialogs/about_box.h"
#include "app/shell/dialogs/file_dialog.h"
#include "app/shell/dialogs/input_dialog.h"
#include "app/shell/dialogs/message_log.h"
#include "app/shell/dialogs/progress_window.h"
#include "app/shell/dialogs/text_dialog.h"
#include "app/shell/engine_dialogs/engine_user_interface.h"
#include "app/shell/global/glb.h"
#include "app/shell/lang/language_service.h"
#include "app/shell/langedit/form_edit_lang.h"
#include "app/shell/mainwindow/device_editors.h"
#include "app/shell/mainwindow/device_windows.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/mainwindow/program_icon.h"
#include "app/shell/mainwindow/records_windows.h"
#include "app/shell/settings/form_storage.h"
#include "app/shell/startup/delivered_databases.h"
#include "app/shell/takeover/data_takeover.h"
#include "db/components/database/session_component.h"
#include "db/sql/statements/sql_processor.h"
#include "platform/paths/paths.h"
#include "platform/ui/qt_text.h"

int main(int argc, char** argv) {
    // Outlives every window and database component below; the engine's
    // process-wide databases go last.
    TVDBSessionLayerScope SessionLayer;
    TVostralApplication App(argc, argv);
    // Engine refusals reach the user in the interface language, also those
    // the data-aware edits meet while the user types.
    InstallUserErrorBoxes();
    SetGuardMessageLookup([](const TLangMessage& Message) { return LangMessage(Message); });
    SetMessageBoxLanguage([](QWidget* Box) { LangTexts().ApplyLanguage(Box); });
    TVostralApplication::setApplicationName(QStringLiteral("Vostral"));
    // One look on every desktop, so the fixed sizes of the windows fit.
    TVostralApplication::setStyle(QStringLiteral("Fusion"));
    TVostralApplication::setWindowIcon(ProgramIcon());
    // Filters, defaults, checks and SQL text of the engine's tables.
    InstallSQLProcessor();
    // The database engine asks and reports through the program's windows.
    TEngineUserInterface EngineUserInterface;
    TVDBUserInterfaceScope EngineUserInterfaceScope(EngineUserInterface);

    auto formMain = std::make_unique<TFormMain>();
    FormMain = formMain.get();
    auto AboutBox = std::make_unique<TAboutBox>(formMain.get());
    auto glb = std::make_unique<TGlb>();
    Glb = glb.get();
    Glb->UserLevel = 1;
    formMain->setWindowTitle(QStringLiteral("Vostral"));
    WireDeviceEditors(*formMain);

    // The long-lived helper windows. The mail assistant is made afresh for
    // every mail; the language editor joins them with the records part.
    auto FilesDialog = std::make_unique<TformFiledialog>();
    // The one output window every report goes to, placed where the user
    // left it, with its printer setup beside the user's settings.
    auto FormPrint = std::make_unique<TFormPrint>(formMain.get());
    RestorePlacement(*FormPrint, QStringLiteral("Print"));
    FormPrint->Output().SetSetupFile(
        QFileInfo(UserSettings()->fileName()).absolutePath().toStdString() + "/printer-setup.txt");
    FormPrint->Output().SetMessageLookup(
        [](const TLangMessage& Message) { return LangMessage(Message); });
    SetPrintOutput(&FormPrint->Output());
    WireDeviceWindows(*formMain, PrintOutput());
    WireRecordsWindows(*formMain);
    auto formError = std::make_unique<TFormError>(formMain.get());
    FormError = formError.get();
    auto FormTextdialog = std::make_unique<TFormTextdialog>(formMain.get());
    auto formMInfo = std::make_unique<TFormMInfo>(formMain.get());
    FormMInfo = formMInfo.get();
    auto formInputx = std::make_unique<TFormInputx>(formMain.get());
    FormInputx = formInputx.get();

    Glb->TakeOverPreviousData = &TakeOverPreviousDataOf;
    RunGuarded([] { Glb->LoadSettings(); });
    // A database missing from the folder is said once, after the main window
    // shows its language, rather than as the engine's errors.
    const std::vector<std::string> missingDatabases = MissingDatabases(AppDir());
    const bool LanguageDatabaseMissing =
        std::find(missingDatabases.begin(), missingDatabases.end(), kLanguageDatabaseFile) !=
        missingDatabases.end();
    // The interface texts in four languages; without them every window keeps
    // its German design texts.
    if (!LanguageDatabaseMissing)
        if (auto Error = InstallLanguageDatabase(AppPath(kLanguageDatabaseFile))) ShowErrorBox(*Error);
    // The editor of those texts, above user level 1.
    TFormEditLangContext EditLangContext;
    EditLangContext.Database = []() -> TVDBDatabase* {
        TLangDatabase* Texts = InstalledLanguageDatabase();
        if (Texts == nullptr || Texts->Open()) return nullptr;
        return Texts->Database();
    };
    EditLangContext.UserLevel = [] { return Glb ? Glb->UserLevel : 0; };
    EditLangContext.ApplyWindowTexts = [](QWidget* Window) { ApplyLanguage(Window); };
    EditLangContext.InputQuery = [](const std::string& Caption, const std::string& Prompt,
                                    std::string& Value) {
        bool Ok = false;
        const QString Text = QInputDialog::getText(
            FormMain, Cp1252ToQString(Caption), Cp1252ToQString(Prompt), QLineEdit::Normal,
            Cp1252ToQString(Value), &Ok);
        if (Ok) Value = QStringToCp1252(Text);
        return Ok;
    };
    EditLangContext.Environment.LangCode = [] { return Glb ? Glb->LangCode : std::string("DE"); };
    EditLangContext.Environment.AppDir = AppDir();
    EditLangContext.Environment.LangDatabaseFile = AppPath("QL730Lang.vdb");
    EditLangContext.Environment.SendMail = [](const TMailMessage& Message) {
        return SendMailWithAttachments(Message, false);
    };
    auto FormEditLang = std::make_unique<TFormEditLang>(EditLangContext, formMain.get());
    LanguageService().EditWindowTexts = [Form = FormEditLang.get()](QWidget* Window) {
        Form->EditWindowTexts(Window);
    };
    Glb->SetStatusObserver(formMain.get());

    formMain->show();
    if (!missingDatabases.empty())
        ShowErrorBox(MissingDatabasesText(missingDatabases, Glb->LangCode));
    const int Result = App.exec();

    // The link reports to the main window until it is gone.
    Glb->SetStatusObserver(nullptr);
    SavePlacement(*FormPrint, QStringLiteral("Print"));
    SetPrintOutput(nullptr);
    // The editor's table goes before the language database it reads.
    LanguageService().EditWindowTexts = nullptr;
    FormEditLang.reset();
    UninstallLanguageTexts();
    return Result;
}
