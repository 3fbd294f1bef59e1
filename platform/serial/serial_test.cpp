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
        char Name[128];
        if (ptsname_r(master_, Name, sizeof Name) == 0) path_ = Name;
        // Hold the terminal open, as a plugged-in bridge keeps its device.
        holder_ = open(Name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PseudoTerminal() {
        if (holder_ >= 0) close(holder_);
        if (master_ >= 0) close(master_);
    }
    const std::string& Path() const { return path_; }
    void Send(const std::string& Bytes) {
        ASSERT_EQ(write(master_, Bytes.data(), Bytes.size()), ssize_t(Bytes.size()));
    }
    // Hangs the terminal up, as the kernel does when the USB bridge is
    // unplugged; false where the test lacks the privilege.
    bool HangUp() { return holder_ >= 0 && ioctl(holder_, TIOCVHANGUP) == 0; }
    // Closes the controlling side: the terminal hangs up for whoever holds
    // it open, as a bridge's does when it is unplugged.
    void Unplug() {
        for (int* Fd : {&holder_, &master_}) {
            if (*Fd >= 0) close(*Fd);
            *Fd = -1;
        }
    }
    // Everything the terminal side wrote (or echoed) within `ms`.
    std::string Drain(int Ms) {
        std::string Got;
        pollfd P{master_, POLLIN, 0};
        while (poll(&P, 1, Ms) > 0 && (P.revents & POLLIN)) {
            char Buf[64];
            ssize_t N = read(master_, Buf, sizeof Buf);
            if (N <= 0) break;
            Got.append(Buf, size_t(N));
        }
        return Got;
    }

private:
    int master_ = -1;
    int holder_ = -1;
    std::string path_;
};

void OpenConfigured(TSerial& Port, const std::string& path) {
    Port.DevicePath = path;
    Port.Open();
    ASSERT_FALSE(Port.Error);
    Port.Configure();
    ASSERT_FALSE(Port.Error);
    ASSERT_TRUE(Port.Opened);
}

// Reads `count` bytes that the port reports waiting, polling for them.
std::string ReadWaiting(TSerial& Port, size_t Count) {
    std::string Got;
    for (int Rounds = 0; Got.size() < Count && Rounds < 1000; ++Rounds) {
        Port.WaitReadable(10);
        for (int32_t N = Port.BytesWaiting(); N > 0; --N) Got.push_back(char(Port.ReadByte()));
    }
    return Got;
}

TEST(Serial, NewObjectTouchesNothing) {
    TSerial Port;
    EXPECT_EQ(Port.BytesWaiting(), 0);
    EXPECT_EQ(Port.ReadByte(), 0);
    EXPECT_FALSE(Port.DataAvailable());
    EXPECT_FALSE(Port.Opened);
    Port.SetDTR(true);
    Port.Close();
    EXPECT_FALSE(Port.Error);
}

TEST(Serial, RawModePassesCarriageReturnAndDoesNotEcho) {
    PseudoTerminal Pty;
    ASSERT_FALSE(Pty.Path().empty());
    TSerial Port;
    OpenConfigured(Port, Pty.Path());
    Pty.Send(std::string("AB\r\n\x03\x11Z\r", 8));
    EXPECT_EQ(ReadWaiting(Port, 8), std::string("AB\r\n\x03\x11Z\r", 8));
    Port.Write("R001\r", 5);
    EXPECT_FALSE(Port.Error);
    // Exactly the command comes out: no echo of the input, CR not expanded.
    EXPECT_EQ(Pty.Drain(50), "R001\r");
}

TEST(Serial, SecondOpenOfTheDeviceIsRefused) {
    PseudoTerminal Pty;
    TSerial First, Second;
    OpenConfigured(First, Pty.Path());
    Second.DevicePath = Pty.Path();
    Second.Open();
    EXPECT_TRUE(Second.Error);
    EXPECT_EQ(Second.Handle, -1);
    // After the first closes, the device opens again.
    First.Close();
    OpenConfigured(Second, Pty.Path());
}

TEST(Serial, OpenWhileOpenedFailsButKeepsThePort) {
    PseudoTerminal Pty;
    TSerial Port;
    OpenConfigured(Port, Pty.Path());
    Port.Open();
    EXPECT_TRUE(Port.Error);
    EXPECT_TRUE(Port.Opened);
    Pty.Send("x");
    EXPECT_EQ(ReadWaiting(Port, 1), "x");
}

