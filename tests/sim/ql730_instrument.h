// The simulated QL730: its registers and how it answers each command.
//
// Test equipment, not part of the program. One command text (without its CR)
// goes in, one reply text (without its CR) comes out; the I/O around it is
// TQl730Simulator's. Writes of the configuration tables land in a pending
// copy and only reach the tables when the matching confirmation command
// carries the right code, which sets that table's committed flag; a wrong
// code answers "ERR" and changes nothing. Anything the instrument does not
// know is answered with "?".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct TQl730State {
    // Identification and plain read-only registers: "R001", "R002", "R004",
    // "R005", "R007", "R140", "R158", "R152", "R166".
    std::map<std::string, std::string> Registers;
    std::string Clock = "261212083000";  // YYMMDDhhmmss
    std::string Settings;                // 20 characters
    std::array<std::string, 9> SensorReports;
    std::array<std::array<int, 5>, 4> Screens{};
    std::array<std::array<int, 8>, 8> Printout{};
    // The shapes a healthy instrument may answer in besides the full one:
    // a printout page or a display screen with only its first fields (the
    // last page with its six positions 56-61), display bytes with leading
    // blanks instead of zeros. Short fuel lines, a short sensor mask ("R166")
    // or temperature ("R158") are set through their registers and lines.
    std::array<size_t, 8> PrintoutReplyFields{8, 8, 8, 8, 8, 8, 8, 8};
    std::array<size_t, 4> ScreenReplyFields{5, 5, 5, 5};
    bool DisplayBytesBlankPadded = false;
    std::array<std::string, 10> Footer;
    std::vector<std::string> Fuels;          // record lines, fuel 1 first
    std::array<uint8_t, 8 * 128> Display{};  // page p, column c at p * 128 + c
    std::vector<std::string> Measurements;
    std::vector<std::string> Customers;  // number (16) + two blanks + name (20)
    std::map<int, std::string> Extensions;
    size_t CustomerCapacity = 100;

    // Effects of commands, for tests to inspect.
    bool ServiceMode = false;
    bool SettingsCommitted = false;
    bool DisplayCommitted = false;
    bool PrintoutCommitted = false;
    bool FooterCommitted = false;
    bool FuelsCommitted = false;
    int DisplayReadsEnded = 0;  // "W904"
    std::vector<int> SoftKeys;  // "W9061".."W9064"
};

class TQl730Instrument {
public:
    TQl730Instrument();

    // Lines "key value" (the value is the rest of the line after one blank);
    // "#" starts a comment. Keys: a register name (R001 ...), clock, settings,
    // sensor <i> <text>, screen <s> <5 codes>, printout <p> <up to 8 codes>,
    // footer <n> <text>, fuel <line>, customer <text>, measurement <text>,
    // extension <n> <text>, display <p> <c> <value>, capacity <n>,
    // printoutfields <p> <1..8>, screenfields <s> <1..5>, displaybytes
    // blank|zero. Returns an error text naming the line, or nothing.
    std::optional<std::string> LoadFixture(const std::string& Text);
    std::optional<std::string> LoadFixtureFile(const std::string& Path);

    std::string Answer(const std::string& Command);

    TQl730State& State() { return State_; }
    const TQl730State& State() const { return State_; }

private:
    std::string Read(const std::string& Reg, const std::string& Arg);
    std::string Write(const std::string& Reg, const std::string& Data);

    TQl730State State_;
    std::optional<std::string> PendingSettings_;
    std::map<int, std::array<int, 5>> PendingScreens_;
    std::map<int, std::array<int, 8>> PendingPrintout_;
    std::optional<std::string> PendingFooter_;
    std::map<int, std::string> PendingFuels_;
};
