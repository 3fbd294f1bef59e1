// Fuzz target: the replies of a measurement read as the instrument sends
// them. The input's lines are replies: the first is a stored record ("R302",
// with or without its customer prefix), parsed by the delivered record
// definitions (data/rdf/DE, read from the repository's root, where
// scripts/fuzz runs); each extension record ("R305") the record asks for is
// the next line, and a record that asks for more than the input holds finds
// the link failed. Every line is also read as each of the read's other
// replies (serial number, fuel count and name, memory counts, customer
// number). Nothing may crash or read past a reply, and what is taken fits
// the table columns it goes to.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/instrument/measurements/measurement_record.h"
#include "app/instrument/recorddefs/record_definitions.h"

namespace {

void Expect(bool Condition) {
    if (!Condition) __builtin_trap();
}

bool Printable(std::string_view Text) {
    for (char C : Text) {
        const auto Byte = static_cast<unsigned char>(C);
        if (Byte < 32 || Byte == 127) return false;
    }
    return true;
}

const TRecordDefinitions& Definitions() {
    static const TRecordDefinitions* const Loaded = [] {
        auto* Made = new TRecordDefinitions();
        if (const auto Error = Made->LoadFolder("data/rdf/DE"); Error || Made->Count() == 0) {
            std::fprintf(stderr, "the record definitions of data/rdf/DE cannot be read: %s\n",
                         Error ? Error->c_str() : "none there");
            std::abort();
        }
        return Made;
    }();
    return *Loaded;
}

void CheckOtherReplies(std::string_view Reply) {
    if (const auto Serial = SerialNumberReply(Reply)) {
        Expect(Serial->size() <= kSerialNumberWidth && Printable(*Serial));
    }
    if (const auto Fuels = FuelCountOfMeasurementRead(Reply)) Expect(*Fuels >= 0);
    if (const auto Name = FuelNameReply(Reply)) {
        Expect(Name->size() <= kFuelNameWidth && Printable(*Name));
    }
    if (const auto Counts = MemoryCountsReply(Reply)) {
        Expect(Counts->Measurements >= 0 && Counts->Measurements <= 99999 &&
               Counts->Customers >= 0 && Counts->Customers <= 99999);
    }
    if (const auto Number = CustomerNumberReply(Reply)) {
        Expect(Number->size() <= kCustomerNumberWidth && Printable(*Number));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    std::vector<std::string> Lines;
    for (size_t Start = 0; Start <= Input.size() && Lines.size() < 8;) {
        const size_t End = std::min(Input.find('\n', Start), Input.size());
        Lines.emplace_back(Input.substr(Start, End - Start));
        Start = End + 1;
    }
    for (const std::string& Line : Lines) CheckOtherReplies(Line);

    static const std::vector<std::string> Fuels = {"Heizoel EL", "Erdgas E"};
    static const std::vector<std::string> Customers = {"4711", "4712"};
    TRecordContext Context;
    Context.Definitions = &Definitions();
    Context.Fuels = &Fuels;
    Context.CustomerNumbers = &Customers;
    size_t Next = 1;
    int32_t Fetched = 0;
    Context.FetchExtension = [&](int32_t Number) -> std::optional<std::string> {
        // The reader asks for extension records by their 5-character numbers.
        Expect(Number >= 0 && Number <= 99999 && ExtensionCommand(Number).has_value());
        ++Fetched;
        if (Next >= Lines.size() || !IsRecordText(Lines[Next], kMaxRecordText)) return {};
        return Lines[Next++];
    };
    const TRecordParse Parse = ParseRecord(Lines[0], Context);
    // A record asks for at most three extension records (the pressure test);
    // each "EA" field for one more, up to the definition's field count.
    Expect(Fetched <= kMaxRecordFields);
    if (Parse.Outcome != ERecordOutcome::Parsed) return 0;
    const TParsedMeasurement& M = Parse.Measurement;
    Expect(M.Type >= 0 && M.Type <= 99 && M.SubType >= 0 && M.SubType <= 9);
    Expect(M.CustomerNumber.empty() || M.CustomerNumber == Customers[0] ||
           M.CustomerNumber == Customers[1]);
    int32_t LastNr = 0;
    for (const TMeasuredValue& V : M.Values) {
        Expect(V.Nr > LastNr && V.Value.size() <= kValueTextWidth && Printable(V.Value) &&
               V.Decimals >= 0);
        LastNr = V.Nr;
    }
    return 0;
}
