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
    int fd = ::open(DevicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        LastErrno = errno;
        ::close(fd);
        fd = -1;
        errno = LastErrno;
    }
    if (fd >= 0 && ::ioctl(fd, TIOCEXCL) != 0) {
        LastErrno = errno;
        ::close(fd);
        fd = -1;
        errno = LastErrno;
    }
    XonXoffBase = InQueueSize;
    if (fd < 0) {
        LastErrno = errno;
        Handle = -1;
        Error = true;
        return;
    }
    // The driver's queue sizes are fixed on this system; nothing to set.
    Handle = fd;
}

void TSerial::Configure() {
    TSerialLineFields fields;
    fields.BaudRate = BaudRate;
    fields.DataBits = DataBits;
    fields.Parity = Parity;
    fields.StopBits = StopBits;
    fields.Handshake = Handshake;
    fields.ErrorCharOff = ErrorCharOff;
    fields.XonXoffBase = XonXoffBase;
    Dcb = BuildSerialDcb(fields);

    termios settings{};
    SettingsError = TermiosFromDcb(Dcb, settings);
    bool ok = SettingsError == ESerialSettingsError::None && Handle >= 0;
    if (ok && ::tcsetattr(Handle, TCSANOW, &settings) != 0) {
        LastErrno = errno;
        ok = false;
    }
    Error = !ok;
    if (!ok) {
        CloseDescriptor();
        return;
    }
    Opened = true;
    ApplyModemLines();
}

void TSerial::ApplyLine(int bit, uint8_t control) {
    if (control == SerialLineHandshake) return;  // the driver drives the line
    int bits = bit;
    int rc = ::ioctl(Handle, control == SerialLineOn ? TIOCMBIS : TIOCMBIC, &bits);
    if (rc == 0) return;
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

void TSerial::SetRTS(bool on) {
    if (!Opened) return;
    Dcb.RtsControl = static_cast<uint8_t>((Dcb.RtsControl & ~1u) | (on ? 1u : 0u));
    Error = false;
    ApplyLine(TIOCM_RTS, Dcb.RtsControl);
}

void TSerial::SetDTR(bool on) {
    if (!Opened) return;
    Dcb.DtrControl = static_cast<uint8_t>((Dcb.DtrControl & ~1u) | (on ? 1u : 0u));
    Error = false;
    ApplyLine(TIOCM_DTR, Dcb.DtrControl);
}

void TSerial::Write(const void* buffer, size_t count) {
    Error = false;
    if (Handle < 0) {
        Error = true;
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteStallMs);
    while (count > 0) {
        ssize_t n = ::write(Handle, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            LastErrno = errno;
            Error = true;
            return;
        }
        // The output queue is full: wait for room, but not for ever.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            LastErrno = EAGAIN;
            Error = true;
            return;
        }
        pollfd p{Handle, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

void TSerial::WriteByte(uint8_t value) {
    Write(&value, 1);
}

int32_t TSerial::Read(void* buffer, size_t count) {
    if (!Opened || count == 0) return 0;
    ssize_t n;
    do {
        n = ::read(Handle, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<int32_t>(n) : 0;
}

uint8_t TSerial::ReadByte() {
    uint8_t value = 0;
    Read(&value, 1);
    return value;
}

int32_t TSerial::BytesWaiting() {
    if (!Opened) return 0;
    int count = 0;
    if (::ioctl(Handle, FIONREAD, &count) != 0 || count < 0) return 0;
    return count;
}

bool TSerial::WaitReadable(int milliseconds) {
    if (!Opened) {
        ::poll(nullptr, 0, milliseconds);
        return false;
    }
    pollfd p{Handle, POLLIN, 0};
    int rc = ::poll(&p, 1, milliseconds);
    if (rc > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && BytesWaiting() == 0) {
        // The far end is gone (a closed pseudo-terminal master, an unplugged
        // bridge, whose hung-up terminal also polls readable): poll would
        // report that at once for ever, so wait out the interval instead.
        ::poll(nullptr, 0, milliseconds);
        return false;
    }
    return rc > 0 && (p.revents & POLLIN);
}

void TSerial::Close() {
    if (!Opened) return;
    CloseDescriptor();
}
