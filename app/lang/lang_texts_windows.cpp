// The language's texts applied to windows by their components' names.
#include <QCoreApplication>
#include <QWidget>

#include "app/base/dialogs/language_event.h"
#include "app/lang/lang_texts.h"
#include "app/lang/window_texts.h"
#include "platform/ui/qt_text.h"

// Finds texts by a window's object name and puts them on the window and its components.
// ApplyLanguage sets the caption first, then looks up each entry of WindowTexts and hands the
// chosen text to its setter, and last tells the window by an event. Keys go to the store as CP1252
// and texts come back to Qt as Unicode.
std::string TLanguageTexts::GetLangText(const QWidget* Window, std::string_view Id) const {
    if (!Window) return {};
    return GetLangText(QStringToCp1252(Window->objectName()), Id);
}

// Uses Store_ without a check, so a caller must test it first, as ApplyLanguage does.
const TLangRecord* TLanguageTexts::Find(const QWidget& Window, const QString& Key) const {
    return Store_->FindKey(QStringToCp1252(Window.objectName()), QStringToCp1252(Key));
}

void TLanguageTexts::ApplyLanguage(QWidget* Window) const {
    if (!Window || !Store_) return;
    if (const TLangRecord* record = Find(*Window, WindowCaptionKey(*Window))) {
        Window->setWindowTitle(Cp1252ToQString(CurrentText(*record)));
    }
    for (const TWindowText& Text : WindowTexts(*Window)) {
        if (const TLangRecord* record = Find(*Window, Text.Key)) {
            Text.Set(Cp1252ToQString(CurrentText(*record)));
        }
    }
    // Sent last so that the window's handler meets the new texts. sendEvent returns after the
    // event is handled, so it can live on the stack.
    QEvent Applied(LanguageAppliedEvent());
    QCoreApplication::sendEvent(Window, &Applied);
}
