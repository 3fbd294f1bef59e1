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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: langedit_screenshot <QL730Lang.vdb> <output.png>\n");
        return 2;
    }
    const std::string folder = std::filesystem::temp_directory_path().string() + "/langedit_shot";
    std::filesystem::create_directories(folder);
    const std::string copy = folder + "/QL730Lang.vdb";
    std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing);
    int status = 0;
    {
        TLangDatabase texts(copy);
        if (auto error = texts.Open()) {
            std::fprintf(stderr, "%s\n", error->c_str());
            return 1;
        }
        TFormEditLangContext context;
        context.Database = [&texts] { return texts.Database(); };
        context.UserLevel = [] { return 4; };
        context.Environment.LangCode = [] { return std::string("DE"); };
        context.Environment.AppDir = folder + "/";
        context.Environment.LangDatabaseFile = copy;
        QWidget target;
        target.setObjectName(QStringLiteral("FormKunden"));
        TFormEditLang form(context);
        if (!form.Prepare(&target)) return 1;
        form.show();
        app.processEvents();
        if (!form.grab().save(QString::fromLocal8Bit(argv[2]))) status = 1;
        form.close();
    }
    std::filesystem::remove_all(folder);
    return status;
}
