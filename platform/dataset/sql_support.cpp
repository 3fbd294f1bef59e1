// SQL helpers for the provider interface: a small scanner that skips
// literals and comments, and the two questions asked of a statement.
#include "platform/dataset/sql_support.h"

#include <cctype>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/dataset/dataset.h"

namespace {

// A quoted name may itself be "(" or ",", so code that looks for punctuation has to test name as
// well as text. A string literal leaves a lone ' with both flags false, and its content is
// dropped.
struct Word {
    std::string text;  // identifier as written (quotes removed) or one punctuation character
    bool quoted = false;
    bool name = false;  // identifier or keyword
};

std::vector<Word> Scan(const std::string& Sql) {
    std::vector<Word> Words;
    std::size_t I = 0;
    while (I < Sql.size()) {
        char C = Sql[I];
        char Next = I + 1 < Sql.size() ? Sql[I + 1] : '\0';
        if (std::isspace(static_cast<unsigned char>(C))) {
            ++I;
        } else if (C == '-' && Next == '-') {
            while (I < Sql.size() && Sql[I] != '\n') ++I;
        } else if (C == '/' && Next == '*') {
            std::size_t End = Sql.find("*/", I + 2);
            I = End == std::string::npos ? Sql.size() : End + 2;
        } else if (C == '\'') {
            for (++I; I < Sql.size(); ++I)
                if (Sql[I] == '\'' && !(I + 1 < Sql.size() && Sql[I + 1] == '\'' && ++I)) break;
            ++I;
            Words.push_back({"'", false, false});
        } else if (C == '"' || C == '[' || C == '`') {
            char Close = C == '[' ? ']' : C;
            std::size_t End = Sql.find(Close, I + 1);
            if (End == std::string::npos) End = Sql.size();
            Words.push_back({Sql.substr(I + 1, End - I - 1), true, true});
            I = End + 1;
        } else if (std::isalnum(static_cast<unsigned char>(C)) || C == '_' ||
                   static_cast<unsigned char>(C) >= 0x80) {
            // Digits start a word as well, so the 2 of ORDER BY 2 arrives as an unquoted name.
            std::size_t Start = I;
            while (I < Sql.size() && (std::isalnum(static_cast<unsigned char>(Sql[I])) ||
                                      Sql[I] == '_' || static_cast<unsigned char>(Sql[I]) >= 0x80))
                ++I;
            Words.push_back({Sql.substr(Start, I - Start), false, true});
        } else {
            Words.push_back({std::string(1, C), false, false});
            ++I;
        }
    }
    return Words;
}

// Keyword has to be given in upper case, since only the word is converted. A quoted name never
// matches, so a column written as "order" is not taken for the clause.
bool Is(const Word& W, const char* Keyword) {
    return W.name && !W.quoted && Cp1252UpperCase(W.text) == Keyword;
}

// A possibly qualified name (a.b.c) starting at i; i moves past it.
std::string QualifiedName(const std::vector<Word>& Words, std::size_t& I) {
    std::string Name;
    while (I < Words.size() && Words[I].name) {
        Name = Words[I].text;  // the last part names the table or column
        if (I + 1 < Words.size() && Words[I + 1].text == "." && !Words[I + 1].name) {
            I += 2;
            continue;
        }
        ++I;
        break;
    }
    return Name;
}

}  // namespace

