// Register store and command answers of the simulated QL730; see
// ql730_instrument.h.
#include "tests/sim/ql730_instrument.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

const char* const kOk = "OK";
const char* const kRefused = "ERR";
const char* const kUnknown = "?";

// A number written with blanks or leading zeros in a fixed field; nothing
// when the field holds anything but blanks and at most one run of digits.
std::optional<int> ParseField(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 1000000) return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

// Consecutive fields of `width` characters.
template <size_t N>
bool ParseFields(const std::string& text, size_t width, std::array<int, N>& out, size_t count) {
    if (text.size() != width * count || count > N) return false;
    out.fill(0);
    for (size_t k = 0; k < count; ++k) {
        auto v = ParseField(text.substr(k * width, width));
        if (!v) return false;
        out[k] = *v;
    }
    return true;
}

std::string Fixed(int value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*d", width, value);
    return buf;
}

std::string Zero(int value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

std::string PadCut(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

}  // namespace

TQl730Instrument::TQl730Instrument() {
    TQl730State& s = State_;
    s.Registers["R001"] = "QL730";
    s.Registers["R005"] = "Standard";
    s.Registers["R004"] = "00012345";
    s.Registers["R002"] = "V1.40";
    s.Registers["R007"] = "Vostral Messtechnik";
    s.Registers["R140"] = "01" + PadCut("Francais", 30);
    s.Registers["R158"] = "    21.5";
    s.Registers["R152"] = "  1234.5   210.0   330.0   440.0  1510.0   620.0   730.0   840.0";
    s.Registers["R166"] = "111111111";
    s.Settings = "100110211  301001010";
    for (size_t i = 0; i < s.SensorReports.size(); ++i)
        s.SensorReports[i] = Fixed(static_cast<int>(i * 10), 8) + "   0   0";
    for (size_t k = 0; k < s.Display.size(); ++k) s.Display[k] = static_cast<uint8_t>(k * 7 + 1);
}

std::optional<std::string> TQl730Instrument::LoadFixtureFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    std::ostringstream text;
    text << in.rdbuf();
    return LoadFixture(text.str());
}

std::optional<std::string> TQl730Instrument::LoadFixture(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t blank = line.find(' ');
        std::string key = line.substr(0, blank);
        std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        auto fail = [&] { return "fixture line " + std::to_string(number) + ": " + line; };
        // Splits "<number> <rest>" for the indexed keys.
        auto indexed = [&](size_t limit, int& index, std::string& rest) {
            size_t sep = value.find(' ');
            auto v = ParseField(value.substr(0, sep));
            if (!v || *v < 0 || static_cast<size_t>(*v) >= limit) return false;
            index = *v;
            rest = sep == std::string::npos ? std::string() : value.substr(sep + 1);
            return true;
        };
        auto codes = [&](const std::string& rest, std::vector<int>& out) {
            std::istringstream words(rest);
            std::string w;
            while (words >> w) {
                auto v = ParseField(w);
                if (!v) return false;
                out.push_back(*v);
            }
            return true;
        };
        TQl730State& s = State_;
        int index = 0;
        std::string rest;
        std::vector<int> list;
        if (key.size() == 4 && key[0] == 'R') {
            s.Registers[key] = value;
        } else if (key == "clock") {
            s.Clock = value;
        } else if (key == "settings") {
            s.Settings = PadCut(value, 20);
        } else if (key == "sensor") {
            if (!indexed(s.SensorReports.size(), index, rest)) return fail();
            s.SensorReports[index] = rest;
        } else if (key == "screen") {
            if (!indexed(4, index, rest) || !codes(rest, list) || list.size() != 5) return fail();
            for (size_t k = 0; k < 5; ++k) s.Screens[index][k] = list[k];
        } else if (key == "printout") {
            if (!indexed(8, index, rest) || !codes(rest, list) || list.size() > 8) return fail();
            s.Printout[index].fill(0);
            for (size_t k = 0; k < list.size(); ++k) s.Printout[index][k] = list[k];
        } else if (key == "footer") {
            if (!indexed(10, index, rest)) return fail();
            s.Footer[index] = rest;
        } else if (key == "fuel") {
            s.Fuels.push_back(value);
        } else if (key == "customer") {
            s.Customers.push_back(value);
        } else if (key == "measurement") {
            s.Measurements.push_back(value);
        } else if (key == "extension") {
            if (!indexed(100000, index, rest)) return fail();
            s.Extensions[index] = rest;
        } else if (key == "display") {
            if (!indexed(8, index, rest) || !codes(rest, list) || list.size() != 2 || list[0] < 0 ||
                list[0] > 127 || list[1] < 0 || list[1] > 255)
                return fail();
            s.Display[static_cast<size_t>(index) * 128 + static_cast<size_t>(list[0])] =
                static_cast<uint8_t>(list[1]);
        } else if (key == "printoutfields" || key == "screenfields") {
            const bool page = key == "printoutfields";
            if (!indexed(page ? 8 : 4, index, rest) || !codes(rest, list) || list.size() != 1 ||
                list[0] < 1 || list[0] > (page ? 8 : 5))
                return fail();
            (page ? s.PrintoutReplyFields[index] : s.ScreenReplyFields[index]) =
                static_cast<size_t>(list[0]);
        } else if (key == "displaybytes") {
            if (value != "blank" && value != "zero") return fail();
            s.DisplayBytesBlankPadded = value == "blank";
        } else if (key == "capacity") {
            auto v = ParseField(value);
            if (!v || *v < 0) return fail();
            s.CustomerCapacity = static_cast<size_t>(*v);
        } else {
            return fail();
        }
    }
    return std::nullopt;
}

