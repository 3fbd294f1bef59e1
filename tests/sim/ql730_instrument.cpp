// Register store and command answers of the simulated QL730; see
// ql730_instrument.h.
#include "tests/sim/ql730_instrument.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Answers command strings from a state held in memory. Answer splits a command into a
// four-character register and its argument, and the first letter sends it to Read or Write.
// Settings, screens, printout pages, footer lines and fuels are written in two steps: the data
// waits in a pending member until a second command with the right content moves it to State_. Read
// looks at State_ alone, so waiting data does not show. The constructor fills in defaults, which a
// fixture text can replace or extend.
const char* const kOk = "OK";
const char* const kRefused = "ERR";
const char* const kUnknown = "?";

// A number written with blanks or leading zeros in a fixed field; nothing
// when the field holds anything but blanks and at most one run of digits.
std::optional<int> ParseField(const std::string& Text) {
    size_t I = 0;
    while (I < Text.size() && Text[I] == ' ') ++I;
    bool Negative = false;
    // One minus sign may stand directly before the digits: "  -5" gives -5, while "- 5" is
    // refused.
    if (I < Text.size() && Text[I] == '-') {
        Negative = true;
        ++I;
    }
    // An empty field, a field of blanks and a lone minus sign all end here.
    if (I == Text.size()) return std::nullopt;
    long Value = 0;
    for (; I < Text.size(); ++I) {
        // Also refuses blanks after the digits, so "5 " is not a number.
        if (!std::isdigit(static_cast<unsigned char>(Text[I]))) return std::nullopt;
        Value = Value * 10 + (Text[I] - '0');
        // Checked after each digit, so Value cannot overflow however long the text is; 1000000
        // still passes.
        if (Value > 1000000) return std::nullopt;
    }
    return static_cast<int>(Negative ? -Value : Value);
}

// Consecutive fields of `width` characters.
template <size_t N>
bool ParseFields(const std::string& Text, size_t Width, std::array<int, N>& Out, size_t Count) {
    // The length must fit exactly, and Count may not exceed the array, which keeps Out[K] in
    // range.
    if (Text.size() != Width * Count || Count > N) return false;
    // Elements past Count stay 0. After a failure Out may be partly filled, so callers use it only
    // on true.
    Out.fill(0);
    for (size_t K = 0; K < Count; ++K) {
        auto V = ParseField(Text.substr(K * Width, Width));
        if (!V) return false;
        Out[K] = *V;
    }
    return true;
}

// Right-aligned with blanks. Width is a minimum: Fixed(7, 4) gives "   7", but a longer number is
// not cut.
std::string Fixed(int Value, int Width) {
    char Buf[32];
    std::snprintf(Buf, sizeof Buf, "%*d", Width, Value);
    return Buf;
}

// As Fixed, but filled with zeros: Zero(7, 3) gives "007".
std::string Zero(int Value, int Width) {
    char Buf[32];
    std::snprintf(Buf, sizeof Buf, "%0*d", Width, Value);
    return Buf;
}

// Brings a text to exactly Width characters, filling with blanks at the end or cutting there.
std::string PadCut(std::string Text, size_t Width) {
    Text.resize(Width, ' ');
    return Text;
}

}  // namespace

TQl730Instrument::TQl730Instrument() {
    TQl730State& S = State_;
    S.Registers["R001"] = "QL730";
    S.Registers["R005"] = "Standard";
    S.Registers["R004"] = "00012345";
    S.Registers["R002"] = "V1.40";
    S.Registers["R007"] = "Vostral Messtechnik";
    S.Registers["R140"] = "01" + PadCut("Francais", 30);
    S.Registers["R158"] = "    21.5";
    S.Registers["R152"] = "  1234.5   210.0   330.0   440.0  1510.0   620.0   730.0   840.0";
    S.Registers["R166"] = "111111111";
    // Exactly 20 characters, the length that W125 demands and the fixture loader pads or cuts to.
    S.Settings = "100110211  301001010";
    for (size_t I = 0; I < S.SensorReports.size(); ++I)
        S.SensorReports[I] = Fixed(static_cast<int>(I * 10), 8) + "   0   0";
    // The cast keeps the low byte, so the pattern wraps: K = 36 gives 253, K = 37 gives 260 and is
    // stored as 4.
    for (size_t K = 0; K < S.Display.size(); ++K) S.Display[K] = static_cast<uint8_t>(K * 7 + 1);
}

