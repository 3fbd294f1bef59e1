// Message texts with their values; see lang_message.h.
#include "app/base/text/lang_message.h"

#include <cstddef>

std::string MessageText(const TMessageLookup& Lookup, const TLangMessage& Message,
                        const std::vector<std::string>& Values) {
    return ReplacePlaceholders(Lookup ? Lookup(Message) : std::string(Message.German), Values);
}

std::string ReplacePlaceholders(const std::string& Text, const std::vector<std::string>& Values) {
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        // A character below '0' gives a negative difference, which turns into a huge size_t and
        // fails the range test below.
        const size_t Number = I + 1 < Text.size() ? static_cast<size_t>(Text[I + 1] - '0') : 0;
        if (Text[I] == '%' && Number >= 1 && Number <= Values.size() && Number <= 9) {
            // Inserted values are not searched again, so a "%1" inside one stays. One digit is
            // read: "%10" is the first value followed by "0".
            Out += Values[Number - 1];
            ++I;
        } else {
            Out += Text[I];
        }
    }
    return Out;
}
