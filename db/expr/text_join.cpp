#include "db/expr/text_join.h"

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"

namespace {

// The types whose text the join holds as it is: the others are converted
// or padded by the value as they are set.
bool IsPlainText(uint8_t Type) {
    return Type == btString || Type == btWideString;
}

}  // namespace

void TVDBTextJoin::Append(const TVDBVariant& Part) {
    if (!Running) Start();
    if (Running && Extend(Part)) return;
    Finish();
    Value.Add(Part);
}

bool TVDBTextJoin::Start() {
    if (Value.IsNull() || !IsPlainText(Value.GetDataType())) return false;
    Narrow.clear();
    Wider.clear();
    Type = Value.GetDataType();
    Wide = IsWideStringType(Type);
    if (Wide) {
        Wider = Value.GetAsWideString();
    } else {
        Narrow = Value.GetAsString();
    }
    if (Wide ? Wider.empty() : Narrow.empty()) return false;
    Running = true;
    return true;
}

bool TVDBTextJoin::Extend(const TVDBVariant& Part) {
    if (Part.IsNull()) return true;  // as Add: a text plus Null is the text
    const uint8_t Next = GetPromotedDataType(Type, Part.GetDataType(), false);
    if (!IsPlainText(Next)) return false;
    if (IsWideStringType(Next)) {
        std::u16string Text = Part.GetAsWideString();
        if (Text.empty()) return false;
        if (!Wide) {
            // The text so far converted as the value converts itself.
            TVDBVariant Converted(Type);
            Converted.SetAsString(Narrow);
            Converted.Cast(Next);
            Wider = Converted.GetAsWideString();
            Narrow.clear();
            Wide = true;
        }
        Wider += Text;
    } else {
        std::string Text = Part.GetAsString();
        if (Text.empty()) return false;
        Narrow += Text;
    }
    Type = Next;
    return true;
}

void TVDBTextJoin::Finish() {
    if (!Running) return;
    Running = false;
    Value.Clear(Type);
    if (Wide) {
        Value.SetAsWideString(Wider);
    } else {
        Value.SetAsString(Narrow);
    }
}
