// OpenDocument: QDesktopServices with a GUI, xdg-open without one.
#include "app/base/helpers/shell_open.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>
#include <filesystem>
#include <mutex>
#include <utility>

#include "app/base/dialogs/message_dialogs.h"
#include "platform/paths/paths.h"

namespace {

// The opener is read and replaced under the mutex. An empty one stands for the desktop's own way
// of opening, DesktopOpen.
struct OpenerState {
    std::mutex mutex;
    TShellOpener opener;
};

OpenerState& State() {
    // Built at the first call, so the state is ready even for a caller that runs during static
    // initialisation.
    static OpenerState state;
    return state;
}

bool HasDisplay() {
    // The cast gives null without an application object and for a plain QCoreApplication, and
    // platformName is then not asked.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QString Platform = QGuiApplication::platformName();
    // These two Qt platforms have a GUI application but no visible desktop, so they take the
    // xdg-open way too.
    return Platform != QLatin1String("offscreen") && Platform != QLatin1String("minimal");
}

bool DesktopOpen(const std::string& Url) {
    // ShellOpen delivers the address percent-encoded. Reading it as encoded keeps a %20 from being
    // encoded a second time as %2520.
    const QUrl Qurl = QUrl::fromEncoded(QByteArray::fromStdString(Url));
    if (HasDisplay()) return QDesktopServices::openUrl(Qurl);
    // True here means that xdg-open was started; whether it then found a program for the address
    // is not waited for.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {Qurl.toString()});
}

bool IsWebAddress(const std::string& name) {
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test.
    return name.find("://") != std::string::npos || name.rfind("mailto:", 0) == 0;
}

}  // namespace

TShellOpener SetShellOpener(TShellOpener Opener) {
    std::lock_guard Lock(State().mutex);
    return std::exchange(State().opener, std::move(Opener));
}

int32_t ShellOpen(const std::string& Name) {
    std::string Url;
    if (IsWebAddress(Name)) {
        Url = QUrl::fromUserInput(QString::fromStdString(Name)).toEncoded().toStdString();
    } else {
        const std::string Path = ResolvePath(Name);
        std::error_code Ec;
        // The error code overload does not throw on a file system error but answers false, so an
        // unreadable path ends as code 2 like a missing one.
        if (Path.empty() || !std::filesystem::exists(Path, Ec)) return ShellErrorFileNotFound;
        Url = QUrl::fromLocalFile(
                  QString::fromStdString(std::filesystem::absolute(Path, Ec).string()))
                  .toEncoded()
                  .toStdString();
    }
    TShellOpener opener;
    {
        // The opener is copied under the lock and called after it is released. An opener that
        // itself calls SetShellOpener would otherwise wait for its own lock, and a replacement
        // during the call leaves the copy intact.
        std::lock_guard Lock(State().mutex);
        opener = State().opener;
    }
    bool Accepted = false;
    try {
        Accepted = opener ? opener(Url) : DesktopOpen(Url);
    } catch (...) {
        // An opener that throws counts as a refusal, so the caller gets code 31 instead of the
        // exception.
        Accepted = false;
    }
    return Accepted ? ShellOpenSucceeded : ShellErrorNoHandler;
}

bool OpenDocument(const std::string& Name) {
    const int32_t code = ShellOpen(Name);
    if (code > 32) return true;
    ShowInfoBox(ShellErrorText(code));
    return false;
}

std::string ShellErrorText(int32_t Code) {
    // The texts are CP1252 bytes. A hex escape swallows every hex digit after it, so a letter a to
    // f directly behind one would need a split literal.
    switch (Code) {
        case 0:
            return "Zuwenig Speicher, Anwendung zerst\xF6rt oder Relokationswerte ung\xFCltig";
        case 2:
            return "Datei nicht gefunden";
        case 3:
            return "Verzeichnis nicht gefunden.";
        case 5:
            return "Gescheiterter dynamischer Link";
        case 6:
            return "Bibliothek forderte separate Datensegmente f\xFCr jede Task an.";
        case 8:
            return "Zuwenig Speicher, um die Anwendung zu starten.";
        case 10:
            return "Falsche Windows-Version.";
        case 11:
            return "Ung\xFCltige ausf\xFChrbare Anwendnung.";
        case 12:
            return "Anwendung f\xFCr ein anderes Betriebssystem.";
        case 13:
            return "Anwendung f\xFCr MS-DOS 4.0.";
        case 14:
            return "Typ der ausf\xFChrbaren Datei unbekannt.";
        case 15:
            return "Versuch, eine Real-Mode-Anwendung (fr\xFChere Windows-Version) zu laden.";
        case 16:
            return "Versuch, eine zweite Instanz zu laden.";
        case 19:
            return "Versuch, eine komprimierte ausf\xFChrbare Datei zu laden.";
        case 20:
            return "Ung\xFCltige dynamische Linkbibliothek (DLL).";
        case 21:
            return "Anwendung ben\xF6tigt Windows-32-Bit-Erweiterungen.";
        default:
            break;
    }
    // Codes without a text of their own get here: 33 gives an empty text, while 31, 32 and
    // negative codes give the general text with their number.
    if (Code > 32) return {};
    return "Ausf\xFChrungsfehler " + std::to_string(Code);
}
