// sysfs search for the instrument's USB bridge; see port_finder.h.
#include "platform/serial/port_finder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// First line of a sysfs attribute, blanks trimmed, lower case; empty when
// the attribute is missing.
std::string ReadAttribute(const fs::path& File) {
    std::ifstream In(File);
    std::string Line;
    // A directory in the attribute's place may open as a stream but yields no line, so it counts
    // as missing too.
    if (!In || !std::getline(In, Line)) return {};
    if (Line.size() > 256) Line.resize(256);
    auto NotBlank = [](unsigned char C) { return !std::isspace(C); };
    Line.erase(Line.begin(), std::find_if(Line.begin(), Line.end(), NotBlank));
    // `base()` turns the reverse position into the one just past the last non-blank character, so
    // only trailing blanks go. A line of blanks alone is already empty here.
    Line.erase(std::find_if(Line.rbegin(), Line.rend(), NotBlank).base(), Line.end());
    for (char& C : Line) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Line;
}

std::string Lower(std::string Text) {
    for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Text;
}

// Compares whole path components, so /sys2 is not inside /sys as a string prefix test would claim.
// The root itself counts as inside.
bool IsInside(const fs::path& Path, const fs::path& Root) {
    auto R = Root.begin();
    for (auto P = Path.begin(); R != Root.end(); ++P, ++R) {
        if (P == Path.end() || *P != *R) return false;
    }
    return true;
}

// Walks up from a tty's device to its USB interface and USB device and
// compares them with the wanted identifiers.
bool MatchesBridge(const fs::path& Device, const fs::path& SysfsRoot, const std::string& Vid,
                   const std::string& Pid, const std::string& SerialNo) {
    std::error_code Ec;
    // Resolving the link first makes `parent_path` climb the real device tree, not class/tty.
    // Looping and dangling links end here with an error.
    fs::path Dir = fs::canonical(Device, Ec);
    if (Ec) return false;
    bool InterfaceChecked = false;
    // Each round drops one component, so the walk ends at the root at the latest; a link that
    // leads out of the tree gets no round at all.
    for (; IsInside(Dir, SysfsRoot) && Dir != SysfsRoot; Dir = Dir.parent_path()) {
        if (!InterfaceChecked && fs::exists(Dir / "bInterfaceNumber", Ec)) {
            if (ReadAttribute(Dir / "bInterfaceNumber") != "00") return false;
            InterfaceChecked = true;
            continue;
        }
        // The nearest directory with an idVendor decides. The walk stops there, so the hubs above,
        // which carry identifiers of their own, are not compared.
        if (fs::exists(Dir / "idVendor", Ec)) {
            return ReadAttribute(Dir / "idVendor") == Vid &&
                   ReadAttribute(Dir / "idProduct") == Pid &&
                   ReadAttribute(Dir / "serial") == SerialNo;
        }
    }
    return false;
}

}  // namespace

int32_t PortNumberOfDevice(const std::string& devicePath) {
    size_t End = devicePath.size();
    size_t Begin = End;
    while (Begin > 0 && std::isdigit(static_cast<unsigned char>(devicePath[Begin - 1]))) --Begin;
    if (Begin == End) return 1;
    // Four or more digits are refused before `atoi`, which keeps the conversion far from overflow.
    // Three digits pass on to the range check: 100 becomes 101 and gives 0.
    if (End - Begin > 3) return 0;
    int32_t number = std::atoi(devicePath.c_str() + Begin) + 1;
    return number >= 1 && number <= 99 ? number : 0;
}

TUsbComPort FindUsbComPortIn(const TPortSearchRoots& Roots, const std::string& Vid,
                             const std::string& Pid, const std::string& SerialNo) {
    std::error_code Ec;
    // `IsInside` compares names only, so the root must be resolved like the device paths; a root
    // reached through a link would otherwise contain none of them.
    fs::path sysfs = fs::canonical(Roots.Sysfs, Ec);
    if (Ec) return {};
    std::vector<std::string> Names;
    for (fs::directory_iterator It(sysfs / "class" / "tty", Ec), End; !Ec && It != End;
         It.increment(Ec)) {
        Names.push_back(It->path().filename().string());
    }
    // Directory order is unspecified; sorting makes the choice repeatable. The order is by
    // character, so ttyUSB10 comes before ttyUSB5.
    std::sort(Names.begin(), Names.end());
    const std::string WantVid = Lower(Vid), WantPid = Lower(Pid), WantSerial = Lower(SerialNo);
    for (const std::string& Name : Names) {
        fs::path Device = sysfs / "class" / "tty" / Name / "device";
        if (!fs::exists(Device, Ec)) continue;
        if (!MatchesBridge(Device, sysfs, WantVid, WantPid, WantSerial)) continue;
        TUsbComPort Port;
        Port.DevicePath = (fs::path(Roots.Dev) / Name).string();
        // ttyUSB98 gives 99 and is taken; ttyUSB99 gives 0, and the search moves on to the next
        // name.
        Port.Number = PortNumberOfDevice(Port.DevicePath);
        if (Port.Number == 0) continue;  // outside the numbers a message can name
        return Port;
    }
    return {};
}

TUsbComPort FindUsbComPort(const std::string& Vid, const std::string& Pid,
                           const std::string& SerialNo) {
    const char* Forced = std::getenv("VOSTRAL_SERIAL_DEVICE");
    if (Forced != nullptr && *Forced != '\0') {
        TUsbComPort Port;
        Port.DevicePath = Forced;
        Port.Number = PortNumberOfDevice(Port.DevicePath);
        // A forced device is kept even when its number is out of range: /dev/ttyUSB99 is returned
        // with number 1, where the search would pass it over.
        if (Port.Number == 0) Port.Number = 1;
        return Port;
    }
    return FindUsbComPortIn(TPortSearchRoots{}, Vid, Pid, SerialNo);
}
