// The bridge search on small fake sysfs trees.
#include "platform/serial/port_finder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Googletest builds a new fixture for each test, so every test starts with an empty temporary tree
// of its own and can reuse tty names freely.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char Pattern[] = "/tmp/vostral-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(Pattern), nullptr);
        root_ = Pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates the parent directories as needed, so callers can name a deep path at once. The
    // newline ends the value as in sysfs; `getline` drops it on reading.
    static void Put(const fs::path& File, const std::string& Text) {
        fs::create_directories(File.parent_path());
        std::ofstream(File) << Text << "\n";
    }

    // A USB device with one interface and a tty below it, linked from
    // class/tty as the kernel does. `usbSerial` puts the tty one level below
    // the interface, as usb-serial drivers do (cdc-acm does not).
    void AddUsbTty(const std::string& UsbDevice, const std::string& Vid, const std::string& Pid,
                   const std::string& Serial, const std::string& InterfaceNumber,
                   const std::string& Tty, bool UsbSerial = true) {
        fs::path Dev = root_ / "devices/pci0000:00/usb1" / UsbDevice;
        Put(Dev / "idVendor", Vid);
        Put(Dev / "idProduct", Pid);
        // An empty serial leaves the file out altogether, which the search reads as an empty
        // value.
        if (!Serial.empty()) Put(Dev / "serial", Serial);
        fs::path Iface = Dev / (UsbDevice + ":1." + InterfaceNumber);
        Put(Iface / "bInterfaceNumber", InterfaceNumber);
        fs::path Target = UsbSerial ? Iface / Tty : Iface;
        fs::create_directories(Target);
        LinkTty(Tty, Target);
    }

    void LinkTty(const std::string& Tty, const fs::path& Target) {
        fs::path Dir = root_ / "class/tty" / Tty;
        fs::create_directories(Dir);
        // A relative link is resolved from the directory that holds it, hence the path is computed
        // from `Dir` and not from the link's own name.
        fs::create_directory_symlink(fs::relative(Target, Dir), Dir / "device");
    }

    // The identifiers are given in upper case, so trees written in lower case match only if the
    // wanted values are folded. "/dev" is merely put before the tty name; no device is opened.
    TUsbComPort Find() {
        return FindUsbComPortIn({root_.string(), "/dev"}, "10C4", "830F", "0001");
    }

    fs::path root_;
};

// The tty's 3 plus one gives the message number 4.
TEST_F(FakeSysfs, FindsTheBridgeOnInterfaceZero) {
    AddUsbTty("1-2", "10c4", "830f", "0001", "00", "ttyUSB3");
    TUsbComPort Port = Find();
    EXPECT_EQ(Port.DevicePath, "/dev/ttyUSB3");
    EXPECT_EQ(Port.Number, 4);
}

// Here the device link points at the interface directory itself, so the very first step of the
// walk must already find bInterfaceNumber. The upper-case files check that attributes are folded
// as well.
TEST_F(FakeSysfs, ComparesWithoutCaseAndFindsCdcAcmTtys) {
    AddUsbTty("1-4", "10C4", "830F", "0001", "00", "ttyACM0", /*usbSerial=*/false);
    EXPECT_EQ(Find().DevicePath, "/dev/ttyACM0");
}

// Each USB entry misses the wanted bridge in a single respect, so a comparison left out of the
// search would let one of them through.
TEST_F(FakeSysfs, SkipsEveryOtherDevice) {
    AddUsbTty("1-1", "10c4", "ea60", "0001", "00", "ttyUSB0");  // other product
    AddUsbTty("1-2", "10c4", "830f", "0002", "00", "ttyUSB1");  // other serial
    AddUsbTty("1-3", "10c4", "830f", "0001", "01", "ttyUSB2");  // other interface
    AddUsbTty("1-5", "10c4", "830f", "", "00", "ttyUSB4");      // no serial at all
    // This device lies inside the tree but has no USB directory above it, so the walk climbs to
    // the root and gives up.
    fs::create_directories(root_ / "devices/platform/serial8250/tty/ttyS0");
    LinkTty("ttyS0", root_ / "devices/platform/serial8250/tty/ttyS0");
    fs::create_directories(root_ / "class/tty/tty0");  // a virtual console: no device link
    EXPECT_FALSE(Find().Found());
    EXPECT_EQ(Find().Number, 0);

    // The good bridge sorts after all the refused ones, which shows that a refusal skips one entry
    // and does not end the search.
    AddUsbTty("1-6", "10C4", "830F", "0001", "00", "ttyUSB7");
    EXPECT_EQ(Find().DevicePath, "/dev/ttyUSB7");
}

// The names are compared as text: at the first difference '1' sorts before '5', so ttyUSB10 wins
// over ttyUSB5 although its number is higher.
TEST_F(FakeSysfs, SeveralBridgesGiveTheFirstByName) {
    AddUsbTty("1-3", "10c4", "830f", "0001", "00", "ttyUSB5");
    AddUsbTty("1-2", "10c4", "830f", "0001", "00", "ttyUSB10");
    EXPECT_EQ(Find().DevicePath, "/dev/ttyUSB10");
}

