// Parsing one stored measurement record; see measurement_record.h.
#include "app/instrument/measurements/measurement_record.h"

#include <algorithm>

#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"

// The row is the heating-check field's place among the "HR" fields of a record, the column its
// digit 0 to 5. Reordering rows would attach the texts to the wrong question. Short rows are
// filled with empty texts, so a digit without a meaning still finds an entry: 5 in the first row
// is stored as "5, ".
const std::array<std::array<const char*, 6>, kHeatingCheckGroups> HeatingCheckOptions = {{
    {"-", "nein", "ja", "", "", ""},
    {"-", "zu hoch", "gut", "", "", ""},
    {"-", "ohne", "Raumgef\xFChrt", "Raumgef./Zeit", "Aussentemp.", "Aussentemp./Zeit"},
    {"-", "nein", "ann\xE4hernd", "ja", "", ""},
    {"-", "\xFC" "berdimensioniert", "korrekt dimensioniert", "geregelt, zu hoch",
     "geregelt, korrekt", ""},
    {"-", "ohne", "m\xE4\xDFig", "nach EnEV", "", ""},
    {"-", "Handrad", "ohne CENCER", "alt", "neu", "Zeitprogramm"},
    {"-", "Handventil", "Einzelraumregelung", "Zeitprogramm", "", ""},
}};

// ParseFields clamps its index to 0 to 4, so the table must keep five entries. The entry for 0 is
// not stored as a value.
const std::array<const char*, 5> MeasureDurations = {"-", "30 s", "60 s", "15 min", "30 min"};

