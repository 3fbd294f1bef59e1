// Current date and time, TODATE, TOSTRING and EXTRACT.
#include <cmath>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_compute.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"

// A plain function pointer, called anew at every evaluation of the three functions, so a
// replacement takes effect at once for existing nodes too.
TExpressionClock ExpressionClock = &Now;

TVDBExprNodeDateFunction::TVDBExprNodeDateFunction(uint8_t Kind, const std::string& FormatText,
                                                   std::unique_ptr<TVDBExprNode> Operand)
    : TVDBExprNode(Kind), FormatText(FormatText) {
    // Only these two kinds get a Formatter, and the other methods dereference it for these kinds
    // alone. A new kind that uses it must be added here as well.
    if (Kind == opToDate || Kind == opToString) {
        Formatter = std::make_unique<TDateFormater>(FormatText);
    }
    // The operand is null for the functions without one and when CloneShell builds a node whose
    // children come later.
    if (Operand) AddChild(std::move(Operand));
}

TVDBExprNodeDateFunction::TVDBExprNodeDateFunction(std::unique_ptr<TVDBExprNode> Operand,
                                                   uint8_t DatePart)
    : TVDBExprNode(opExtract), DatePart(DatePart) {
    if (Operand) AddChild(std::move(Operand));
}

// EXTRACT needs its own constructor, since the other one does not take DatePart. For the rest,
// passing FormatText again gives the clone a Formatter of its own, which a unique_ptr could not
// share.
std::unique_ptr<TVDBExprNode> TVDBExprNodeDateFunction::CloneShell() const {
    if (Kind == opExtract) return std::make_unique<TVDBExprNodeDateFunction>(nullptr, DatePart);
    return std::make_unique<TVDBExprNodeDateFunction>(Kind, FormatText, nullptr);
}

TVDBVariant& TVDBExprNodeDateFunction::GetDataValue() {
    switch (Kind) {
        case opNow:
            Value.Clear(btDateTime);
            Value.SetAsDateTime(ExpressionClock());
            return Value;
        case opCurrentDate:
            Value.Clear(btDate);
            Value.SetAsDate(ExpressionClock());
            return Value;
        case opCurrentTime:
            Value.Clear(btTime);
            Value.SetAsTime(ExpressionClock());
            return Value;
        case opToDate: {
            // Typed before the operand is looked at, so a Null operand returns an empty value that
            // already has a type.
            Value.Clear(btDateTime);
            const TVDBVariant& Operand = Children.at(0)->GetDataValue();
            if (Operand.IsNull()) return Value;
            const TDateTime Parsed = Formatter->ParseDateTime(Operand.GetAsString());
            // A text without a date gives a TIME, one without a time a DATE
            // (a parsed 0 has neither and ends as DATE).
            uint8_t Type = btDateTime;
            // The whole part of a TDateTime counts days and the fraction is the time of day: 0.5
            // becomes a TIME (noon), 45000 a DATE, and 45000.25 keeps both. The order of the two
            // tests matters for 0, which passes both and takes the type from the second.
            if (std::trunc(Parsed) == 0) Type = btTime;
            if (Parsed - std::trunc(Parsed) == 0) Type = btDate;
            // Value was typed as a timestamp above, so it is cleared again to the type just found
            // before the matching setter fills it.
            Value.Clear(Type);
            if (Type == btDate) {
                Value.SetAsDate(Parsed);
            } else if (Type == btTime) {
                Value.SetAsTime(Parsed);
            } else {
                Value.SetAsDateTime(Parsed);
            }
            return Value;
        }
        case opToString: {
            Value.Clear(btString);
            const TVDBVariant& Operand = Children.at(0)->GetDataValue();
            // The formatter is called only for a real value; a Null operand leaves the cleared
            // string as the result.
            if (!Operand.IsNull())
                Value.SetAsString(Formatter->FormatDateTime(Operand.GetAsDateTime()));
            return Value;
        }
        case opExtract: {
            Value.Clear(btWord);
            const TVDBVariant& Operand = Children.at(0)->GetDataValue();
            if (Operand.IsNull()) return Value;
            int Part = 0;
            // Depends on the enum order, in which year, month and day come before the time parts.
            // Only the half that is needed gets decoded: for 14:35:20, dpMinute gives 35. Of the
            // time parts, whatever is neither hour nor minute is read as seconds.
            if (DatePart <= dpDay) {
                const TCalendarDate Date = DecodeDate(Operand.GetAsDate());
                Part =
                    DatePart == dpYear ? Date.Year : (DatePart == dpMonth ? Date.Month : Date.Day);
            } else {
                const TTimeOfDay Time = DecodeTime(Operand.GetAsTime());
                Part = DatePart == dpHour ? Time.Hour
                                          : (DatePart == dpMinute ? Time.Minute : Time.Second);
            }
            Value.SetAsWord(static_cast<uint16_t>(Part));
            return Value;
        }
        default:
            throw EVDBException::CreateFmt(VDBError::NodeUnknownOperatorDate,
                                           VDBMsg::UnknownOperator, GetOperatorName(Kind));
    }
}

uint8_t TVDBExprNodeDateFunction::GetDataType() {
    switch (Kind) {
        case opNow:
            return adtDateTime;
        case opCurrentDate:
            return adtDate;
        case opCurrentTime:
            return adtTime;
        case opToDate:
            // The type comes from the format text alone, because it is asked for without
            // evaluating an operand, whereas GetDataValue picks its type from the parsed text.
            return Formatter->GetResultDataType();
        case opToString:
            return adtString;
        case opExtract:
            return adtWord;
        default:
            throw EVDBException::CreateFmt(VDBError::NodeUnknownOperatorDateType,
                                           VDBMsg::UnknownOperator, GetOperatorName(Kind));
    }
}

int32_t TVDBExprNodeDateFunction::GetDataSize() {
    // TOSTRING alone yields text, and its length follows from the format, not from a value; the
    // other kinds report 0.
    return Kind == opToString ? Formatter->GetResultLength() : 0;
}
