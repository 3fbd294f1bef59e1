// The customer import's checks and fields; see customer_import.h.
#include "app/records/customers/customer_import.h"

#include "app/lang/lang_texts.h"
#include "app/records/common/records_messages.h"
#include "platform/codepage/codepage.h"

namespace {

// A line a customer can come from: no control characters (a tab is text),
// and not longer than all columns together could ever need.
const TLangMessage* LineProblem(const std::string& Line) {
    if (Line.size() > kCustomerImportMaxLineBytes) return &kImportLineTooLongMessage;
    for (unsigned char C : Line) {
        if ((C < 32 && C != '\t') || C == 127) return &kImportBadCharacterMessage;
    }
    return nullptr;
}

}  // namespace

TCustomerImportRows CustomerImportRows(tcsvimport& Reader, const std::string& FileName) {
    TCustomerImportRows Result;
    if (Reader.ErrorCode != tcsvimport::ErrNone) {
        Result.Error = Reader.Messages.empty() ? std::string() : Reader.Messages.back();
        return Result;
    }
    if (Reader.LineCount() > kCustomerImportMaxLines) {
        Result.Error =
            LangMessage(kImportTooManyLinesMessage,
                        {Utf8ToCp1252(FileName), std::to_string(kCustomerImportMaxLines)});
        return Result;
    }
    // Lines are counted from 1 as an editor shows them.
    for (int32_t I = 0; I < Reader.LineCount(); ++I) {
        if (const TLangMessage* Problem = LineProblem(Reader.Lines[static_cast<size_t>(I)])) {
            Result.Error = LangMessage(*Problem, {std::to_string(I + 1)});
            return Result;
        }
    }
    Result.Rows.resize(static_cast<size_t>(Reader.LineCount()));
    for (int32_t I = 0; I < Reader.LineCount(); ++I) {
        Reader.SelectLine(I);
        for (std::string& Field : Result.Rows[static_cast<size_t>(I)]) Field = Reader.NextField();
    }
    return Result;
}
