// Lookup of texts and messages by key. Nothing here touches a widget (that is
// lang_texts_windows.cpp's), so the readers below the windows that name
// their messages (the customer import) link it without Qt Widgets.
#include "app/lang/lang_texts.h"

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
