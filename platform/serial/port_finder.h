// Finds the serial device of the instrument's USB-to-serial bridge.
//
// The bridge is known by its USB vendor, product and serial number. sysfs
// links every tty to its device; walking up from there reaches the USB
// interface (bInterfaceNumber) and the USB device (idVendor, idProduct,
// serial). The instrument answers on interface 00. The environment variable
// VOSTRAL_SERIAL_DEVICE names a device directly and skips the search.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TUsbComPort {
    std::string DevicePath;  // empty: no bridge found
    // Number shown in messages: the tty's own number plus one (ttyUSB0 gives
    // 1), so that 0 keeps meaning "none"; 1..99.
    int32_t Number = 0;
    bool Found() const { return !DevicePath.empty(); }
};

// Where the search looks; tests point it at a fake tree.
struct TPortSearchRoots {
    std::string Sysfs = "/sys";
    std::string Dev = "/dev";
};

// Searches sysfs only (no environment override). Identifiers are compared
// without regard to case and surrounding blanks. Several matches: the first
// tty name in sorted order wins. Unreadable entries are skipped silently.
TUsbComPort FindUsbComPortIn(const TPortSearchRoots& Roots, const std::string& Vid,
                             const std::string& Pid, const std::string& SerialNo);

// VOSTRAL_SERIAL_DEVICE when set and not empty, else the sysfs search.
TUsbComPort FindUsbComPort(const std::string& Vid, const std::string& Pid,
                           const std::string& SerialNo);

// The message number of a device path: trailing digits plus one, 1 when the
// name has none; 0 when that is outside 1..99.
int32_t PortNumberOfDevice(const std::string& devicePath);

// What the link calls to find its port; tests inject their own.
using TPortFinder = std::function<TUsbComPort()>;
