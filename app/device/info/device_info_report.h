// The text report of the device information window: identification, clock,
// general settings and the sensor report, built from the instrument's
// replies, and the print command lines that print it.
//
// The report is built against a question function (send a command, get its
// reply), so that its layout is tested from fixed replies as well as
// against the simulated instrument. Every reply is checked whole against
// its command's shape. A missing or garbled reply ends the questions: the
// report then shows only what was received, its other values stay empty
// (never a zero or a list's first entry that would read as a value), and
// it says it is incomplete.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TDeviceInfoInputs {
    // Sends one command and returns its reply; nothing when none came.
    std::function<std::optional<std::string>(const std::string& Command)> Ask;
    // The PC's date and time as the report's heading shows it.
    std::string TakenAt;
    // The clock text of the instrument's stamp "20YYMMDDhhmmss".
    std::function<std::string(const std::string& Stamp)> ClockText;
};

struct TDeviceInfoReport {
    std::vector<std::string> Lines;  // CP1252, in the order the commands are sent
    bool Complete = true;            // every reply came, in its shape
};

TDeviceInfoReport BuildDeviceInfoReport(const TDeviceInfoInputs& Inputs);

// The last line of an incomplete report, and the first printed line of it.
extern const char* const DeviceInfoIncompleteText;

// The print command lines of a report: title, font, the note when the report
// is incomplete, then "T+" + line and "NL" for every line.
std::vector<std::string> DeviceInfoPrintLines(const std::vector<std::string>& Lines,
                                              bool Complete = true);
