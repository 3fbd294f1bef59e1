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
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    if (line.size() > 256) line.resize(256);
    auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    line.erase(line.begin(), std::find_if(line.begin(), line.end(), notBlank));
    line.erase(std::find_if(line.rbegin(), line.rend(), notBlank).base(), line.end());
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return line;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsInside(const fs::path& path, const fs::path& root) {
    auto r = root.begin();
    for (auto p = path.begin(); r != root.end(); ++p, ++r) {
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// Walks up from a tty's device to its USB interface and USB device and
// compares them with the wanted identifiers.
bool MatchesBridge(const fs::path& device, const fs::path& sysfsRoot, const std::string& vid,
                   const std::string& pid, const std::string& serialNo) {
    std::error_code ec;
    fs::path dir = fs::canonical(device, ec);
    if (ec) return false;
    bool interfaceChecked = false;
    for (; IsInside(dir, sysfsRoot) && dir != sysfsRoot; dir = dir.parent_path()) {
        if (!interfaceChecked && fs::exists(dir / "bInterfaceNumber", ec)) {
            if (ReadAttribute(dir / "bInterfaceNumber") != "00") return false;
            interfaceChecked = true;
            continue;
        }
        if (fs::exists(dir / "idVendor", ec)) {
            return ReadAttribute(dir / "idVendor") == vid &&
                   ReadAttribute(dir / "idProduct") == pid &&
                   ReadAttribute(dir / "serial") == serialNo;
        }
    }
    return false;
}

}  // namespace

int32_t PortNumberOfDevice(const std::string& devicePath) {
    size_t end = devicePath.size();
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(devicePath[begin - 1]))) --begin;
    if (begin == end) return 1;
    if (end - begin > 3) return 0;
    int32_t number = std::atoi(devicePath.c_str() + begin) + 1;
    return number >= 1 && number <= 99 ? number : 0;
}

TUsbComPort FindUsbComPortIn(const TPortSearchRoots& roots, const std::string& vid,
                             const std::string& pid, const std::string& serialNo) {
    std::error_code ec;
    fs::path sysfs = fs::canonical(roots.Sysfs, ec);
    if (ec) return {};
    std::vector<std::string> names;
    for (fs::directory_iterator it(sysfs / "class" / "tty", ec), end; !ec && it != end;
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const std::string wantVid = Lower(vid), wantPid = Lower(pid), wantSerial = Lower(serialNo);
    for (const std::string& name : names) {
        fs::path device = sysfs / "class" / "tty" / name / "device";
        if (!fs::exists(device, ec)) continue;
        if (!MatchesBridge(device, sysfs, wantVid, wantPid, wantSerial)) continue;
        TUsbComPort port;
        port.DevicePath = (fs::path(roots.Dev) / name).string();
        port.Number = PortNumberOfDevice(port.DevicePath);
        if (port.Number == 0) continue;  // outside the numbers a message can name
        return port;
    }
    return {};
}

TUsbComPort FindUsbComPort(const std::string& vid, const std::string& pid,
                           const std::string& serialNo) {
    const char* forced = std::getenv("VOSTRAL_SERIAL_DEVICE");
    if (forced != nullptr && *forced != '\0') {
        TUsbComPort port;
        port.DevicePath = forced;
        port.Number = PortNumberOfDevice(port.DevicePath);
        if (port.Number == 0) port.Number = 1;
        return port;
    }
    return FindUsbComPortIn(TPortSearchRoots{}, vid, pid, serialNo);
}
