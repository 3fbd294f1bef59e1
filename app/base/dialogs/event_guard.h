// Keeps exceptions out of the Qt event loop.
//
// Qt cannot unwind through its event dispatch, so an exception that leaves an
// event handler or a slot would end the program. Every event goes through
// TVostralApplication::notify, which turns such an exception into an error
// box; code that runs outside an event (start-up) uses RunGuarded directly.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "app/base/text/lang_message.h"

// Runs Action; an exception it throws becomes an error box, except EAbort,
// the silent end of an operation a handler chose to stop. Returns false
// when Action threw.
bool RunGuarded(const std::function<void()>& Action);

// What the box says for an exception: its message, unless the program sets
// another text (the records layer puts the engine's refusals into the
// interface language). Empty: the message.
void SetErrorBoxText(std::function<std::string(const std::exception&)> Text);

// What the box says for an exception that carries no message.
inline constexpr TLangMessage kUnknownErrorMessage = {"Glb", "@UnbekannterFehler",
                                                      "Unbekannter Fehler"};
// What the box says for a value a field cannot hold: %1 the field's
// caption, %2 the text.
inline constexpr TLangMessage kFieldValueMessage = {
    "Glb", "@KeinWert", "%1: '%2' ist kein g\xFCltiger Wert f\xFCr dieses Feld."};
// The language it is said in; empty: German.
void SetGuardMessageLookup(TMessageLookup Lookup);

// A slot that runs Action under RunGuarded, for connections whose work may
// throw: the exception stops at the slot instead of unwinding through Qt.
template <typename Action>
auto Guarded(Action action) {
    return [action = std::move(action)]() { RunGuarded(action); };
}

// The words for a value a field refused, in Lookup's language.
class EFieldValueError;
std::string FieldValueMessage(const TMessageLookup& Lookup, const EFieldValueError& Error);

class TVostralApplication : public QApplication {
public:
    TVostralApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};