std::string TQl730Instrument::Answer(const std::string& command) {
    if (command == "KALIBRA591") {
        State_.ServiceMode = true;
        return kOk;
    }
    if (command.size() < 4) return kUnknown;
    std::string reg = command.substr(0, 4);
    std::string rest = command.substr(4);
    if (reg[0] == 'R') return Read(reg, rest);
    if (reg[0] == 'W') return Write(reg, rest);
    return kUnknown;
}

std::string TQl730Instrument::Read(const std::string& reg, const std::string& arg) {
    TQl730State& s = State_;
    auto plain = s.Registers.find(reg);
    if (plain != s.Registers.end() && arg.empty()) return plain->second;
    if (reg == "R148" && arg.empty()) return s.Clock;
    if (reg == "R125" && arg.empty()) return s.Settings;
    if (reg == "R402" && arg.empty()) return std::to_string(s.Fuels.size()) + ";X;X";
    if (reg == "R301" && arg.empty())
        return Fixed(static_cast<int>(s.Measurements.size()), 5) +
               Fixed(static_cast<int>(s.Customers.size()), 5);

    auto index = ParseField(arg);
    if (!index || *index < 0) return kUnknown;
    const size_t i = static_cast<size_t>(*index);
    if (reg == "R161" && arg.size() == 2 && i < s.SensorReports.size()) return s.SensorReports[i];
    if (reg == "R134" && arg.size() == 2 && i < s.Footer.size()) return s.Footer[i];
    if (reg == "R401" && arg.size() == 2 && i >= 1 && i <= s.Fuels.size()) return s.Fuels[i - 1];
    if (reg == "R302" && arg.size() == 5 && i < s.Measurements.size()) return s.Measurements[i];
    if (reg == "R303" && arg.size() == 5 && i < s.Customers.size()) return s.Customers[i];
    if (reg == "R305" && arg.size() == 5) {
        auto it = s.Extensions.find(*index);
        return it == s.Extensions.end() ? kUnknown : it->second;
    }
    // The display registers answer only in service mode.
    if (reg == "R136" && arg.size() == 2 && i < 4 && s.ServiceMode) {
        std::string reply;
        for (size_t k = 0; k < std::min<size_t>(s.ScreenReplyFields[i], 5); ++k)
            reply += Fixed(s.Screens[i][k], 4);
        return reply;
    }
    if (reg == "R132" && arg.size() == 2 && i < 8) {
        std::string reply;
        for (size_t k = 0; k < std::min<size_t>(s.PrintoutReplyFields[i], 8); ++k)
            reply += Fixed(s.Printout[i][k], 4);
        return reply;
    }
    if (reg == "R951" && arg.size() == 2 && s.ServiceMode) {
        size_t page = static_cast<size_t>(arg[0] - '0'),
               quarter = static_cast<size_t>(arg[1] - '0');
        if (page > 7 || quarter > 3) return kUnknown;
        std::string reply;
        for (size_t k = 0; k < 32; ++k) {
            const int value = s.Display[page * 128 + quarter * 32 + k];
            reply += s.DisplayBytesBlankPadded ? Fixed(value, 3) : Zero(value, 3);
        }
        return reply;
    }
    return kUnknown;
}

