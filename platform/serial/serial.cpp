// Serial port on termios; see serial.h.
#include "platform/serial/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// How long a write may wait for room in the output queue before it fails:
// long enough for a full queue to drain at 9600 bit/s.
constexpr int kWriteStallMs = 3000;

}  // namespace

TSerial::~TSerial() {
    CloseDescriptor();
}

void TSerial::CloseDescriptor() {
    // The exclusive mode belongs to the terminal, not to this descriptor, and
    // would outlive it while another descriptor keeps the terminal open.
    if (Handle >= 0) {
        ::ioctl(Handle, TIOCNXCL);
        ::close(Handle);
    }
    Handle = -1;
    Opened = false;
}

void TSerial::Open() {
    Error = false;
    if (Opened) {
        Error = true;
        return;
    }
    // A descriptor left from an earlier Open without Configure is replaced.
    if (Handle >= 0) CloseDescriptor();
    int Fd = ::open(DevicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd >= 0 && ::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        LastErrno = errno;
        ::close(Fd);
        Fd = -1;
        errno = LastErrno;
    }
    if (Fd >= 0 && ::ioctl(Fd, TIOCEXCL) != 0) {
        LastErrno = errno;
        ::close(Fd);
        Fd = -1;
        errno = LastErrno;
    }
    XonXoffBase = InQueueSize;
    if (Fd < 0) {
        LastErrno = errno;
        Handle = -1;
        Error = true;
        return;
    }
    // The driver's queue sizes are fixed on this system; nothing to set.
    Handle = Fd;
}

void TSerial::Configure() {
    TSerialLineFields Fields;
    Fields.BaudRate = BaudRate;
    Fields.DataBits = DataBits;
    Fields.Parity = Parity;
    Fields.StopBits = StopBits;
    Fields.Handshake = Handshake;
    Fields.ErrorCharOff = ErrorCharOff;
    Fields.XonXoffBase = XonXoffBase;
    Dcb = BuildSerialDcb(Fields);

    termios Settings{};
    SettingsError = TermiosFromDcb(Dcb, Settings);
    bool Ok = SettingsError == ESerialSettingsError::None && Handle >= 0;
    if (Ok && ::tcsetattr(Handle, TCSANOW, &Settings) != 0) {
        LastErrno = errno;
        Ok = false;
    }
    Error = !Ok;
    if (!Ok) {
        CloseDescriptor();
        return;
    }
    Opened = true;
    ApplyModemLines();
}

void TSerial::ApplyLine(int Bit, uint8_t Control) {
    if (Control == SerialLineHandshake) return;  // the driver drives the line
    int Bits = Bit;
    int Rc = ::ioctl(Handle, Control == SerialLineOn ? TIOCMBIS : TIOCMBIC, &Bits);
    if (Rc == 0) return;
    if (errno == ENOTTY || errno == EINVAL || errno == ENOTSUP) {
        ModemLinesSupported = false;
        return;
    }
    LastErrno = errno;
    Error = true;
}

void TSerial::ApplyModemLines() {
    ApplyLine(TIOCM_DTR, Dcb.DtrControl);
    ApplyLine(TIOCM_RTS, Dcb.RtsControl);
}

void TSerial::SetRTS(bool On) {
    if (!Opened) return;
    Dcb.RtsControl = static_cast<uint8_t>((Dcb.RtsControl & ~1u) | (On ? 1u : 0u));
    Error = false;
    ApplyLine(TIOCM_RTS, Dcb.RtsControl);
}

void TSerial::SetDTR(bool On) {
    if (!Opened) return;
    Dcb.DtrControl = static_cast<uint8_t>((Dcb.DtrControl & ~1u) | (On ? 1u : 0u));
    Error = false;
    ApplyLine(TIOCM_DTR, Dcb.DtrControl);
}

void TSerial::Write(const void* Buffer, size_t Count) {
    Error = false;
    if (Handle < 0) {
        Error = true;
        return;
    }
    const auto* Bytes = static_cast<const uint8_t*>(Buffer);
    auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteStallMs);
    while (Count > 0) {
        ssize_t N = ::write(Handle, Bytes, Count);
        if (N > 0) {
            Bytes += N;
            Count -= static_cast<size_t>(N);
            continue;
        }
        if (N < 0 && errno == EINTR) continue;
        if (N < 0 && errno != EAGAIN) {
            LastErrno = errno;
            Error = true;
            return;
        }
        // The output queue is full: wait for room, but not for ever.
        auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        Deadline - std::chrono::steady_clock::now())
                        .count();
        if (Left <= 0) {
            LastErrno = EAGAIN;
            Error = true;
            return;
        }
        pollfd P{Handle, POLLOUT, 0};
        ::poll(&P, 1, static_cast<int>(Left));
    }
}

void TSerial::WriteByte(uint8_t Value) {
    Write(&Value, 1);
}

int32_t TSerial::Read(void* Buffer, size_t Count) {
    if (!Opened || Count == 0) return 0;
    ssize_t N;
    do {
        N = ::read(Handle, Buffer, Count);
    } while (N < 0 && errno == EINTR);
    return N > 0 ? static_cast<int32_t>(N) : 0;
}

uint8_t TSerial::ReadByte() {
    uint8_t Value = 0;
    Read(&Value, 1);
    return Value;
}

int32_t TSerial::BytesWaiting() {
    if (!Opened) return 0;
    int Count = 0;
    if (::ioctl(Handle, FIONREAD, &Count) != 0 || Count < 0) return 0;
    return Count;
}

bool TSerial::DeviceGone() {
    if (!Opened) return false;
    // A terminal reports an error only once it has hung up; no event is
    // asked for, so waiting input does not count.
    pollfd P{Handle, 0, 0};
    return ::poll(&P, 1, 0) > 0 && (P.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool TSerial::WaitReadable(int Milliseconds) {
    if (!Opened) {
        ::poll(nullptr, 0, Milliseconds);
        return false;
    }
    pollfd P{Handle, POLLIN, 0};
    int Rc = ::poll(&P, 1, Milliseconds);
    if (Rc > 0 && (P.revents & (POLLHUP | POLLERR | POLLNVAL)) && BytesWaiting() == 0) {
        // The far end is gone (a closed pseudo-terminal master, an unplugged
        // bridge, whose hung-up terminal also polls readable): poll would
        // report that at once for ever, so wait out the interval instead.
        ::poll(nullptr, 0, Milliseconds);
        return false;
    }
    return Rc > 0 && (P.revents & POLLIN);
}

void TSerial::Close() {
    if (!Opened) return;
    CloseDescriptor();
}
