// String functions, concatenation and MIMETOBIN.
#include <algorithm>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_compute.h"
#include "db/expr/text_join.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/string_formats.h"
#include "db/foundation/text/collation.h"
#include "db/foundation/values/data_types.h"
#include "platform/codepage/codepage.h"

namespace {

// Evaluates the string operators and the decoding of MIME text for expression nodes. Evaluation
// goes through GetDataValue, which picks the work by Kind, reads the children, leaves the result
// in the node's own Value and returns a reference to it, so the next evaluation of the same node
// overwrites it. The string functions first turn their text operands into strings with
// CopyAsString and then treat wide and ANSI text on separate paths. Type and size are worked out
// apart from the value, from the children's types and sizes, though a size can require evaluating
// a child.
constexpr int32_t UnsizedStringLength = 4096;

// Into Target: a copy of Source, as a string when it is not one already.
void CopyAsString(const TVDBVariant& Source, TVDBVariant& Target) {
    Target.Assign(Source, true);
    // Callers test for Null only after this call, on the copy rather than on the source.
    if (!Target.IsString()) Target.Cast(btString);
}

template <class TText>
TText Trimmed(const TText& Text, bool Left, bool Right) {
    // Blank means every code up to 32, so tabs and line breaks go too. The cast to unsigned keeps
    // ANSI characters above 127 where char is signed: they become huge numbers instead of negative
    // ones.
    auto IsBlank = [](auto C) { return static_cast<uint32_t>(C) <= 32; };
    size_t Begin = 0;
    size_t End = Text.size();
    if (Left) {
        while (Begin < End && IsBlank(Text[Begin])) ++Begin;
    }
    if (Right) {
        while (End > Begin && IsBlank(Text[End - 1])) --End;
    }
    // Begin and End bound a half-open range: " ab " trimmed on both sides gives 1 and 3, hence two
    // characters from offset 1. In all-blank text the two meet and the result is empty.
    return Text.substr(Begin, End - Begin);
}

// Characters from the 1-based Start, at most Count; the platform's rules
// for a start below 1 (from the first) and a negative count (nothing).
template <class TText>
TText SubText(const TText& Text, int64_t Start, int64_t Count) {
    // The count is not shortened when the start is moved: start -2 with count 3 on "abcdef" gives
    // "abc".
    if (Start < 1) Start = 1;
    // A start beyond the text must leave here, since substr throws when its offset exceeds the
    // size. A count running past the end needs no check because substr clips it.
    if (Count <= 0 || Start > static_cast<int64_t>(Text.size())) return TText();
    return Text.substr(static_cast<size_t>(Start - 1), static_cast<size_t>(Count));
}

}  // namespace

std::unique_ptr<TVDBExprNode> TVDBExprNodeStringFunction::CloneShell() const {
    // Only Kind is carried over; the children and the current Value are not copied here.
    return std::make_unique<TVDBExprNodeStringFunction>(Kind);
}

std::unique_ptr<TVDBExprNode> TVDBExprNodeBlob::CloneShell() const {
    return std::make_unique<TVDBExprNodeBlob>(Kind);
}

TVDBVariant& TVDBExprNodeStringFunction::GetDataValue() {
    switch (Kind) {
        case opConcat:
            Concatenate();
            return Value;
        case opLength: {
            TVDBVariant Operand;
            CopyAsString(Children.at(0)->GetDataValue(), Operand);
            // The length of Null is 0, not Null.
            SetResultInteger(Operand.IsNull() ? 0 : Operand.GetStringLength());
            return Value;
        }
        case opPos:
            Position();
            return Value;
        case opSubstring:
            Substring();
            return Value;
        case opUpper:
        case opLower:
        case opTrim:
        case opLTrim:
        case opRTrim:
            // These kinds share the one-operand path below the switch; an unknown kind throws
            // before a child is evaluated.
            break;
        default:
            throw EVDBException::CreateFmt(VDBError::NodeUnknownOperatorString,
                                           VDBMsg::UnknownOperator, GetOperatorName(Kind));
    }
    CopyAsString(Children.at(0)->GetDataValue(), Value);
    if (Value.IsNull()) return Value;
    // Each one-sided trim switches off the opposite side, so opTrim keeps both; the case functions
    // ignore the flags.
    const bool Left = Kind != opRTrim;
    const bool Right = Kind != opLTrim;
    if (Value.IsWideString()) {
        const std::u16string Text = Value.GetAsWideString();
        if (Kind == opUpper) {
            Value.SetAsWideString(UpperCaseWide(Text));
        } else if (Kind == opLower) {
            Value.SetAsWideString(LowerCaseWide(Text));
        } else {
            Value.SetAsWideString(Trimmed(Text, Left, Right));
        }
    } else {
        const std::string Text = Value.GetAsString();
        if (Kind == opUpper) {
            Value.SetAsString(Cp1252UpperCase(Text));
        } else if (Kind == opLower) {
            Value.SetAsString(Cp1252LowerCase(Text));
        } else {
            Value.SetAsString(Trimmed(Text, Left, Right));
        }
    }
    return Value;
}

