// Runs every delivered report script of every language on a made-up
// measurement of its type and writes the reports as PDF files, then shows the script editor at its own size
// on one of them and saves a picture of it.
//
//   script_screenshots <source folder> <output folder>
//
// Writes <output>/script-<lang>-<name>.pdf and <output>/script-editor.png.
// Nothing here is part of the program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/instrument/recorddefs/record_definitions.h"
#include "app/reports/print/print_devices.h"
#include "app/reports/print/print_engine.h"
#include "app/reports/script/form_pscript.h"
#include "app/reports/script/script_file.h"
#include "app/reports/script/script_interpreter.h"
#include "app/reports/testing/sample_measurement.h"
#include "platform/paths/paths.h"

namespace {

struct TShot {
    std::string Lang;
    std::string Script;
};

constexpr const char* kLanguages[] = {"DE", "EN", "IT", "SP"};

// Every script file of the four language folders, in name order.
std::vector<TShot> DeliveredScripts(const std::string& Source) {
    std::vector<TShot> Shots;
    for (const char* Lang : kLanguages) {
        const QDir Folder(QString::fromStdString(Source + "/data/report/" + Lang));
        for (const QString& File : Folder.entryList({"*.psc"}, QDir::Files, QDir::Name))
            Shots.push_back({Lang, File.toStdString()});
    }
    return Shots;
}

const TRecordDefinition* DefinitionOf(const TRecordDefinitions& All, const std::string& Script) {
    for (const TRecordDefinition& Definition : All.All())
        if (Definition.ReportScript == Script) return &Definition;
    return nullptr;
}

bool WriteReport(const std::string& Source, const std::string& Output, const TShot& Shot) {
    TRecordDefinitions Definitions;
    if (auto Error = Definitions.LoadFolder(Source + "/data/rdf/" + Shot.Lang)) {
        std::fprintf(stderr, "%s\n", Error->c_str());
        return false;
    }
    const TRecordDefinition* Definition = DefinitionOf(Definitions, Shot.Script);
    std::vector<std::string> Lines;
    const std::string Path = Source + "/data/report/" + Shot.Lang + "/" + Shot.Script;
    if (!Definition || ReadScriptLines(Path, Lines)) {
        std::fprintf(stderr, "no script %s\n", Path.c_str());
        return false;
    }
    const TScriptMemoryData Data = SampleMeasurement(*Definition);
    TPrintEngine Engine;
    TScriptInterpreter Interpreter(Engine, {&Data, &Definitions, "report/"});
    if (auto Error = Interpreter.Run(Lines, Shot.Script)) {
        std::fprintf(stderr, "%s: %s\n", Shot.Script.c_str(), Error->c_str());
        return false;
    }
    std::string Name = Shot.Script;
    Name = Name.substr(0, Name.rfind('.'));
    const std::string Pdf = Output + "/script-" + Shot.Lang + "-" + Name + ".pdf";
    const std::string Error = WriteReportPdf(Engine, Pdf, TPrintJob{});
    if (!Error.empty()) std::fprintf(stderr, "%s\n", Error.c_str());
    return Error.empty();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: script_screenshots <source folder> <output folder>\n");
        return 2;
    }
    const std::string Source = argv[1];
    const std::string Output = argv[2];
    const std::vector<TShot> Shots = DeliveredScripts(Source);
    if (Shots.empty()) {
        std::fprintf(stderr, "no scripts under %s/data/report\n", Source.c_str());
        return 1;
    }
    for (const TShot& Shot : Shots)
        if (!WriteReport(Source, Output, Shot)) return 1;

    // The editor on the German flue-gas script, in a program folder of its own.
    QTemporaryDir Folder;
    SetAppDir(Folder.path().toStdString() + "/");
    QDir().mkpath(Folder.path() + "/report/DE");
    QFile::copy(QString::fromStdString(Source + "/data/report/DE/abgas.psc"),
                Folder.path() + "/report/DE/abgas.psc");
    TScriptWindowContext Context;
    TRecordingPrintProducer Nowhere;
    Context.Output = &Nowhere;
    TFormPScript Window(Context, {});
    if (!Window.OpenScript("abgas.psc")) return 1;
    QTextCursor Caret(Window.Memo->document()->findBlockByNumber(2));
    Caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
    Window.Memo->setTextCursor(Caret);
    Window.show();
    int Status = 1;
    QTimer::singleShot(500, [&] {
        Status = Window.grab().save(QString::fromStdString(Output + "/script-editor.png")) ? 0 : 1;
        App.quit();
    });
    App.exec();
    return Status;
}
