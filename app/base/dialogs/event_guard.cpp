// The exception guard around events.
#include "app/base/dialogs/event_guard.h"

#include <exception>
#include <string>

#include "app/base/dialogs/message_dialogs.h"
#include "platform/dataset/database_error.h"

namespace {

std::function<std::string(const std::exception&)>& ErrorBoxText() {
    static std::function<std::string(const std::exception&)> text;
    return text;
}

TMessageLookup& GuardMessageLookup() {
    static TMessageLookup Lookup;
    return Lookup;
}

}  // namespace

void SetGuardMessageLookup(TMessageLookup Lookup) {
    GuardMessageLookup() = std::move(Lookup);
}

void SetErrorBoxText(std::function<std::string(const std::exception&)> Text) {
    ErrorBoxText() = std::move(Text);
}

bool RunGuarded(const std::function<void()>& Action) {
    // The box is shown outside the catch block so that a second failure
    // while it is open cannot meet a half-handled exception.
    std::string Message;
    try {
        Action();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const EFieldValueError& E) {
        // Said in the user's words, not in the field's English message.
        Message = FieldValueMessage(GuardMessageLookup(), E);
    } catch (const std::exception& E) {
        Message = ErrorBoxText() ? ErrorBoxText()(E) : E.what();
    } catch (...) {
    }
    if (Message.empty()) Message = MessageText(GuardMessageLookup(), kUnknownErrorMessage);
    ShowErrorBox(Message);
    return false;
}

std::string FieldValueMessage(const TMessageLookup& Lookup, const EFieldValueError& Error) {
    return MessageText(Lookup, kFieldValueMessage, {Error.FieldCaption(), Error.Value()});
}

TVostralApplication::TVostralApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TVostralApplication::notify(QObject* Receiver, QEvent* Event) {
    bool Handled = false;
    RunGuarded([&] { Handled = QApplication::notify(Receiver, Event); });
    return Handled;
}