// An empty result means success; otherwise it holds the error text.
std::optional<std::string> TQl730Instrument::LoadFixtureFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return "cannot read " + Path;
    std::ostringstream Text;
    Text << In.rdbuf();
    return LoadFixture(Text.str());
}

// Lines take effect one by one, so when a line is refused those before it stay applied. Fuels,
// customers and measurements are appended, while the other keys overwrite.
std::optional<std::string> TQl730Instrument::LoadFixture(const std::string& Text) {
    std::istringstream In(Text);
    std::string Line;
    for (int number = 1; std::getline(In, Line); ++number) {
        // getline leaves the carriage return of a CRLF file in place, and it would otherwise
        // become part of the value.
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty() || Line[0] == '#') continue;
        size_t Blank = Line.find(' ');
        // Without a blank, Blank is npos and the whole line becomes the key, with an empty value.
        std::string Key = Line.substr(0, Blank);
        std::string Value = Blank == std::string::npos ? std::string() : Line.substr(Blank + 1);
        auto Fail = [&] { return "fixture line " + std::to_string(number) + ": " + Line; };
        // Splits "<number> <rest>" for the indexed keys.
        auto Indexed = [&](size_t Limit, int& Index, std::string& Rest) {
            size_t Sep = Value.find(' ');
            auto V = ParseField(Value.substr(0, Sep));
            // Limit is exclusive. For "3 12 14" Index becomes 3 and Rest "12 14"; an empty value
            // fails in ParseField.
            if (!V || *V < 0 || static_cast<size_t>(*V) >= Limit) return false;
            Index = *V;
            Rest = Sep == std::string::npos ? std::string() : Value.substr(Sep + 1);
            return true;
        };
        auto Codes = [&](const std::string& Rest, std::vector<int>& Out) {
            std::istringstream Words(Rest);
            std::string W;
            while (Words >> W) {
                auto V = ParseField(W);
                if (!V) return false;
                Out.push_back(*V);
            }
            return true;
        };
        TQl730State& S = State_;
        int Index = 0;
        std::string Rest;
        std::vector<int> List;
        // A value stored here is found first by Read, so a fixture line for R148 would hide the
        // clock.
        if (Key.size() == 4 && Key[0] == 'R') {
            S.Registers[Key] = Value;
        } else if (Key == "clock") {
            S.Clock = Value;
        } else if (Key == "settings") {
            S.Settings = PadCut(Value, 20);
        } else if (Key == "sensor") {
            if (!Indexed(S.SensorReports.size(), Index, Rest)) return Fail();
            S.SensorReports[Index] = Rest;
        } else if (Key == "screen") {
            // A screen needs all five codes, whereas a printout page may list fewer than eight and
            // has the remaining ones set to 0.
            if (!Indexed(4, Index, Rest) || !Codes(Rest, List) || List.size() != 5) return Fail();
            for (size_t K = 0; K < 5; ++K) S.Screens[Index][K] = List[K];
        } else if (Key == "printout") {
            if (!Indexed(8, Index, Rest) || !Codes(Rest, List) || List.size() > 8) return Fail();
            S.Printout[Index].fill(0);
            for (size_t K = 0; K < List.size(); ++K) S.Printout[Index][K] = List[K];
        } else if (Key == "footer") {
            if (!Indexed(10, Index, Rest)) return Fail();
            S.Footer[Index] = Rest;
        } else if (Key == "fuel") {
            S.Fuels.push_back(Value);
        } else if (Key == "customer") {
            S.Customers.push_back(Value);
        } else if (Key == "measurement") {
            S.Measurements.push_back(Value);
        } else if (Key == "extension") {
            // The limit matches the five-character argument of R305, whose largest number is
            // 99999.
            if (!Indexed(100000, Index, Rest)) return Fail();
            S.Extensions[Index] = Rest;
        } else if (Key == "display") {
            // Takes page, column and byte value: "display 2 5 255" sets element 2 * 128 + 5 = 261
            // to 255.
            if (!Indexed(8, Index, Rest) || !Codes(Rest, List) || List.size() != 2 || List[0] < 0 ||
                List[0] > 127 || List[1] < 0 || List[1] > 255)
                return Fail();
            S.Display[static_cast<size_t>(Index) * 128 + static_cast<size_t>(List[0])] =
                static_cast<uint8_t>(List[1]);
        } else if (Key == "printoutfields" || Key == "screenfields") {
            // Sets how many fields the reply for one page or screen carries, which lets a fixture
            // produce shortened replies.
            const bool Page = Key == "printoutfields";
            if (!Indexed(Page ? 8 : 4, Index, Rest) || !Codes(Rest, List) || List.size() != 1 ||
                List[0] < 1 || List[0] > (Page ? 8 : 5))
                return Fail();
            (Page ? S.PrintoutReplyFields[Index] : S.ScreenReplyFields[Index]) =
                static_cast<size_t>(List[0]);
        } else if (Key == "displaybytes") {
            if (Value != "blank" && Value != "zero") return Fail();
            S.DisplayBytesBlankPadded = Value == "blank";
        } else if (Key == "capacity") {
            auto V = ParseField(Value);
            if (!V || *V < 0) return Fail();
            S.CustomerCapacity = static_cast<size_t>(*V);
        } else {
            return Fail();
        }
    }
    return std::nullopt;
}

