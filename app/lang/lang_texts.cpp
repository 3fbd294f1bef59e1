// Lookup of texts by key and their application to windows.
#include "app/lang/lang_texts.h"

#include <QCoreApplication>
#include <QWidget>

#include "app/base/dialogs/language_event.h"
#include "app/lang/window_texts.h"
#include "platform/ui/qt_text.h"

namespace {

bool HasNonBlank(const std::string& Text) {
    return Text.find_first_not_of(' ') != std::string::npos;
}

}  // namespace

std::string TLanguageTexts::CurrentLangCode() const {
    std::string Code = LangCode ? LangCode() : std::string();
    return Code.empty() ? std::string("DE") : Code;
}

std::string TLanguageTexts::CurrentText(const TLangRecord& Record) const {
    const std::string* Current = Record.Column(CurrentLangCode());
    if (Current && HasNonBlank(*Current)) return *Current;
    if (HasNonBlank(Record.EN)) return Record.EN;
    return Record.DE;
}

std::string TLanguageTexts::GetLangText(std::string_view WindowName, std::string_view Id) const {
    if (!Store_) return {};
    const TLangRecord* record = Store_->FindKey(WindowName, Id);
    return record ? CurrentText(*record) : std::string();
}

std::string TLanguageTexts::GetLangText(const QWidget* Window, std::string_view Id) const {
    if (!Window) return {};
    return GetLangText(QStringToCp1252(Window->objectName()), Id);
}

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
    QEvent Applied(LanguageAppliedEvent());
    QCoreApplication::sendEvent(Window, &Applied);
}

std::string TLanguageTexts::Message(const TLangMessage& Message,
                                    const std::vector<std::string>& Values) const {
    std::string Text = GetLangText(Message.Window, Message.Key);
    if (Text.empty()) Text = Message.German;
    return Values.empty() ? Text : ReplacePlaceholders(Text, Values);
}

TLanguageTexts& LangTexts() {
    static TLanguageTexts Texts;
    return Texts;
}

std::string LangMessage(const TLangMessage& Message, const std::vector<std::string>& Values) {
    return LangTexts().Message(Message, Values);
}