std::string TQl730Instrument::Write(const std::string& reg, const std::string& data) {
    TQl730State& s = State_;
    auto digitsOnly = [](const std::string& t) {
        for (char c : t)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        return !t.empty();
    };
    if (reg == "W148") {
        if (data.size() != 12 || !digitsOnly(data)) return kRefused;
        s.Clock = data;
        return kOk;
    }
    if (reg == "W125") {
        if (data.size() != 20) return kRefused;
        PendingSettings_ = data;
        s.SettingsCommitted = false;
        return kOk;
    }
    if (reg == "W129") {
        if (data != "274910") return kRefused;
        if (PendingSettings_) s.Settings = *PendingSettings_;
        PendingSettings_.reset();
        s.SettingsCommitted = true;
        return kOk;
    }
    if (reg == "W136") {
        auto screen = ParseField(data.substr(0, 2));
        std::array<int, 5> codes{};
        if (data.size() < 2 || !screen || *screen < 0 || *screen > 3 ||
            !ParseFields(data.substr(2), 4, codes, 5))
            return kRefused;
        PendingScreens_[*screen] = codes;
        s.DisplayCommitted = false;
        return kOk;
    }
    if (reg == "W137") {
        if (data != "48205") return kRefused;
        for (auto& [screen, codes] : PendingScreens_)
            s.Screens[static_cast<size_t>(screen)] = codes;
        PendingScreens_.clear();
        s.DisplayCommitted = true;
        return kOk;
    }
    if (reg == "W132") {
        auto page = ParseField(data.substr(0, 2));
        std::array<int, 8> codes{};
        if (data.size() < 2 || !page || *page < 0 || *page > 7 ||
            !ParseFields(data.substr(2), 4, codes, *page == 7 ? 6 : 8))
            return kRefused;
        PendingPrintout_[*page] = codes;
        s.PrintoutCommitted = false;
        return kOk;
    }
    if (reg == "W133") {
        if (data != "64017") return kRefused;
        for (auto& [page, codes] : PendingPrintout_) s.Printout[static_cast<size_t>(page)] = codes;
        PendingPrintout_.clear();
        s.PrintoutCommitted = true;
        return kOk;
    }
    if (reg == "W134") {
        if (data.size() > 24) return kRefused;
        PendingFooter_ = data;
        s.FooterCommitted = false;
        return kOk;
    }
    if (reg == "W135") {
        auto line = ParseField(data.substr(0, 2));
        if (data.size() != 7 || !line || *line < 0 || *line > 9 || data.substr(2) != "60384" ||
            !PendingFooter_)
            return kRefused;
        s.Footer[static_cast<size_t>(*line)] = *PendingFooter_;
        PendingFooter_.reset();
        s.FooterCommitted = true;
        return kOk;
    }
    if (reg == "W401") {
        auto number = ParseField(data.substr(0, data.find(';')));
        if (!number || *number < 1 || *number > 30 || data.empty() || data.back() != ';')
            return kRefused;
        PendingFuels_[*number] = data;
        s.FuelsCommitted = false;
        return kOk;
    }
    if (reg == "W402") {
        size_t sep = data.find(';');
        auto count = ParseField(data.substr(0, sep));
        if (!count || *count < 0 || *count > 30 || sep == std::string::npos) return kRefused;
        s.Fuels.resize(static_cast<size_t>(*count));
        for (auto& [number, line] : PendingFuels_)
            if (number <= *count) s.Fuels[static_cast<size_t>(number - 1)] = line;
        PendingFuels_.clear();
        s.FuelsCommitted = true;
        return kOk;
    }
    if (reg == "W303") {
        if (data.size() != 38) return kRefused;
        if (s.Customers.size() >= s.CustomerCapacity) return "\\";
        s.Customers.push_back(data);
        return kOk;
    }
    if (reg == "W301") {
        if (data != "402316") return kRefused;
        s.Customers.clear();
        return kOk;
    }
    if (reg == "W304") {
        if (data != "150462") return kRefused;
        s.Measurements.clear();
        s.Extensions.clear();
        return kOk;
    }
    if (reg == "W904" && data.empty()) {
        s.ServiceMode = false;
        ++s.DisplayReadsEnded;
        return kOk;
    }
    if (reg == "W906" && data.size() == 1 && data[0] >= '1' && data[0] <= '4') {
        s.SoftKeys.push_back(data[0] - '0');
        return kOk;
    }
    return kUnknown;
}