std::string TQl730Instrument::Answer(const std::string& Command) {
    if (Command == "KALIBRA591") {
        State_.ServiceMode = true;
        return kOk;
    }
    // Needed before the split: substr(4) throws on a text shorter than four characters.
    if (Command.size() < 4) return kUnknown;
    std::string Reg = Command.substr(0, 4);
    std::string Rest = Command.substr(4);
    if (Reg[0] == 'R') return Read(Reg, Rest);
    if (Reg[0] == 'W') return Write(Reg, Rest);
    return kUnknown;
}

std::string TQl730Instrument::Read(const std::string& Reg, const std::string& Arg) {
    TQl730State& S = State_;
    // Stored registers come before the computed ones, but only for a command without an argument.
    auto Plain = S.Registers.find(Reg);
    if (Plain != S.Registers.end() && Arg.empty()) return Plain->second;
    if (Reg == "R148" && Arg.empty()) return S.Clock;
    if (Reg == "R125" && Arg.empty()) return S.Settings;
    if (Reg == "R402" && Arg.empty()) return std::to_string(S.Fuels.size()) + ";X;X";
    if (Reg == "R301" && Arg.empty())
        return Fixed(static_cast<int>(S.Measurements.size()), 5) +
               Fixed(static_cast<int>(S.Customers.size()), 5);

    // An empty argument does not parse, so a command without one that matched nothing above is
    // answered as unknown here.
    auto Index = ParseField(Arg);
    if (!Index || *Index < 0) return kUnknown;
    const size_t I = static_cast<size_t>(*Index);
    // The argument width is part of the match: "R161 0" reads sensor 0, "R1610" is unknown.
    if (Reg == "R161" && Arg.size() == 2 && I < S.SensorReports.size()) return S.SensorReports[I];
    if (Reg == "R134" && Arg.size() == 2 && I < S.Footer.size()) return S.Footer[I];
    // Fuels are numbered from 1 in the command, while the vector starts at 0.
    if (Reg == "R401" && Arg.size() == 2 && I >= 1 && I <= S.Fuels.size()) return S.Fuels[I - 1];
    if (Reg == "R302" && Arg.size() == 5 && I < S.Measurements.size()) return S.Measurements[I];
    if (Reg == "R303" && Arg.size() == 5 && I < S.Customers.size()) return S.Customers[I];
    if (Reg == "R305" && Arg.size() == 5) {
        // Extensions are stored sparsely by number, so a gap is answered as unknown.
        auto It = S.Extensions.find(*Index);
        return It == S.Extensions.end() ? kUnknown : It->second;
    }
    // The display registers answer only in service mode.
    if (Reg == "R136" && Arg.size() == 2 && I < 4 && S.ServiceMode) {
        std::string Reply;
        // The cap of 5 keeps K inside the screen's codes whatever field count is set.
        for (size_t K = 0; K < std::min<size_t>(S.ScreenReplyFields[I], 5); ++K)
            Reply += Fixed(S.Screens[I][K], 4);
        return Reply;
    }
    if (Reg == "R132" && Arg.size() == 2 && I < 8) {
        std::string Reply;
        for (size_t K = 0; K < std::min<size_t>(S.PrintoutReplyFields[I], 8); ++K)
            Reply += Fixed(S.Printout[I][K], 4);
        return Reply;
    }
    if (Reg == "R951" && Arg.size() == 2 && S.ServiceMode) {
        // Page and quarter are one digit each. A blank gives a negative difference, which turns
        // into a huge size_t and fails the range check below.
        size_t Page = static_cast<size_t>(Arg[0] - '0'),
               Quarter = static_cast<size_t>(Arg[1] - '0');
        if (Page > 7 || Quarter > 3) return kUnknown;
        std::string Reply;
        for (size_t K = 0; K < 32; ++K) {
            // For "R95113" the quarter starts at 1 * 128 + 3 * 32 = 224. Its 32 values of three
            // characters make a reply of 96.
            const int Value = S.Display[Page * 128 + Quarter * 32 + K];
            Reply += S.DisplayBytesBlankPadded ? Fixed(Value, 3) : Zero(Value, 3);
        }
        return Reply;
    }
    return kUnknown;
}