std::string GetTableNameFromSQL(const std::string& Sql) {
    std::vector<Word> Words = Scan(Sql);
    if (Words.empty()) return {};
    std::size_t I = 0;
    if (Is(Words[0], "SELECT") || Is(Words[0], "DELETE")) {
        // A FROM inside parentheses belongs to a subquery, so only one at depth 0 counts.
        int Depth = 0;
        for (I = 1; I < Words.size(); ++I) {
            if (Words[I].text == "(" && !Words[I].name) ++Depth;
            if (Words[I].text == ")" && !Words[I].name) --Depth;
            if (Depth == 0 && Is(Words[I], "FROM")) break;
        }
        ++I;
    } else if (Is(Words[0], "INSERT")) {
        I = Words.size() > 1 && Is(Words[1], "INTO") ? 2 : 1;
    } else if (Is(Words[0], "UPDATE")) {
        I = 1;
    } else {
        return {};
    }
    if (I >= Words.size() || !Words[I].name) return {};
    std::string Table = QualifiedName(Words, I);
    // An alias may follow; a second table or a join makes the answer ambiguous.
    if (I < Words.size() && Is(Words[I], "AS")) ++I;
    // The keywords are listed because an unquoted one looks just like an alias: in "from a join b"
    // a skipped JOIN would leave b as the next word, and a would be returned as the only table.
    if (I < Words.size() && Words[I].name && !Is(Words[I], "WHERE") && !Is(Words[I], "ORDER") &&
        !Is(Words[I], "GROUP") && !Is(Words[I], "SET") && !Is(Words[I], "VALUES") &&
        !Is(Words[I], "JOIN") && !Is(Words[I], "INNER") && !Is(Words[I], "LEFT") &&
        !Is(Words[I], "RIGHT") && !Is(Words[I], "FULL") && !Is(Words[I], "CROSS") &&
        !Is(Words[I], "NATURAL") && !Is(Words[I], "HAVING") && !Is(Words[I], "UNION"))
        ++I;  // the alias
    if (I < Words.size() &&
        ((Words[I].text == "," && !Words[I].name) || Is(Words[I], "JOIN") ||
         Is(Words[I], "INNER") || Is(Words[I], "LEFT") || Is(Words[I], "RIGHT") ||
         Is(Words[I], "FULL") || Is(Words[I], "CROSS") || Is(Words[I], "NATURAL")))
        return {};
    return Table;
}

TIndexDef GetIndexForOrderBy(const std::string& Sql, TDataSet* DataSet) {
    TIndexDef Index;
    std::vector<Word> Words = Scan(Sql);
    // The last ORDER BY outside parentheses.
    std::size_t Start = Words.size();
    int Depth = 0;
    // Start stays at the word count when nothing matches, so the field loop below does not run.
    for (std::size_t I = 0; I + 1 < Words.size(); ++I) {
        if (Words[I].text == "(" && !Words[I].name) ++Depth;
        if (Words[I].text == ")" && !Words[I].name) --Depth;
        if (Depth == 0 && Is(Words[I], "ORDER") && Is(Words[I + 1], "BY")) Start = I + 2;
    }
    bool AllDescending = true;
    std::size_t Count = 0;
    for (std::size_t I = Start; I < Words.size();) {
        std::string Field;
        // Quoted digits are a column name, not a position.
        if (!Words[I].quoted && !Words[I].text.empty() &&
            std::isdigit(static_cast<unsigned char>(Words[I].text[0]))) {
            int Position = std::atoi(Words[I].text.c_str());
            if (DataSet != nullptr && Position >= 1 && Position <= DataSet->FieldCount())
                Field = DataSet->Fields()[Position - 1]->FieldName();
            ++I;
        } else if (Words[I].name) {
            Field = QualifiedName(Words, I);
        } else {
            break;
        }
        bool Descending = false;
        if (I < Words.size() && (Is(Words[I], "ASC") || Is(Words[I], "DESC"))) {
            Descending = Is(Words[I], "DESC");
            ++I;
        }
        // A position that named no field changes neither the lists nor the all-descending test.
        if (!Field.empty()) {
            auto Append = [](std::string& List, const std::string& Name) {
                List += (List.empty() ? "" : ";") + Name;
            };
            Append(Index.Fields, Field);
            if (Descending) Append(Index.DescFields, Field);
            AllDescending = AllDescending && Descending;
            ++Count;
        }
        if (I < Words.size() && Words[I].text == "," && !Words[I].name) {
            ++I;
            continue;
        }
        break;
    }
    // AllDescending starts out true, so Count keeps an empty list from being marked descending.
    // For "a desc, b desc" DescFields is cleared again, because the option already covers both
    // fields.
    if (Count > 0 && AllDescending) {
        Index.Options |= ixDescending;
        Index.DescFields.clear();
    }
    return Index;
}