// 99 plus one is 100, beyond the range, so a bridge that matches in every identifier is still
// passed over.
TEST_F(FakeSysfs, NumbersAMessageCannotShowAreNoPort) {
    AddUsbTty("1-2", "10c4", "830f", "0001", "00", "ttyUSB99");
    EXPECT_FALSE(Find().Found());
}

// Broken trees are skipped, never followed for ever: links that loop or
// dangle, links that leave the tree, attributes that are missing or are
// directories.
TEST_F(FakeSysfs, BrokenEntriesAreSkipped) {
    fs::create_directories(root_ / "class/tty/ttyUSB0");
    fs::create_symlink("device", root_ / "class/tty/ttyUSB0/device");  // loops on itself
    fs::create_directories(root_ / "class/tty/ttyUSB1");
    // Three levels up from class/tty/ttyUSB1 is the root of the fake tree, so only the last
    // component, "gone", is absent.
    fs::create_symlink("../../../devices/gone", root_ / "class/tty/ttyUSB1/device");
    fs::create_directories(root_ / "class/tty/ttyUSB2");
    // The link resolves without error, but "/" is not inside the fake tree, so the walk ends
    // before its first step.
    fs::create_directory_symlink("/", root_ / "class/tty/ttyUSB2/device");
    // Two directories linking each other below an interface.
    fs::path Usb = root_ / "devices/pci0000:00/usb1/1-7";
    Put(Usb / "idVendor", "10c4");
    Put(Usb / "idProduct", "830f");
    Put(Usb / "serial", "0001");
    Put(Usb / "1-7:1.0/bInterfaceNumber", "00");
    // The identifiers above this pair are all correct; the entry fails only because a leads to b
    // and b back to a, so no real path exists.
    fs::create_directory_symlink("b", Usb / "1-7:1.0/a");
    fs::create_directory_symlink("a", Usb / "1-7:1.0/b");
    fs::create_directories(root_ / "class/tty/ttyUSB3");
    fs::create_directory_symlink("../../../devices/pci0000:00/usb1/1-7/1-7:1.0/a",
                                 root_ / "class/tty/ttyUSB3/device");
    AddUsbTty("1-8", "10c4", "830f", "0001", "00", "ttyUSB4");
    fs::remove(root_ / "devices/pci0000:00/usb1/1-8/idProduct");
    AddUsbTty("1-9", "10c4", "830f", "0001", "00", "ttyUSB5");
    fs::remove(root_ / "devices/pci0000:00/usb1/1-9/serial");
    // The name exists but is a directory. It has no first line, reads as empty and differs from
    // "0001".
    fs::create_directories(root_ / "devices/pci0000:00/usb1/1-9/serial");
    AddUsbTty("1-a", "10c4", "830f", "0001", "00", "ttyUSB6");
    // `AddUsbTty` builds the interface directory from the number as given, hence 1.00 here and not
    // 1.0 as in the tree made by hand above.
    fs::remove(root_ / "devices/pci0000:00/usb1/1-a/1-a:1.00/bInterfaceNumber");
    fs::create_directories(root_ / "devices/pci0000:00/usb1/1-a/1-a:1.00/bInterfaceNumber");
    EXPECT_FALSE(Find().Found());

    AddUsbTty("1-b", "10c4", "830f", "0001", "00", "ttyUSB8");
    EXPECT_EQ(Find().DevicePath, "/dev/ttyUSB8");
}

// The root cannot be resolved, so the search returns an empty port before it lists anything.
TEST_F(FakeSysfs, MissingTreeFindsNothing) {
    EXPECT_FALSE(
        FindUsbComPortIn({(root_ / "absent").string(), "/dev"}, "10C4", "830F", "0001").Found());
}

// 98 is the highest tty number that still fits, giving 99. The six digits are refused by their
// count alone, and a name without digits gives 1.
TEST(PortNumber, OfDevicePaths) {
    struct Case {
        const char* path;
        int32_t number;
    } Cases[] = {
        {"/dev/ttyUSB0", 1},    {"/dev/ttyUSB11", 12}, {"/dev/pts/4", 5},
        {"/dev/ttyUSB98", 99},  {"/dev/ttyUSB99", 0},  {"/dev/ttyUSB123456", 0},
        {"/dev/instrument", 1},
    };
    for (const Case& C : Cases) EXPECT_EQ(PortNumberOfDevice(C.path), C.number) << C.path;
}

TEST(PortFinder, EnvironmentOverridesTheSearch) {
    setenv("VOSTRAL_SERIAL_DEVICE", "/dev/pts/7", 1);
    TUsbComPort Port = FindUsbComPort("10C4", "830F", "0001");
    // The variable belongs to the whole process, so it is removed at once and cannot steer tests
    // that run later.
    unsetenv("VOSTRAL_SERIAL_DEVICE");
    EXPECT_EQ(Port.DevicePath, "/dev/pts/7");
    EXPECT_EQ(Port.Number, 8);
}

}  // namespace
