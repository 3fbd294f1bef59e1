// TLanguageTexts: the interface language's texts, by key for messages and by
// component for whole windows.
//
// One instance serves the program (LangTexts()); the shell gives it the store
// of texts and tells it the current language (DE, EN, IT or SP). A window's
// texts are keyed by its object name; the keys of its components follow
// window_texts.h, messages have keys that begin with "@". What takes a
// window is defined in lang_texts_windows.cpp, so code that only looks up
// texts and messages (a file reader below the windows) links without Qt
// Widgets.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/text/lang_message.h"
#include "app/lang/lang_store.h"

class QWidget;

class TLanguageTexts {
public:
    // The store of texts; null: none, every window keeps its design texts and
    // every message key finds nothing.
    void SetStore(std::shared_ptr<const TLangTextStore> Store) { Store_ = std::move(Store); }
    const TLangTextStore* Store() const { return Store_.get(); }
    // The current language, asked at every lookup; empty: "DE".
    std::function<std::string()> LangCode;

    // The text of a record in the current language: that column when it
    // holds a character other than a blank, else the English one on the
    // same terms, else the German one as it is, even empty.
    std::string CurrentText(const TLangRecord& Record) const;

    // The text of (window name, Id) in the current language, with the
    // fallback of CurrentText; empty when there is no such record. Messages
    // take the same fallback as the windows' texts: a text missing in one
    // language then shows in English or German rather than as an empty box.
    std::string GetLangText(std::string_view WindowName, std::string_view Id) const;
    std::string GetLangText(const QWidget* Window, std::string_view Id) const;
    // A message of the program in the current language: its record's text
    // with the same fallback, or its German text when there is no record;
    // then Values fill its placeholders (ReplacePlaceholders).
    std::string Message(const TLangMessage& Message,
                        const std::vector<std::string>& Values = {}) const;

    // Sets the window's caption and its components' texts from the records
    // of its name. A text changes only when its record exists; then it takes
    // CurrentText, even when that is empty. Null does nothing. The window is
    // then sent LanguageAppliedEvent() (language_event.h).
    void ApplyLanguage(QWidget* Window) const;

private:
    std::string CurrentLangCode() const;
    const TLangRecord* Find(const QWidget& Window, const QString& Key) const;

    std::shared_ptr<const TLangTextStore> Store_;
};

// The program's one instance.
TLanguageTexts& LangTexts();

// LangTexts().Message.
std::string LangMessage(const TLangMessage& Message, const std::vector<std::string>& Values = {});