// A Null part is skipped; a Null first part takes the next part's text.
// The text grows apart from Value (a chain of many parts would otherwise
// copy it whole at each one) and is written into it at the end.
void TVDBExprNodeStringFunction::Concatenate() {
    // The first part must be in Value before the join is built on it.
    CopyAsString(Children.at(0)->GetDataValue(), Value);
    TVDBTextJoin Join(Value);
    TVDBVariant Part;
    for (size_t I = 1; I < Children.size(); ++I) {
        CopyAsString(Children[I]->GetDataValue(), Part);
        if (Part.IsNull()) continue;
        Join.Append(Part);
    }
    Join.Finish();
}

// 1-based place of child 0 in child 1; 0 when absent or either side Null.
void TVDBExprNodeStringFunction::Position() {
    TVDBVariant Sought;
    TVDBVariant Searched;
    CopyAsString(Children.at(0)->GetDataValue(), Sought);
    CopyAsString(Children.at(1)->GetDataValue(), Searched);
    size_t Found = std::string::npos;
    if (Sought.IsNull() || Searched.IsNull()) {
        Found = std::string::npos;
    } else if (Searched.IsWideString()) {
        // The searched text decides the width of the comparison, so an ANSI substring is fetched
        // as wide here.
        Found = Searched.GetAsWideString().find(Sought.GetAsWideString());
    } else {
        // A wide substring in an ANSI string is narrowed.
        Found = Searched.GetAsString().find(Sought.GetAsString());
    }
    // Both string widths use the same npos value, so one test serves both branches. "b" in "abc"
    // is found at offset 1 and gives 2; an empty, non-Null substring is found at offset 0 and
    // gives 1.
    SetResultInteger(Found == std::string::npos ? 0 : static_cast<int32_t>(Found) + 1);
}

void TVDBExprNodeStringFunction::Substring() {
    const int64_t Start = Children.at(1)->GetDataValue().GetAsInteger();
    int64_t Count;
    if (Children.size() > 2) {
        Count = Children[2]->GetDataValue().GetAsInteger();
    } else {
        TVDBVariant Whole;
        CopyAsString(Children[0]->GetDataValue(), Whole);
        // Without a count the whole length is used, which is enough from any start: "abcd" from 3
        // asks for 4 characters and gets "cd". Child 0 is evaluated twice in this form.
        Count = Whole.IsNull() ? 0 : Whole.GetStringLength();
    }
    CopyAsString(Children[0]->GetDataValue(), Value);
    if (Value.IsNull()) return;
    if (Value.IsWideString()) {
        Value.SetAsWideString(SubText(Value.GetAsWideString(), Start, Count));
    } else {
        Value.SetAsString(SubText(Value.GetAsString(), Start, Count));
    }
}

uint8_t TVDBExprNodeStringFunction::GetDataType() {
    switch (Kind) {
        case opLength:
        case opPos:
            return adtInteger;
        case opConcat:
            return TVDBExprNode::GetDataType();
        default: {
            const uint8_t Operand = Children.at(0)->GetDataType();
            if (IsStringAdvancedType(Operand)) return Operand;
            // Memo operands are reported as plain strings of the same width.
            if (Operand == adtMemo) return adtString;
            if (Operand == adtWideMemo) return adtWideString;
            return Operand;
        }
    }
}

int32_t TVDBExprNodeStringFunction::GetDataSize() {
    switch (Kind) {
        case opConcat: {
            const uint8_t Type = GetDataType();
            int32_t Size = 0;
            for (size_t I = 0; I < Children.size(); ++I) {
                TVDBExprNode* Part = Children[I].get();
                // A part whose type differs from the result type is measured through a cast to
                // that type. A part that is already a cast is not wrapped again, whatever its
                // type.
                if (Part->GetDataType() != Type && !dynamic_cast<TVDBExprNodeCast*>(Part)) {
                    Part = WrapInCast(*this, Part, Type);
                }
                Size += Part->GetDataSize();
            }
            return Size;
        }
        case opUpper:
        case opLower:
        case opTrim:
        case opLTrim:
        case opRTrim:
            return Children.at(0)->GetDataSize();
        case opSubstring: {
            const int32_t Size = Children.at(0)->GetDataSize();
            // A known operand size is returned unreduced: size 50 with a count of 3 still reports
            // 50. Only a string operand reporting 0 takes its size from the count, which is
            // evaluated here, or from the fixed length when there is none.
            if (Size != 0 || !IsStringAdvancedType(GetDataType())) return Size;
            if (Children.size() == 3) return Children[2]->GetDataValue().GetAsInteger();
            return UnsizedStringLength;
        }
        default:
            return 0;
    }
}

// The decoded bytes as a string value: it ends at its first zero byte, as
// every string value does.
TVDBVariant& TVDBExprNodeBlob::GetDataValue() {
    if (Kind != opMimeToBin) {
        throw EVDBException::CreateFmt(VDBError::NodeUnknownOperatorString, VDBMsg::UnknownOperator,
                                       GetOperatorName(Kind));
    }
    const std::string Text = Children.at(0)->GetDataValue().GetAsString();
    const std::string Bytes = TStringFormat_MIME64().DecodeFromString(Text);
    // Value is reset first so that an empty decoding result does not leave the previous
    // evaluation's text behind.
    Value.Clear(btString);
    if (!Bytes.empty()) {
        // The size includes the terminating zero that c_str supplies: three decoded bytes are
        // passed as 4.
        Value.SetData(Bytes.c_str(), static_cast<int32_t>(Bytes.size()) + 1, btString, true);
    }
    return Value;
}

uint8_t TVDBExprNodeBlob::GetDataType() {
    return adtString;
}
