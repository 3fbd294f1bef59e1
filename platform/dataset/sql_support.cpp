// SQL helpers for the provider interface: a small scanner that skips
// literals and comments, and the two questions asked of a statement.
#include "platform/dataset/sql_support.h"

#include <cctype>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/dataset/dataset.h"

namespace {

struct Word {
    std::string text;  // identifier as written (quotes removed) or one punctuation character
    bool quoted = false;
    bool name = false;  // identifier or keyword
};

std::vector<Word> Scan(const std::string& sql) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && next == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && next == '*') {
            std::size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? sql.size() : end + 2;
        } else if (c == '\'') {
            for (++i; i < sql.size(); ++i)
                if (sql[i] == '\'' && !(i + 1 < sql.size() && sql[i + 1] == '\'' && ++i)) break;
            ++i;
            words.push_back({"'", false, false});
        } else if (c == '"' || c == '[' || c == '`') {
            char close = c == '[' ? ']' : c;
            std::size_t end = sql.find(close, i + 1);
            if (end == std::string::npos) end = sql.size();
            words.push_back({sql.substr(i + 1, end - i - 1), true, true});
            i = end + 1;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
                   static_cast<unsigned char>(c) >= 0x80) {
            std::size_t start = i;
            while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) ||
                                      sql[i] == '_' || static_cast<unsigned char>(sql[i]) >= 0x80))
                ++i;
            words.push_back({sql.substr(start, i - start), false, true});
        } else {
            words.push_back({std::string(1, c), false, false});
            ++i;
        }
    }
    return words;
}

bool Is(const Word& w, const char* keyword) {
    return w.name && !w.quoted && Cp1252UpperCase(w.text) == keyword;
}

// A possibly qualified name (a.b.c) starting at i; i moves past it.
std::string QualifiedName(const std::vector<Word>& words, std::size_t& i) {
    std::string name;
    while (i < words.size() && words[i].name) {
        name = words[i].text;  // the last part names the table or column
        if (i + 1 < words.size() && words[i + 1].text == "." && !words[i + 1].name) {
            i += 2;
            continue;
        }
        ++i;
        break;
    }
    return name;
}

}  // namespace

std::string GetTableNameFromSQL(const std::string& sql) {
    std::vector<Word> words = Scan(sql);
    if (words.empty()) return {};
    std::size_t i = 0;
    if (Is(words[0], "SELECT") || Is(words[0], "DELETE")) {
        int depth = 0;
        for (i = 1; i < words.size(); ++i) {
            if (words[i].text == "(" && !words[i].name) ++depth;
            if (words[i].text == ")" && !words[i].name) --depth;
            if (depth == 0 && Is(words[i], "FROM")) break;
        }
        ++i;
    } else if (Is(words[0], "INSERT")) {
        i = words.size() > 1 && Is(words[1], "INTO") ? 2 : 1;
    } else if (Is(words[0], "UPDATE")) {
        i = 1;
    } else {
        return {};
    }
    if (i >= words.size() || !words[i].name) return {};
    std::string table = QualifiedName(words, i);
    // An alias may follow; a second table or a join makes the answer ambiguous.
    if (i < words.size() && Is(words[i], "AS")) ++i;
    if (i < words.size() && words[i].name && !Is(words[i], "WHERE") && !Is(words[i], "ORDER") &&
        !Is(words[i], "GROUP") && !Is(words[i], "SET") && !Is(words[i], "VALUES") &&
        !Is(words[i], "JOIN") && !Is(words[i], "INNER") && !Is(words[i], "LEFT") &&
        !Is(words[i], "RIGHT") && !Is(words[i], "FULL") && !Is(words[i], "CROSS") &&
        !Is(words[i], "NATURAL") && !Is(words[i], "HAVING") && !Is(words[i], "UNION"))
        ++i;  // the alias
    if (i < words.size() &&
        ((words[i].text == "," && !words[i].name) || Is(words[i], "JOIN") ||
         Is(words[i], "INNER") || Is(words[i], "LEFT") || Is(words[i], "RIGHT") ||
         Is(words[i], "FULL") || Is(words[i], "CROSS") || Is(words[i], "NATURAL")))
        return {};
    return table;
}

TIndexDef GetIndexForOrderBy(const std::string& sql, TDataSet* dataSet) {
    TIndexDef index;
    std::vector<Word> words = Scan(sql);
    // The last ORDER BY outside parentheses.
    std::size_t start = words.size();
    int depth = 0;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].text == "(" && !words[i].name) ++depth;
        if (words[i].text == ")" && !words[i].name) --depth;
        if (depth == 0 && Is(words[i], "ORDER") && Is(words[i + 1], "BY")) start = i + 2;
    }
    bool allDescending = true;
    std::size_t count = 0;
    for (std::size_t i = start; i < words.size();) {
        std::string field;
        if (!words[i].quoted && !words[i].text.empty() &&
            std::isdigit(static_cast<unsigned char>(words[i].text[0]))) {
            int position = std::atoi(words[i].text.c_str());
            if (dataSet != nullptr && position >= 1 && position <= dataSet->FieldCount())
                field = dataSet->Fields()[position - 1]->FieldName();
            ++i;
        } else if (words[i].name) {
            field = QualifiedName(words, i);
        } else {
            break;
        }
        bool descending = false;
        if (i < words.size() && (Is(words[i], "ASC") || Is(words[i], "DESC"))) {
            descending = Is(words[i], "DESC");
            ++i;
        }
        if (!field.empty()) {
            auto append = [](std::string& list, const std::string& name) {
                list += (list.empty() ? "" : ";") + name;
            };
            append(index.Fields, field);
            if (descending) append(index.DescFields, field);
            allDescending = allDescending && descending;
            ++count;
        }
        if (i < words.size() && words[i].text == "," && !words[i].name) {
            ++i;
            continue;
        }
        break;
    }
    if (count > 0 && allDescending) {
        index.Options |= ixDescending;
        index.DescFields.clear();
    }
    return index;
}
