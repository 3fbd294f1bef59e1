// One stored measurement record of the instrument, parsed by its type's
// record definition into the measurement's header and its measured values.
//
// A record reply is one line: an optional customer prefix "nnnn\" (the
// 1-based index of the record's customer number in the list the read took
// from the instrument), then the type (2 digits), the subtype (1 digit), the
// date and time "YYMMDDhhmm", and the fields at the positions of the
// definition. A field coded "EA" continues the record with an extension
// record that the parser fetches through a callback; the pressure test
// (type 14, subtype 1) has its own layout with up to three extension records.
//
// The reply is hostile: it is checked whole before anything is taken from
// it, and nothing here can index past its end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/instrument/recorddefs/record_definitions.h"
#include "platform/datetime/datetime.h"

// Widths of the table fields the values go into.
inline constexpr size_t kValueNameWidth = 30;
inline constexpr size_t kValueTextWidth = 20;
inline constexpr size_t kValueUnitWidth = 20;
// A record text after its prefix, and an extension record, hold at most this.
inline constexpr size_t kMaxRecordText = 200;
inline constexpr size_t kCustomerPrefixLength = 5;
// Type, subtype and "YYMMDDhhmm".
inline constexpr size_t kRecordHeaderLength = 13;
// The assessment texts of the heating check: 8 groups of 6 (CP1252).
inline constexpr int32_t kHeatingCheckGroups = 8;
extern const std::array<std::array<const char*, 6>, kHeatingCheckGroups> HeatingCheckOptions;
// The durations of the "MW" code, by index 0..4.
extern const std::array<const char*, 5> MeasureDurations;

// One row of the measured values.
struct TMeasuredValue {
    int32_t Nr = 0;
    std::string Name;
    std::string Value;  // cut to kValueTextWidth
    std::string Unit;
    int32_t Decimals = 0;  // 0 for text values
};

struct TParsedMeasurement {
    int32_t Type = 0;
    int32_t SubType = 0;
    std::string Title;  // the definition's
    TDateTime Time = 0;
    std::string CustomerNumber;  // empty without a valid prefix
    std::vector<TMeasuredValue> Values;
};

enum class ERecordOutcome {
    Parsed,        // Measurement holds the header and the values
    NoDefinition,  // no loaded definition has the type and subtype: skipped
    BadDate,       // the date or time cannot be: skipped
    Garbled,       // not the shape of a record: the transfer failed
    LinkFailed,    // an extension record could not be fetched: the transfer failed
};

struct TRecordParse {
    ERecordOutcome Outcome = ERecordOutcome::Garbled;
    TParsedMeasurement Measurement;
};

// What the parse of one record uses besides the reply.
struct TRecordContext {
    const TRecordDefinitions* Definitions = nullptr;
    const std::vector<std::string>* Fuels = nullptr;            // may be null
    const std::vector<std::string>* CustomerNumbers = nullptr;  // may be null
    // The texts of the "JN" code.
    std::string YesText = "Ja";
    std::string NoText = "Nein";
    // Fetches extension record Number ("R305" + Number right-aligned in 5
    // characters); nothing when the link failed or the reply was not an
    // extension record.
    std::function<std::optional<std::string>(int32_t Number)> FetchExtension;
};

// The command that fetches extension record Number; nothing when Number does
// not fit the command's 5 characters.
std::optional<std::string> ExtensionCommand(int32_t Number);
// Text cut to Width bytes, as a table column holds it.
std::string CutText(std::string_view Text, size_t Width);
// At most MaxLength bytes, none a control character or DEL.
bool IsRecordText(std::string_view Text, size_t MaxLength);
// The date and time of a record text (characters 4 to 13); nothing when it
// is not a date and time that exists.
std::optional<TDateTime> DecodeRecordTime(std::string_view RecordText);
// Parses one "R302" reply.
TRecordParse ParseRecord(std::string_view Reply, const TRecordContext& Context);

// The other replies of a measurement read, each checked whole; nothing when
// the reply has another shape.
// The instrument holds at most 16 fuels, a fuel name at most 60 characters,
// a customer number at most 16, a serial number at most 20.
inline constexpr int32_t kMaxMeasurementFuels = 16;
inline constexpr size_t kFuelNameWidth = 60;
inline constexpr size_t kCustomerNumberWidth = 16;
inline constexpr size_t kSerialNumberWidth = 20;
// "R004": the serial number.
std::optional<std::string> SerialNumberReply(std::string_view Reply);
// "R402": the number of fuels, the first ";"-separated field (not capped).
std::optional<int32_t> FuelCountOfMeasurementRead(std::string_view Reply);
// "R401nn": the fuel's name, the third ";"-separated field, cut to its width.
std::optional<std::string> FuelNameReply(std::string_view Reply);
// "R301": the number of stored measurements and of customer numbers, 5
// characters each.
struct TMemoryCounts {
    int32_t Measurements = 0;
    int32_t Customers = 0;
};
std::optional<TMemoryCounts> MemoryCountsReply(std::string_view Reply);
// "R303nnnnn": the customer number, the first 16 characters trimmed.
std::optional<std::string> CustomerNumberReply(std::string_view Reply);
