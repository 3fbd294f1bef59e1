// One fuel of the instrument's fuel list, and the texts it travels in: the
// record line of the fuel table files (.ftb) and of the instrument's "R401"
// reply, and the "W401"/"W402" commands that write the list back.
//
// A record line is the eleven fields N;ID;Description;Co2Max;A2;B;RefO2;
// Vatr;Vaf;HU;Special. Numbers go out with the decimal comma and a fixed
// number of decimals per field; on the way in, "," or "." is taken and a
// missing or unreadable field reads as 0, so an instrument reply or a file
// line of any shape gives a record and never an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TFuelRecord {
    int16_t N = 0;
    int32_t ID = 0;
    std::string Description;  // CP1252, at most FuelDescriptionLength bytes
    double Co2Max = 0;
    double A2 = 0;
    double B = 0;
    double RefO2 = 0;
    double Vatr = 0;
    double Vaf = 0;
    double HU = 0;
    int16_t Special = 0;  // soot flag
};

inline constexpr size_t FuelDescriptionLength = 30;
// The instrument takes up to 30 fuels, and makes at most 15 of them active.
inline constexpr int MaxFuelsSent = 30;
inline constexpr int MaxFuelsActive = 15;

TFuelRecord ParseFuelLine(std::string_view Line);
// A fuel table file's fuels: one a line, an empty line too (a fuel of zeros).
// Every other line is a record line of the shape FuelReply takes. Takes any
// lines and never throws; nothing for a file without a line or with a line
// of another shape (a customer list, a damaged or binary file): such a file
// replaces no list.
std::optional<std::vector<TFuelRecord>> FuelFileRecords(const std::vector<std::string>& Lines);
std::string FuelLine(const TFuelRecord& Fuel);

// "R401" and the fuel's 1-based number in two digits.
std::string FuelReadCommand(int Number);
// "W401", Number, ";", then every field from ID on, each followed by ";".
std::string FuelWriteCommand(int Number, const TFuelRecord& Fuel);
// "W402", the count, ";X;X;".
std::string FuelCountCommand(int Count);
// The number of fuels in the instrument from the "R402" reply.
int32_t FuelCountOfReply(std::string_view Reply);

// The instrument's replies checked whole (see reply_shape.h): "R402" is the
// count as digits before the first ";"; "R401" is a record line of one to
// eleven fields (those left out are 0), a ";" after the last one allowed,
// every number a number that fits its field and a name of printable
// characters, of which the first 30 are kept. Nothing for any other shape.
std::optional<int32_t> FuelCountReply(std::string_view Reply);
std::optional<TFuelRecord> FuelReply(std::string_view Reply);