TEST(Serial, ModemLinesOnAPseudoTerminalAreNoFailure) {
    PseudoTerminal Pty;
    TSerial Port;
    OpenConfigured(Port, Pty.Path());
    Port.SetDTR(true);
    EXPECT_FALSE(Port.Error);
    Port.SetRTS(true);
    EXPECT_FALSE(Port.Error);
    EXPECT_TRUE(Port.Opened);
    EXPECT_EQ(Port.Dcb.DtrControl, SerialLineOn);
    EXPECT_EQ(Port.Dcb.RtsControl, SerialLineOn);
}

// A configuration the system refuses must not leave the device held: the
// port releases it at once, so another open succeeds without a Close.
TEST(Serial, RefusedConfigurationReleasesTheDevice) {
    PseudoTerminal Pty;
    TSerial Port;
    Port.DevicePath = Pty.Path();
    Port.Handshake = SerialHandshakeDtrDsr;
    Port.Open();
    ASSERT_FALSE(Port.Error);
    Port.Configure();
    EXPECT_TRUE(Port.Error);
    EXPECT_FALSE(Port.Opened);
    EXPECT_EQ(Port.Handle, -1);
    EXPECT_EQ(Port.SettingsError, ESerialSettingsError::DtrDsr);
    TSerial Other;
    OpenConfigured(Other, Pty.Path());
}

TEST(Serial, ReopenAfterCloseAndMissingDevice) {
    PseudoTerminal Pty;
    TSerial Port;
    OpenConfigured(Port, Pty.Path());
    Port.Close();
    EXPECT_EQ(Port.BytesWaiting(), 0);
    OpenConfigured(Port, Pty.Path());

    TSerial Missing;
    Missing.DevicePath = "/nonexistent/ttyUSB0";
    Missing.Open();
    EXPECT_TRUE(Missing.Error);
    EXPECT_EQ(Missing.Handle, -1);
}

// An unplugged bridge leaves a hung-up terminal that polls readable for ever
// with nothing to read; the wait must not report input then, or the link's
// waits would spin a core until their time-out.
TEST(Serial, HungUpDeviceHasNoInputToWaitFor) {
    PseudoTerminal Pty;
    TSerial Port;
    OpenConfigured(Port, Pty.Path());
    if (!Pty.HangUp()) GTEST_SKIP() << "no privilege to hang up a terminal";
    EXPECT_EQ(Port.BytesWaiting(), 0);
    EXPECT_FALSE(Port.WaitReadable(1));
    EXPECT_EQ(Port.ReadByte(), 0);
    Port.WriteByte(13);
    EXPECT_TRUE(Port.Error);
}

// A port knows when its device went away, so the link can open the device
// anew; waiting input or a quiet line is no sign of that.
TEST(Serial, PortWhoseDeviceWentAwayKnowsIt) {
    PseudoTerminal Pty;
    TSerial Port;
    EXPECT_FALSE(Port.DeviceGone());
    OpenConfigured(Port, Pty.Path());
    EXPECT_FALSE(Port.DeviceGone());
    Pty.Send("x");
    EXPECT_EQ(Port.WaitReadable(1000), true);
    EXPECT_FALSE(Port.DeviceGone());
    Pty.Unplug();
    EXPECT_TRUE(Port.DeviceGone());
    Port.Close();
    EXPECT_FALSE(Port.DeviceGone());
}

// What is not a terminal is no port: it is refused at the open, and a port
// that never opened neither configures nor writes.
TEST(Serial, DevicesThatAreNoTerminalAreRefused) {
    for (const char* path : {"/dev/null", "/tmp", ""}) {
        TSerial Port;
        Port.DevicePath = path;
        Port.Open();
        EXPECT_TRUE(Port.Error) << path;
        EXPECT_EQ(Port.Handle, -1) << path;
        Port.Configure();
        EXPECT_TRUE(Port.Error) << path;
        EXPECT_FALSE(Port.Opened) << path;
        Port.WriteByte(13);
        EXPECT_TRUE(Port.Error) << path;
        EXPECT_EQ(Port.BytesWaiting(), 0) << path;
    }
}

}  // namespace
