// Parameters of an SQL text.
#include "platform/dataset/params.h"

#include <cctype>

#include "platform/dataset/database_error.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_defs.h"

void TParam::SetValue(const TVariant& value) {
    if (DataType == ftUnknown) {
        switch (value.GetKind()) {
            case TVariant::vkBoolean:
                DataType = ftBoolean;
                break;
            case TVariant::vkInteger:
                DataType = ftInteger;
                break;
            case TVariant::vkFloat:
                DataType = ftFloat;
                break;
            case TVariant::vkDateTime:
                DataType = ftDateTime;
                break;
            case TVariant::vkString:
                DataType = ftString;
                break;
            default:
                break;
        }
    }
    value_ = value;
    Bound = true;
}

void TParam::SetTyped(TFieldType type, const TVariant& value) {
    DataType = type;
    value_ = value;
    Bound = true;
}

void TParam::Clear() {
    value_ = TVariant();
}

void TParam::AssignField(TField* field) {
    if (field == nullptr) DatabaseError("No field for parameter '" + Name + "'");
    Name = field->FieldName();
    AssignFieldValue(field, field->AsVariant());
}

void TParam::AssignFieldValue(TField* field, const TVariant& value) {
    if (field == nullptr) DatabaseError("No field for parameter '" + Name + "'");
    DataType = field->DataType();
    value_ = value;
    Bound = true;
}

TParam& TParams::CreateParam(TFieldType type, const std::string& name, TParamType paramType) {
    items_.push_back(std::make_unique<TParam>(name, type, paramType));
    return *items_.back();
}

TParam* TParams::FindParam(const std::string& name) const {
    for (const auto& p : items_)
        if (SameText(p->Name, name)) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) const {
    TParam* p = FindParam(name);
    if (p == nullptr) DatabaseError("Parameter '" + name + "' not found", owner_);
    return *p;
}

void TParams::Assign(const TParams& source) {
    if (&source == this) return;
    items_.clear();
    for (const auto& p : source.items_) items_.push_back(std::make_unique<TParam>(*p));
}

void TParams::AssignValues(const TParams& source) {
    for (auto& p : items_) {
        if (TParam* from = source.FindParam(p->Name); from != nullptr && from != p.get()) {
            TParam copy = *from;
            copy.Name = p->Name;
            copy.ParamType = p->ParamType;
            *p = copy;
        }
    }
}

namespace {

bool IsNameChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

}  // namespace

std::string TParams::ParseSQL(const std::string& sql, bool doCreate) {
    std::string out;
    std::size_t i = 0;
    auto copyUntil = [&](std::size_t end) {
        out.append(sql, i, end - i);
        i = end;
    };
    while (i < sql.size()) {
        char c = sql[i];
        char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A quoted literal or name; a doubled closing character stays inside.
            char close = c == '[' ? ']' : c;
            std::size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == close) {
                    if (j + 1 < sql.size() && sql[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            copyUntil(std::min(j, sql.size()));
        } else if (c == '-' && next == '-') {
            std::size_t end = sql.find('\n', i);
            copyUntil(end == std::string::npos ? sql.size() : end);
        } else if (c == '/' && next == '*') {
            std::size_t end = sql.find("*/", i + 2);
            copyUntil(end == std::string::npos ? sql.size() : end + 2);
        } else if (c == ':' && next == ':') {
            out += ':';
            i += 2;
        } else if (c == ':' && (next == '"' || next == '\'')) {
            std::size_t end = sql.find(next, i + 2);
            if (end == std::string::npos) {
                copyUntil(sql.size());
                continue;
            }
            std::string name = sql.substr(i + 2, end - i - 2);
            if (doCreate && FindParam(name) == nullptr)
                CreateParam(ftUnknown, name, TParamType::ptInput);
            out += '?';
            i = end + 1;
        } else if (c == ':' && IsNameChar(next)) {
            std::size_t end = i + 1;
            while (end < sql.size() && IsNameChar(sql[end])) ++end;
            std::string name = sql.substr(i + 1, end - i - 1);
            if (doCreate && FindParam(name) == nullptr)
                CreateParam(ftUnknown, name, TParamType::ptInput);
            out += '?';
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
