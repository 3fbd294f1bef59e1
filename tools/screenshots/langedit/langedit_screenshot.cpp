// Saves a picture of the language editor at its default size, opened for
// the customer window's texts, over a copy of the language database.
//   langedit_screenshot <QL730Lang.vdb> <output.png>
#include <QApplication>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/lang/lang_database.h"
#include "app/shell/langedit/form_edit_lang.h"

// Copies the given database into a temporary folder, opens the copy, and hands the editor form a
// context of callbacks and paths that lead to it. The form is then prepared, shown and grabbed
// into the PNG. The exit code is 2 for wrong usage and 1 for a failure.
int main(int argc, char** argv) {
    QApplication App(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: langedit_screenshot <QL730Lang.vdb> <output.png>\n");
        return 2;
    }
    const std::string Folder = std::filesystem::temp_directory_path().string() + "/langedit_shot";
    std::filesystem::create_directories(Folder);
    const std::string Copy = Folder + "/QL730Lang.vdb";
    // Without overwrite_existing, a copy left from an earlier run would make this call fail.
    std::filesystem::copy_file(argv[1], Copy, std::filesystem::copy_options::overwrite_existing);
    int Status = 0;
    {
        TLangDatabase Texts(Copy);
        if (auto Error = Texts.Open()) {
            std::fprintf(stderr, "%s\n", Error->c_str());
            return 1;
        }
        TFormEditLangContext Context;
        // The callback holds Texts by reference; Texts is declared before Form and so outlives it.
        Context.Database = [&Texts] { return Texts.Database(); };
        Context.UserLevel = [] { return 4; };
        Context.Environment.LangCode = [] { return std::string("DE"); };
        Context.Environment.AppDir = Folder + "/";
        Context.Environment.LangDatabaseFile = Copy;
        QWidget Target;
        Target.setObjectName(QStringLiteral("FormKunden"));
        TFormEditLang Form(Context);
        if (!Form.Prepare(&Target)) return 1;
        Form.show();
        App.processEvents();
        // A failed save only sets the status, so the folder is still removed below.
        if (!Form.grab().save(QString::fromLocal8Bit(argv[2]))) Status = 1;
        Form.close();
    }
    std::filesystem::remove_all(Folder);
    return Status;
}
