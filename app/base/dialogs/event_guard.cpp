// The exception guard around events.
#include "app/base/dialogs/event_guard.h"

#include <exception>
#include <string>

#include "app/base/dialogs/divdialogs.h"
#include "platform/dataset/database_error.h"

namespace {

std::function<std::string(const std::exception&)>& ErrorBoxText() {
    static std::function<std::string(const std::exception&)> text;
    return text;
}

}  // namespace

void SetErrorBoxText(std::function<std::string(const std::exception&)> Text) {
    ErrorBoxText() = std::move(Text);
}

bool RunGuarded(const std::function<void()>& Action) {
    // The box is shown outside the catch block so that a second failure
    // while it is open cannot meet a half-handled exception.
    std::string message;
    try {
        Action();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        message = ErrorBoxText() ? ErrorBoxText()(e) : e.what();
    } catch (...) {
        message = "Unbekannter Fehler";
    }
    if (message.empty()) message = "Unbekannter Fehler";
    ShowErrorBox(message);
    return false;
}

TVostralApplication::TVostralApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVostralApplication::notify(QObject* Receiver, QEvent* Event) {
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(Receiver, Event); });
    return handled;
}
