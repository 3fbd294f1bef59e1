// The language-applied event's type; see language_event.h.
#include "app/base/dialogs/language_event.h"

QEvent::Type LanguageAppliedEvent() {
    static const auto Type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return Type;
}
