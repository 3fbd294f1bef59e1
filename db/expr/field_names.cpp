// Splitting of ";"-separated field-name lists.
#include "db/expr/field_names.h"

#include "platform/codepage/codepage.h"

std::string ExtractFieldName(const std::string& Text, size_t& Pos) {
    size_t End = Text.find(';', Pos);
    if (End == std::string::npos) End = Text.size();
    const size_t First = Text.find_first_not_of(' ', Pos);
    std::string Name;
    if (First != std::string::npos && First < End) {
        const size_t Last = Text.find_last_not_of(' ', End - 1);
        Name = Text.substr(First, Last - First + 1);
    }
    Pos = End + 1;
    return Name;
}

void SplitFieldNames(std::vector<std::string>& List, const std::string& Text) {
    List.clear();
    size_t Pos = 0;
    // A text ending in ";" has an empty last part, as one without any has
    // its single one.
    while (Pos <= Text.size()) List.push_back(Cp1252UpperCase(ExtractFieldName(Text, Pos)));
}
