// Saves pictures of the engine's wait window (a repair at 35 %) and of the
// password dialog, each at its fixed size.
//
//   engine_dialog_screenshots <output folder>
//
// Nothing here is part of the program.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>

#include "app/shell/engine_dialogs/password_dialog.h"
#include "app/shell/engine_dialogs/wait_window.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: engine_dialog_screenshots <output folder>\n");
        return 2;
    }
    QApplication App(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QDir Output(QString::fromLocal8Bit(argv[1]));

    TfrmWait Wait;
    Wait.SetPosition(35);
    Wait.BeginWait("Repairing Database...");
    Wait.ShowFormOnTimer();
    QApplication::processEvents();
    bool Saved = Wait.grab().save(Output.filePath(QStringLiteral("engine-wait.png")));
    Wait.EndWait();

    TVDBPassDialog Password;
    Password.lbName->setText(QStringLiteral("Vostral.vdb"));
    Password.Pass->setText(QStringLiteral("secret"));
    Password.show();
    QApplication::processEvents();
    Saved = Password.grab().save(Output.filePath(QStringLiteral("engine-password.png"))) && Saved;
    return Saved ? 0 : 1;
}