// Refused data leaves the state and anything pending as they were. A register that matches no
// branch is answered as unknown.
std::string TQl730Instrument::Write(const std::string& Reg, const std::string& Data) {
    TQl730State& S = State_;
    auto DigitsOnly = [](const std::string& T) {
        for (char C : T)
            if (!std::isdigit(static_cast<unsigned char>(C))) return false;
        return !T.empty();
    };
    if (Reg == "W148") {
        if (Data.size() != 12 || !DigitsOnly(Data)) return kRefused;
        S.Clock = Data;
        return kOk;
    }
    if (Reg == "W125") {
        if (Data.size() != 20) return kRefused;
        PendingSettings_ = Data;
        S.SettingsCommitted = false;
        return kOk;
    }
    if (Reg == "W129") {
        if (Data != "274910") return kRefused;
        // With nothing pending the confirmation still succeeds and the settings stay as they are.
        if (PendingSettings_) S.Settings = *PendingSettings_;
        PendingSettings_.reset();
        S.SettingsCommitted = true;
        return kOk;
    }
    if (Reg == "W136") {
        auto Screen = ParseField(Data.substr(0, 2));
        std::array<int, 5> Codes{};
        // The length test has to come first, because substr(2) throws when Data has fewer than two
        // characters.
        if (Data.size() < 2 || !Screen || *Screen < 0 || *Screen > 3 ||
            !ParseFields(Data.substr(2), 4, Codes, 5))
            return kRefused;
        // Kept per screen: several screens can wait for one W137, and a second write to the same
        // screen replaces the first.
        PendingScreens_[*Screen] = Codes;
        S.DisplayCommitted = false;
        return kOk;
    }
    if (Reg == "W137") {
        if (Data != "48205") return kRefused;
        for (auto& [screen, codes] : PendingScreens_)
            S.Screens[static_cast<size_t>(screen)] = codes;
        PendingScreens_.clear();
        S.DisplayCommitted = true;
        return kOk;
    }
    if (Reg == "W132") {
        auto Page = ParseField(Data.substr(0, 2));
        std::array<int, 8> Codes{};
        // Page 7 takes six codes, so 2 + 6 * 4 = 26 characters, the others 34; ParseFields leaves
        // its last two codes at 0.
        if (Data.size() < 2 || !Page || *Page < 0 || *Page > 7 ||
            !ParseFields(Data.substr(2), 4, Codes, *Page == 7 ? 6 : 8))
            return kRefused;
        PendingPrintout_[*Page] = Codes;
        S.PrintoutCommitted = false;
        return kOk;
    }
    if (Reg == "W133") {
        if (Data != "64017") return kRefused;
        for (auto& [page, codes] : PendingPrintout_) S.Printout[static_cast<size_t>(page)] = codes;
        PendingPrintout_.clear();
        S.PrintoutCommitted = true;
        return kOk;
    }
    if (Reg == "W134") {
        if (Data.size() > 24) return kRefused;
        // Only one footer text can wait, and W135 uses it up, so each footer line needs its own
        // W134 followed by W135.
        PendingFooter_ = Data;
        S.FooterCommitted = false;
        return kOk;
    }
    if (Reg == "W135") {
        auto Line = ParseField(Data.substr(0, 2));
        if (Data.size() != 7 || !Line || *Line < 0 || *Line > 9 || Data.substr(2) != "60384" ||
            !PendingFooter_)
            return kRefused;
        S.Footer[static_cast<size_t>(*Line)] = *PendingFooter_;
        PendingFooter_.reset();
        S.FooterCommitted = true;
        return kOk;
    }
    if (Reg == "W401") {
        auto Number = ParseField(Data.substr(0, Data.find(';')));
        if (!Number || *Number < 1 || *Number > 30 || Data.empty() || Data.back() != ';')
            return kRefused;
        // The line is kept with its leading number, since R401 returns it as stored.
        PendingFuels_[*Number] = Data;
        S.FuelsCommitted = false;
        return kOk;
    }
    if (Reg == "W402") {
        size_t Sep = Data.find(';');
        auto Count = ParseField(Data.substr(0, Sep));
        if (!Count || *Count < 0 || *Count > 30 || Sep == std::string::npos) return kRefused;
        S.Fuels.resize(static_cast<size_t>(*Count));
        for (auto& [number, line] : PendingFuels_)
            if (number <= *Count) S.Fuels[static_cast<size_t>(number - 1)] = line;
        PendingFuels_.clear();
        S.FuelsCommitted = true;
        return kOk;
    }
    if (Reg == "W303") {
        if (Data.size() != 38) return kRefused;
        // A full customer list has an answer of its own, distinct from the refusal of a wrong
        // length.
        if (S.Customers.size() >= S.CustomerCapacity) return "\\";
        S.Customers.push_back(Data);
        return kOk;
    }
    if (Reg == "W301") {
        // Takes effect at once, with no pending step.
        if (Data != "402316") return kRefused;
        S.Customers.clear();
        return kOk;
    }
    if (Reg == "W304") {
        if (Data != "150462") return kRefused;
        S.Measurements.clear();
        S.Extensions.clear();
        return kOk;
    }
    if (Reg == "W904" && Data.empty()) {
        // Ends service mode, after which R136 and R951 are answered as unknown.
        S.ServiceMode = false;
        ++S.DisplayReadsEnded;
        return kOk;
    }
    // Records the key as a number from 1 to 4, in the order pressed.
    if (Reg == "W906" && Data.size() == 1 && Data[0] >= '1' && Data[0] <= '4') {
        S.SoftKeys.push_back(Data[0] - '0');
        return kOk;
    }
    return kUnknown;
}
