// Date and time formats of the SQL functions TODATE and TOSTRING, such as
// 'DD.MM.YYYY HH24:NN'.
//
// A format is compiled once into tokens (format words and literal text) and
// then formats TDateTime values as text or parses text into them. Month and
// day names come from FormatSettings(); everything else is fixed by the
// format, so results do not depend on the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/datetime/datetime.h"
#include "platform/format/format_settings.h"

namespace VDBError {
inline constexpr int32_t AmPmExpected = 30129;
}  // namespace VDBError

// Token kinds: the index of the word in DateFormatWords; 26 is literal text.
enum TDateFormatKind : uint8_t {
    dfYYYY,
    dfYY,
    dfYEAR,
    dfQ,
    dfMONTH,
    dfMON,
    dfMM,
    dfM,
    dfRM,
    dfDDD,
    dfDD,
    dfDAY,
    dfDY,
    dfDW,
    dfD,
    dfHH12,
    dfHH24,
    dfHH,
    dfH12,
    dfH24,
    dfH,
    dfNN,
    dfN,
    dfSS,
    dfS,
    dfAMPM,
    dfLiteral
};

inline constexpr int DateFormatWordCount = 26;
extern const char* const DateFormatWords[DateFormatWordCount];
// Length of the longest format word.
extern const int MaxDateFormatWordLength;

struct TDateFormatToken {
    TDateFormatKind Kind;
    std::string Text;  // the word as written (any case), or the literal text
};

class TDateFormater {
public:
    explicit TDateFormater(const std::string& Format);

    std::string FormatDateTime(TDateTime Value) const;
    // Reads Text by the format. Text that does not fit (no number where
    // digits belong, an unknown month or day name, an impossible date)
    // raises EConvertError; a wrong AM/PM word raises 30129.
    TDateTime ParseDateTime(const std::string& Text) const;
    // The longest text FormatDateTime can produce under FormatSettings().
    int32_t GetResultLength() const;
    // Advanced type: 25 DATE, 26 TIME or 27 DATETIME.
    uint8_t GetResultDataType() const;

    const std::vector<TDateFormatToken>& GetTokens() const { return Tokens; }

private:
    void ParseFormat(const std::string& Format);

    std::vector<TDateFormatToken> Tokens;
};