namespace {

// The pressure test's layout.
constexpr int32_t kPressureTestType = 14;
constexpr int32_t kPressureTestSubType = 1;
// Limits the number of the first extension record. A test adds at most 2 to it, so 215 is the
// highest number asked for.
constexpr int32_t kMaxPressureExtension = 213;
// With fewer than two points there is no span of time to give as the duration.
constexpr int32_t kMinPressurePoints = 2;
// 20 points in the record, 30 in each of the first two extension records and 11 in the third.
constexpr int32_t kMaxPressurePoints = 91;
constexpr int32_t kMaxExtensionNumber = 99999;
// The heating-check group counter stops here: every group beyond the table
// reads as an empty text.
constexpr int32_t kGroupBeyondTable = kHeatingCheckGroups + 1;

// The fixed part of the other replies: at most this long.
constexpr size_t kMaxReplyText = 200;
// "R301": two numbers of 5 characters.
constexpr size_t kCountWidth = 5;

// Blanks, then one digit or more, and nothing else.
std::optional<int32_t> Count(std::string_view Text) {
    while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
    // Nine digits at most keep the number within int32_t. A text of blanks alone has no digit left
    // at this point and is refused rather than read as 0.
    if (Text.empty() || Text.size() > 9 ||
        !std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return std::nullopt;
    return TextToInt(Text);
}

// The Index-th (0-based) ";"-separated field; nothing when there are fewer.
std::optional<std::string_view> NthField(std::string_view Text, size_t Index) {
    // Each round drops one field with its semicolon, so index 2 of "a;b;c" leaves "c". Index 0
    // skips the loop and gives a field even for an empty text, which FuelCountOfMeasurementRead
    // relies on.
    for (size_t I = 0; I < Index; ++I) {
        const size_t Semicolon = Text.find(';');
        if (Semicolon == std::string_view::npos) return std::nullopt;
        Text.remove_prefix(Semicolon + 1);
    }
    return Text.substr(0, Text.find(';'));
}

// True for an empty text as well, so callers make sure of the length themselves.
bool AllDigits(std::string_view Text) {
    return std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// Characters Start + 1 to Start + Length (0-based Start), shorter at the end.
std::string_view Sub(std::string_view Text, int32_t Start, int32_t Length) {
    // Tested before the casts: a negative start would turn into a huge size_t, and substr throws
    // when the start lies past the end. A length that reaches too far is shortened by substr
    // itself.
    if (Start < 0 || Length <= 0 || static_cast<size_t>(Start) >= Text.size()) return {};
    return Text.substr(static_cast<size_t>(Start), static_cast<size_t>(Length));
}

// Blank (or missing) at the 0-based index.
bool BlankAt(std::string_view Text, size_t Index) {
    return Index >= Text.size() || Text[Index] == ' ';
}

// Lives for the parse of one record and holds references only, so context, definition and
// measurement must outlast it. Values are appended as they are read: when a parse returns false,
// those before the failure are already in the measurement.
class TRecordParser {
public:
    TRecordParser(const TRecordContext& Context, const TRecordDefinition& Definition,
                  TParsedMeasurement& Measurement)
        : Context_(Context), Definition_(Definition), Measurement_(Measurement) {}

    // False when an extension record could not be fetched.
    bool ParseFields(std::string_view RecordText);
    bool ParsePressureTest(std::string_view RecordText);

private:
    void AppendNumberValue(int32_t Nr, const std::string& Name, int32_t Decimals, double Value,
                           const std::string& Unit);
    void AppendTextValue(int32_t Nr, const std::string& Name, std::string_view Text,
                         const std::string& Unit);
    std::optional<std::string> Fetch(int32_t Number);

    const TRecordContext& Context_;
    const TRecordDefinition& Definition_;
    TParsedMeasurement& Measurement_;
};

void TRecordParser::AppendNumberValue(int32_t Nr, const std::string& Name, int32_t Decimals,
                                      double Value, const std::string& Unit) {
    // The same clamped digit count formats the text and is stored with it, so Decimals matches
    // what Value shows.
    const int32_t Digits = std::clamp(Decimals, 0, 18);
    Measurement_.Values.push_back({Nr, CutText(Name, kValueNameWidth),
                                   CutText(FloatToStrWidth(0, Digits, Value), kValueTextWidth),
                                   CutText(Unit, kValueUnitWidth), Digits});
}

void TRecordParser::AppendTextValue(int32_t Nr, const std::string& Name, std::string_view Text,
                                    const std::string& Unit) {
    Measurement_.Values.push_back(
        {Nr, CutText(Name, kValueNameWidth), CutText(Text, kValueTextWidth), CutText(Unit, kValueUnitWidth), 0});
}

std::optional<std::string> TRecordParser::Fetch(int32_t Number) {
    // A context without a callback counts as a failed fetch, so a record that needs an extension
    // ends as LinkFailed.
    if (!Context_.FetchExtension) return std::nullopt;
    return Context_.FetchExtension(Number);
}

// Walks the fields in the definition's order, and that order matters: "MM" sets the unit for later
// "MU" fields, "GF" the divisor and "MZ" the count for later "NF" fields, and "EA" swaps the text
// that later positions refer to.
bool TRecordParser::ParseFields(std::string_view RecordText) {
    // An own copy, because an extension record replaces it while the loop runs.
    std::string Record(RecordText);
    std::string EmissionUnit = "mg/Nm3";
    int32_t Nr = 0;
    double Divisor = 1;
    int32_t CountExpected = 0;
    int32_t CountStored = 0;
    std::optional<int32_t> Extension;
    int32_t Group = 1;
    for (const TRecordField& Field : Definition_.Fields) {
        const std::string_view Text = Sub(Record, Field.Position, Field.Length);
        const std::string& Code = Field.Code;
        // Counted before the blank test, so a blank field leaves a gap and the fields after it
        // keep their numbers.
        if (Field.TakesValueNumber()) ++Nr;
        const bool Blank = !IsNotBlank(Text);
        const double Number = TextToFloat(Text) / Field.Factor;
        // "NE" and "HR" stand before the blank test and store a row even for a blank field; the
        // codes after it store nothing then.
        if (Code == "NE") {
            AppendNumberValue(Nr, Field.Name, Field.Decimals, Number, Field.Unit);
        } else if (Code == "HR") {
            // Keeps the column inside the table's six: a 9 reads as 5.
            const int32_t I = ClampValue(TextToInt(Text), 0, 5);
            const char* Option = Group >= 1 && Group <= kHeatingCheckGroups
                                     ? HeatingCheckOptions[static_cast<size_t>(Group - 1)]
                                                          [static_cast<size_t>(I)]
                                     : "";
            AppendTextValue(Nr, Field.Name, IntToStrWidth(I, 0) + ", " + Option, "");
            // Moves on for blank assessments too, so each "HR" field keeps its own row. It stops
            // at 9, where the option text is empty.
            Group = std::min(Group + 1, kGroupBeyondTable);
        } else if (Blank) {
            continue;
        } else if (Code == "FN") {
            const int32_t Count =
                Context_.Fuels ? static_cast<int32_t>(Context_.Fuels->size()) : 0;
            // The index counts from 0, and one past the list takes the last fuel: with two fuels,
            // 7 gives the second.
            const int32_t I = ClampValue(TextToInt(Text), 0, Count - 1);
            AppendTextValue(Nr, Field.Name,
                            I < Count ? (*Context_.Fuels)[static_cast<size_t>(I)] : "", "");
        } else if (Code == "NU") {
            AppendNumberValue(Nr, Field.Name, Field.Decimals, Number, Field.Unit);
        } else if (Code == "TM") {
            // Four characters become a time of day: "0830" is stored as "08:30".
            const std::string Time =
                IntToZeroStr(TextToInt(Sub(Record, Field.Position, 2)), 2) + ":" +
                IntToZeroStr(TextToInt(Sub(Record, Field.Position + 2, 2)), 2);
            AppendTextValue(Nr, Field.Name, Time, "");
        } else if (Code == "LB") {
            // The formula's divisor reaches zero at 21, so above 20 a fixed 10 is used. 3.2 gives
            // 21 / 17.8 = 1.18.
            const double Lambda = Number > 20 ? 10 : 21 / (21 - Number);
            AppendNumberValue(Nr, Field.Name, Field.Decimals, Lambda, Field.Unit);
        } else if (Code == "MU") {
            // The unit comes from the last "MM" field, or is mg/Nm3 without one; the unit in the
            // definition is not used here.
            AppendNumberValue(Nr, Field.Name, Field.Decimals, Number, EmissionUnit);
        } else if (Code == "MT") {
            AppendTextValue(Nr, Field.Name, Text, "");
        } else if (Code == "MW") {
            const int32_t I = ClampValue(TextToInt(Text), 0, 4);
            // Index 0 stores no row, though the field has taken its number.
            if (I > 0)
                AppendTextValue(Nr, Field.Name, MeasureDurations[static_cast<size_t>(I)],
                                Field.Unit);
        } else if (Code == "JN") {
            // Compares the whole field, so anything but a single "0", even "00", is a yes.
            AppendTextValue(Nr, Field.Name, Text == "0" ? Context_.NoText : Context_.YesText, "");
        } else if (Code == "MM") {
            switch (TextToInt(Text)) {
            case 0:
            case 1: EmissionUnit = "mg/Nm3"; break;
            case 2: EmissionUnit = "mg/MJ"; break;
            case 3: EmissionUnit = "mg/kWh"; break;
            default: break;
            }
        } else if (Code == "GF") {
            Divisor = TextToFloat(Text);
            // Keeps the "NF" division away from zero; a negative divisor is replaced by 1 as well.
            if (Divisor < 0.0000001) Divisor = 1;
        } else if (Code == "EA") {
            // The first "EA" names the extension record, a later one takes the next number
            // whatever its own text says: 20, then 21.
            Extension = Extension ? *Extension + 1 : TextToInt(Text);
            // A number the command cannot carry ends the record here.
            if (*Extension < 0 || *Extension > kMaxExtensionNumber) break;
            std::optional<std::string> Reply = Fetch(*Extension);
            if (!Reply) return false;
            // From here on positions count from the start of the extension record. Text still
            // points into the old record and must not be read after this line.
            Record = std::move(*Reply);
        } else if (Code == "MZ") {
            CountExpected = TextToInt(Text);
            AppendNumberValue(Nr, Field.Name, Field.Decimals, CountExpected, Field.Unit);
        } else if (Code == "FT") {
            int32_t D = TextToInt(Text);
            // A number past the end takes the last text. Without any texts D becomes -1 and
            // nothing is stored.
            if (D >= Definition_.TextCount()) D = Definition_.TextCount() - 1;
            if (D >= 0) AppendTextValue(Nr, Field.Name, Definition_.Texts[static_cast<size_t>(D)], "");
        } else if (Code == "NF") {
            // Fields beyond the announced count store nothing but have taken their numbers: with 5
            // of ten values the numbers 8 to 12 stay free and the mean comes at 13. A blank field
            // does not use up the count.
            if (CountStored < CountExpected) {
                // Divides the raw text by the record's divisor; the factor in the definition does
                // not enter.
                AppendNumberValue(Nr, Field.Name, Field.Decimals, TextToFloat(Text) / Divisor,
                                  Field.Unit);
                ++CountStored;
            }
        }
    }
    return true;
}

// Fixed layout behind the header: extension number at 13 to 15, point count at 16 and 17,
// assessment at 18, then points of 4 characters from 19. An unusable head still returns true, so
// the measurement is kept without values.
bool TRecordParser::ParsePressureTest(std::string_view RecordText) {
    const int32_t First = TextToInt(Sub(RecordText, 13, 3));
    const int32_t Points = TextToInt(Sub(RecordText, 16, 2));
    if (BlankAt(RecordText, 15) || First < 0 || First > kMaxPressureExtension ||
        Points < kMinPressurePoints || Points > kMaxPressurePoints)
        return true;
    AppendNumberValue(1, "Messdauer", 0, (Points - 1) * 2, "s");
    // Without an assessment number 2 stays free; the points start at 3 either way.
    if (!BlankAt(RecordText, 18))
        AppendTextValue(2, "Bewertung", TextToInt(Sub(RecordText, 18, 1)) == 1 ? "OK" : "Nicht OK",
                        "");
    std::string Extension;
    for (int32_t K = 1; K <= Points; ++K) {
        std::string_view Point;
        // Offsets restart with each extension record: point 21 and point 51 both sit at offset 0.
        if (K <= 20)
            Point = Sub(RecordText, 19 + 4 * (K - 1), 4);
        else if (K <= 50)
            Point = Sub(Extension, 4 * (K - 21), 4);
        else if (K <= 80)
            Point = Sub(Extension, 4 * (K - 51), 4);
        else
            Point = Sub(Extension, 4 * (K - 81), 4);
        // Points come in tenths of a pascal, so -40 is stored as -4,0. The first point has number
        // 3 and the name "P 2", its digits right-aligned to two places.
        AppendNumberValue(K + 2, "P" + IntToStrWidth(K + 1, 2), 1, TextToFloat(Point) / 10, "Pa");
        // Each extension record follows the points before it, whether or not
        // more points remain.
        if (K == 20 || K == 50 || K == 80) {
            // Gives First at point 20, First + 1 at 50 and First + 2 at 80. The fetch at the last
            // point can fail the record too, although no point would be read from it.
            std::optional<std::string> Reply = Fetch(First + (K - 20) / 30);
            if (!Reply) return false;
            Extension = std::move(*Reply);
        }
    }
    return true;
}

}  // namespace

std::string CutText(std::string_view Text, size_t Width) {
    return std::string(Text.substr(0, std::min(Text.size(), Width)));
}

std::optional<std::string> ExtensionCommand(int32_t Number) {
    // The limit keeps the number within its five places, so the command stays nine characters
    // long, as in "R305   20".
    if (Number < 0 || Number > kMaxExtensionNumber) return std::nullopt;
    return "R305" + IntToStrWidth(Number, 5);
}

bool IsRecordText(std::string_view Text, size_t MaxLength) {
    if (Text.size() > MaxLength) return false;
    return std::none_of(Text.begin(), Text.end(), [](char C) {
        // Where char is signed, a CP1252 letter such as \xFC is negative and would be taken for a
        // control character without this cast.
        const auto Byte = static_cast<unsigned char>(C);
        return Byte < 32 || Byte == 127;
    });
}

std::optional<TDateTime> DecodeRecordTime(std::string_view RecordText) {
    if (RecordText.size() < kRecordHeaderLength || !AllDigits(RecordText.substr(3, 10)))
        return std::nullopt;
    auto Two = [&](size_t At) { return TextToInt(RecordText.substr(At, 2)); };
    // Two-digit years all fall in 2000 to 2099. Seconds are not in the record and are set to zero.
    return TryEncodeDateTime({2000 + Two(3), Two(5), Two(7)}, {Two(9), Two(11), 0, 0});
}

// The result starts out as Garbled, so the early returns without an outcome of their own report a
// reply of the wrong shape. Type and subtype are filled in before the definition and date checks,
// so they are there for a skipped record too.
TRecordParse ParseRecord(std::string_view Reply, const TRecordContext& Context) {
    TRecordParse Result;
    if (!IsRecordText(Reply, kCustomerPrefixLength + kMaxRecordText)) return Result;
    std::string_view Text = Reply;
    TParsedMeasurement& M = Result.Measurement;
    // A backslash as fifth character marks a customer prefix. Four characters other than digits
    // before it make the whole reply garbled.
    if (Reply.size() >= kCustomerPrefixLength && Reply[kCustomerPrefixLength - 1] == '\\') {
        if (!AllDigits(Reply.substr(0, kCustomerPrefixLength - 1))) return Result;
        const int32_t Index = TextToInt(Reply.substr(0, kCustomerPrefixLength - 1));
        // Index 0 or one beyond the list is no error; the measurement just has no customer number.
        if (Context.CustomerNumbers != nullptr && Index > 0 &&
            static_cast<size_t>(Index) <= Context.CustomerNumbers->size())
            M.CustomerNumber = (*Context.CustomerNumbers)[static_cast<size_t>(Index - 1)];
        Text.remove_prefix(kCustomerPrefixLength);
    }
    // The first check allowed for a prefix; this one holds the rest to 200 characters, with or
    // without one.
    if (Text.size() > kMaxRecordText || Text.size() < kRecordHeaderLength ||
        !AllDigits(Text.substr(0, kRecordHeaderLength)))
        return Result;
    M.Type = TextToInt(Text.substr(0, 2));
    M.SubType = TextToInt(Text.substr(2, 1));
    const TRecordDefinition* Definition =
        Context.Definitions ? Context.Definitions->FindForRecord(M.Type, M.SubType) : nullptr;
    // Looked up before the date is decoded, so an unknown type with an impossible date counts as
    // NoDefinition.
    if (Definition == nullptr) {
        Result.Outcome = ERecordOutcome::NoDefinition;
        return Result;
    }
    const std::optional<TDateTime> Time = DecodeRecordTime(Text);
    if (!Time) {
        Result.Outcome = ERecordOutcome::BadDate;
        return Result;
    }
    M.Time = *Time;
    M.Title = Definition->Title;
    TRecordParser Parser(Context, *Definition, M);
    // Other subtypes of type 14 go through the definition's fields. The pressure test takes just
    // its title from the definition.
    const bool Whole = M.Type == kPressureTestType && M.SubType == kPressureTestSubType
                           ? Parser.ParsePressureTest(Text)
                           : Parser.ParseFields(Text);
    Result.Outcome = Whole ? ERecordOutcome::Parsed : ERecordOutcome::LinkFailed;
    return Result;
}

std::optional<std::string> SerialNumberReply(std::string_view Reply) {
    // A longer serial number is refused, not cut.
    if (!IsRecordText(Reply, kSerialNumberWidth)) return std::nullopt;
    return std::string(Reply);
}

std::optional<int32_t> FuelCountOfMeasurementRead(std::string_view Reply) {
    if (!IsRecordText(Reply, kMaxReplyText)) return std::nullopt;
    return Count(*NthField(Reply, 0));
}

std::optional<std::string> FuelNameReply(std::string_view Reply) {
    // Name is a view into the reply, and nothing is taken from it until the shape check on the
    // next line has passed.
    const std::optional<std::string_view> Name = NthField(Reply, 2);
    if (!IsRecordText(Reply, kMaxReplyText) || !Name) return std::nullopt;
    return CutText(*Name, kFuelNameWidth);
}

std::optional<TMemoryCounts> MemoryCountsReply(std::string_view Reply) {
    // Exactly ten characters: "   12    2" means 12 measurements and 2 customers.
    if (Reply.size() != 2 * kCountWidth) return std::nullopt;
    const std::optional<int32_t> Measurements = Count(Reply.substr(0, kCountWidth));
    const std::optional<int32_t> Customers = Count(Reply.substr(kCountWidth));
    if (!Measurements || !Customers) return std::nullopt;
    return TMemoryCounts{*Measurements, *Customers};
}

std::optional<std::string> CustomerNumberReply(std::string_view Reply) {
    if (!IsRecordText(Reply, kMaxReplyText)) return std::nullopt;
    // Cut first, so that text behind the 16 characters is gone before the padding is trimmed.
    return TrimBlanks(CutText(Reply, kCustomerNumberWidth));
}
