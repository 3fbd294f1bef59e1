// The text report of the device information window: identification, clock,
// general settings and the sensor report, built from the instrument's
// replies, and the print command lines that print it.
//
// The report is built against a question function (send a command, get its
// reply), so that its layout is tested from fixed replies as well as
// against the simulated instrument. Every reply is untrusted: short, empty
// or garbled replies give empty texts, zeros or the first entry of a list.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TDeviceInfoInputs {
    // Sends one command and returns its reply (empty when none came).
    std::function<std::string(const std::string& Command)> Ask;
    // The PC's date and time as the report's heading shows it.
    std::string TakenAt;
    // The clock text of the instrument's stamp "20YYMMDDhhmmss".
    std::function<std::string(const std::string& Stamp)> ClockText;
};

// The report's lines (CP1252), in the order the commands are sent.
std::vector<std::string> BuildDeviceInfoReport(const TDeviceInfoInputs& Inputs);

// The print command lines of a report: title, font, then "T+" + line and
// "NL" for every line.
std::vector<std::string> DeviceInfoPrintLines(const std::vector<std::string>& Lines);
