// A message the program shows beyond the texts its windows are built with,
// named where the language texts keep it.
//
// The texts themselves, in the four interface languages, live in the
// language texts under the message's window and key (a key begins with "@");
// the German wording here stands when they lack the record (a language
// database of an older build) and is the record's German text. The floors
// below the language texts name their messages this way; a window looks them
// up when it shows one.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TLangMessage {
    const char* Window;
    const char* Key;
    const char* German;  // CP1252
};

// How a floor below the language texts is handed them: a message's text in
// the interface language.
using TMessageLookup = std::function<std::string(const TLangMessage& Message)>;

// Message's text from Lookup, or its German text without one, with Values in
// its placeholders.
std::string MessageText(const TMessageLookup& Lookup, const TLangMessage& Message,
                        const std::vector<std::string>& Values = {});

// A message text with "%1", "%2", ... replaced by Values in turn; a "%" not
// followed by the number of a value stays as it is, so a text that lacks a
// placeholder (an older language database) still reads whole.
std::string ReplacePlaceholders(const std::string& Text, const std::vector<std::string>& Values);
