// Parameters of an SQL text.
#include "platform/dataset/params.h"

#include <cctype>

#include "platform/dataset/database_error.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_defs.h"

// Keeps the values bound to an SQL text and rewrites its named markers to "?". ParseSQL scans the
// text once, copying quoted parts and comments unchanged, and can create a parameter for each new
// name. Values then arrive through the setters, from a field or from another list, and mark the
// parameter as bound. Lookups by name ignore case and return the first match, and the list owns
// its parameters.
void TParam::SetValue(const TVariant& Value) {
    if (DataType == ftUnknown) {
        switch (Value.GetKind()) {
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
    value_ = Value;
    Bound = true;
}

void TParam::SetTyped(TFieldType Type, const TVariant& Value) {
    DataType = Type;
    value_ = Value;
    Bound = true;
}

// Drops only the value: type and bound flag stay, so a cleared parameter still counts as given,
// with null.
void TParam::Clear() {
    value_ = TVariant();
}

void TParam::AssignField(TField* Field) {
    if (Field == nullptr) DatabaseError("No field for parameter '" + Name + "'");
    // Renames the parameter, so a later FindParam has to use the field's name.
    Name = Field->FieldName();
    AssignFieldValue(Field, Field->AsVariant());
}

void TParam::AssignFieldValue(TField* Field, const TVariant& Value) {
    if (Field == nullptr) DatabaseError("No field for parameter '" + Name + "'");
    DataType = Field->DataType();
    value_ = Value;
    Bound = true;
}

TParam& TParams::CreateParam(TFieldType Type, const std::string& name, TParamType paramType) {
    // Each parameter is allocated separately, so the returned reference survives growth of the
    // list, until Clear or Assign drops it. Duplicates are not checked here; ParseSQL does that
    // before calling.
    items_.push_back(std::make_unique<TParam>(name, Type, paramType));
    return *items_.back();
}

TParam* TParams::FindParam(const std::string& name) const {
    for (const auto& P : items_)
        if (SameText(P->Name, name)) return P.get();
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) const {
    TParam* P = FindParam(name);
    if (P == nullptr) DatabaseError("Parameter '" + name + "' not found", owner_);
    return *P;
}

void TParams::Assign(const TParams& Source) {
    // Without this, clearing the list would empty the source before it is copied.
    if (&Source == this) return;
    items_.clear();
    for (const auto& P : Source.items_) items_.push_back(std::make_unique<TParam>(*P));
}

void TParams::AssignValues(const TParams& Source) {
    for (auto& P : items_) {
        // Parameters without a counterpart keep what they have. The pointer test skips copying a
        // parameter onto itself when both lists are the same.
        if (TParam* From = Source.FindParam(P->Name); From != nullptr && From != P.get()) {
            TParam Copy = *From;
            // Puts back the target's own spelling and direction, so only value, type and bound
            // flag change.
            Copy.Name = P->Name;
            Copy.ParamType = P->ParamType;
            *P = Copy;
        }
    }
}

namespace {

bool IsNameChar(char C) {
    auto U = static_cast<unsigned char>(C);
    return std::isalnum(U) || C == '_' || U >= 0x80;
}

}  // namespace

// Every branch appends to out and moves i past what it handled, so each character is judged once,
// in the context where it stands.
std::string TParams::ParseSQL(const std::string& Sql, bool DoCreate) {
    std::string out;
    std::size_t i = 0;
    auto CopyUntil = [&](std::size_t End) {
        out.append(Sql, i, End - i);
        i = End;
    };
    while (i < Sql.size()) {
        char C = Sql[i];
        char Next = i + 1 < Sql.size() ? Sql[i + 1] : '\0';
        if (C == '\'' || C == '"' || C == '`' || C == '[') {
            // A quoted literal or name; a doubled closing character stays inside.
            char Close = C == '[' ? ']' : C;
            std::size_t J = i + 1;
            while (J < Sql.size()) {
                if (Sql[J] == Close) {
                    // In 'it''s :x' the doubled quote is skipped as a pair, so the literal ends at
                    // the last quote and :x stays text. An unclosed literal runs to the end of the
                    // text.
                    if (J + 1 < Sql.size() && Sql[J + 1] == Close) {
                        J += 2;
                        continue;
                    }
                    ++J;
                    break;
                }
                ++J;
            }
            CopyUntil(std::min(J, Sql.size()));
        } else if (C == '-' && Next == '-') {
            std::size_t End = Sql.find('\n', i);
            CopyUntil(End == std::string::npos ? Sql.size() : End);
        } else if (C == '/' && Next == '*') {
            std::size_t End = Sql.find("*/", i + 2);
            CopyUntil(End == std::string::npos ? Sql.size() : End + 2);
        } else if (C == ':' && Next == ':') {
            out += ':';
            i += 2;
        } else if (C == ':' && (Next == '"' || Next == '\'')) {
            std::size_t End = Sql.find(Next, i + 2);
            if (End == std::string::npos) {
                CopyUntil(Sql.size());
                continue;
            }
            // Skips colon and quote: for :"my name" at i = 0 the closing quote is at 9, giving 9 -
            // 0 - 2 = 7 characters.
            std::string name = Sql.substr(i + 2, End - i - 2);
            if (DoCreate && FindParam(name) == nullptr)
                CreateParam(ftUnknown, name, TParamType::ptInput);
            out += '?';
            i = End + 1;
        } else if (C == ':' && IsNameChar(Next)) {
            std::size_t End = i + 1;
            while (End < Sql.size() && IsNameChar(Sql[End])) ++End;
            std::string name = Sql.substr(i + 1, End - i - 1);
            // A repeated name adds no second parameter but still yields its own "?": "a = :a or a2
            // = :A" gives two marks and one parameter.
            if (DoCreate && FindParam(name) == nullptr)
                CreateParam(ftUnknown, name, TParamType::ptInput);
            out += '?';
            i = End;
        } else {
            // Also takes a colon that no name follows, as in ": c" or at the end of the text.
            out += C;
            ++i;
        }
    }
    return out;
}
