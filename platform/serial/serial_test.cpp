// TSerial against a pseudo-terminal: the side the port opens is the
// terminal, the test plays the instrument on the controlling side.
#include "platform/serial/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace {

class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        char name[128];
        if (ptsname_r(master_, name, sizeof name) == 0) path_ = name;
        // Hold the terminal open, as a plugged-in bridge keeps its device.
        holder_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PseudoTerminal() {
        if (holder_ >= 0) close(holder_);
        if (master_ >= 0) close(master_);
    }
    const std::string& Path() const { return path_; }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Hangs the terminal up, as the kernel does when the USB bridge is
    // unplugged; false where the test lacks the privilege.
    bool HangUp() { return holder_ >= 0 && ioctl(holder_, TIOCVHANGUP) == 0; }
    // Everything the terminal side wrote (or echoed) within `ms`.
    std::string Drain(int ms) {
        std::string got;
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
            char buf[64];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        return got;
    }

private:
    int master_ = -1;
    int holder_ = -1;
    std::string path_;
};

void OpenConfigured(TSerial& port, const std::string& path) {
    port.DevicePath = path;
    port.Open();
    ASSERT_FALSE(port.Error);
    port.Configure();
    ASSERT_FALSE(port.Error);
    ASSERT_TRUE(port.Opened);
}

// Reads `count` bytes that the port reports waiting, polling for them.
std::string ReadWaiting(TSerial& port, size_t count) {
    std::string got;
    for (int rounds = 0; got.size() < count && rounds < 1000; ++rounds) {
        port.WaitReadable(10);
        for (int32_t n = port.BytesWaiting(); n > 0; --n) got.push_back(char(port.ReadByte()));
    }
    return got;
}

TEST(Serial, NewObjectTouchesNothing) {
    TSerial port;
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.ReadByte(), 0);
    EXPECT_FALSE(port.DataAvailable());
    EXPECT_FALSE(port.Opened);
    port.SetDTR(true);
    port.Close();
    EXPECT_FALSE(port.Error);
}

TEST(Serial, RawModePassesCarriageReturnAndDoesNotEcho) {
    PseudoTerminal pty;
    ASSERT_FALSE(pty.Path().empty());
    TSerial port;
    OpenConfigured(port, pty.Path());
    pty.Send(std::string("AB\r\n\x03\x11Z\r", 8));
    EXPECT_EQ(ReadWaiting(port, 8), std::string("AB\r\n\x03\x11Z\r", 8));
    port.Write("R001\r", 5);
    EXPECT_FALSE(port.Error);
    // Exactly the command comes out: no echo of the input, CR not expanded.
    EXPECT_EQ(pty.Drain(50), "R001\r");
}

TEST(Serial, SecondOpenOfTheDeviceIsRefused) {
    PseudoTerminal pty;
    TSerial first, second;
    OpenConfigured(first, pty.Path());
    second.DevicePath = pty.Path();
    second.Open();
    EXPECT_TRUE(second.Error);
    EXPECT_EQ(second.Handle, -1);
    // After the first closes, the device opens again.
    first.Close();
    OpenConfigured(second, pty.Path());
}

TEST(Serial, OpenWhileOpenedFailsButKeepsThePort) {
    PseudoTerminal pty;
    TSerial port;
    OpenConfigured(port, pty.Path());
    port.Open();
    EXPECT_TRUE(port.Error);
    EXPECT_TRUE(port.Opened);
    pty.Send("x");
    EXPECT_EQ(ReadWaiting(port, 1), "x");
}

TEST(Serial, ModemLinesOnAPseudoTerminalAreNoFailure) {
    PseudoTerminal pty;
    TSerial port;
    OpenConfigured(port, pty.Path());
    port.SetDTR(true);
    EXPECT_FALSE(port.Error);
    port.SetRTS(true);
    EXPECT_FALSE(port.Error);
    EXPECT_TRUE(port.Opened);
    EXPECT_EQ(port.Dcb.DtrControl, SerialLineOn);
    EXPECT_EQ(port.Dcb.RtsControl, SerialLineOn);
}

// A configuration the system refuses must not leave the device held: the
// port releases it at once, so another open succeeds without a Close.
TEST(Serial, RefusedConfigurationReleasesTheDevice) {
    PseudoTerminal pty;
    TSerial port;
    port.DevicePath = pty.Path();
    port.Handshake = SerialHandshakeDtrDsr;
    port.Open();
    ASSERT_FALSE(port.Error);
    port.Configure();
    EXPECT_TRUE(port.Error);
    EXPECT_FALSE(port.Opened);
    EXPECT_EQ(port.Handle, -1);
    EXPECT_EQ(port.SettingsError, ESerialSettingsError::DtrDsr);
    TSerial other;
    OpenConfigured(other, pty.Path());
}

TEST(Serial, ReopenAfterCloseAndMissingDevice) {
    PseudoTerminal pty;
    TSerial port;
    OpenConfigured(port, pty.Path());
    port.Close();
    EXPECT_EQ(port.BytesWaiting(), 0);
    OpenConfigured(port, pty.Path());

    TSerial missing;
    missing.DevicePath = "/nonexistent/ttyUSB0";
    missing.Open();
    EXPECT_TRUE(missing.Error);
    EXPECT_EQ(missing.Handle, -1);
}

// An unplugged bridge leaves a hung-up terminal that polls readable for ever
// with nothing to read; the wait must not report input then, or the link's
// waits would spin a core until their time-out.
TEST(Serial, HungUpDeviceHasNoInputToWaitFor) {
    PseudoTerminal pty;
    TSerial port;
    OpenConfigured(port, pty.Path());
    if (!pty.HangUp()) GTEST_SKIP() << "no privilege to hang up a terminal";
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_FALSE(port.WaitReadable(1));
    EXPECT_EQ(port.ReadByte(), 0);
    port.WriteByte(13);
    EXPECT_TRUE(port.Error);
}

// What is not a terminal is no port: it is refused at the open, and a port
// that never opened neither configures nor writes.
TEST(Serial, DevicesThatAreNoTerminalAreRefused) {
    for (const char* path : {"/dev/null", "/tmp", ""}) {
        TSerial port;
        port.DevicePath = path;
        port.Open();
        EXPECT_TRUE(port.Error) << path;
        EXPECT_EQ(port.Handle, -1) << path;
        port.Configure();
        EXPECT_TRUE(port.Error) << path;
        EXPECT_FALSE(port.Opened) << path;
        port.WriteByte(13);
        EXPECT_TRUE(port.Error) << path;
        EXPECT_EQ(port.BytesWaiting(), 0) << path;
    }
}

}  // namespace
