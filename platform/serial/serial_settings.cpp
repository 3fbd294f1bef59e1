// Device control block and its termios form; see serial_settings.h.
#include "platform/serial/serial_settings.h"

TSerialDcb BuildSerialDcb(const TSerialLineFields& fields) {
    TSerialDcb dcb;
    dcb.Length = 28;
    dcb.BaudRate = fields.BaudRate;
    dcb.ByteSize = static_cast<uint8_t>(fields.DataBits & 0xFF);
    dcb.Parity = static_cast<uint8_t>(fields.Parity & 0xFF);
    dcb.StopBits = static_cast<uint8_t>(fields.StopBits & 0xFF);
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.ErrorChar = 63;
    dcb.EofChar = 26;
    dcb.EvtChar = 0;
    dcb.XonLimit = fields.XonXoffBase / 4;
    dcb.XoffLimit = fields.XonXoffBase - fields.XonXoffBase / 4;
    dcb.Binary = true;
    dcb.ParityCheck = fields.Parity != 0;
    dcb.OutxCtsFlow = fields.Handshake == SerialHandshakeRtsCts;
    dcb.OutxDsrFlow = fields.Handshake == SerialHandshakeDtrDsr;
    dcb.DtrControl =
        fields.Handshake == SerialHandshakeDtrDsr ? SerialLineHandshake : SerialLineOff;
    dcb.DsrSensitivity = fields.Handshake == SerialHandshakeDtrDsr;
    dcb.TxContinueOnXoff = false;
    dcb.OutX = fields.Handshake == SerialHandshakeXonXoff;
    dcb.InX = fields.Handshake == SerialHandshakeXonXoff;
    dcb.ReplaceErrorChar = !fields.ErrorCharOff;
    dcb.DiscardNull = false;
    dcb.RtsControl =
        fields.Handshake == SerialHandshakeRtsCts ? SerialLineHandshake : SerialLineOff;
    dcb.AbortOnError = false;
    return dcb;
}

namespace {

bool SpeedFor(int32_t baud, speed_t& speed) {
    struct Entry {
        int32_t baud;
        speed_t speed;
    };
    static constexpr Entry kSpeeds[] = {
        {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Entry& e : kSpeeds) {
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

}  // namespace

ESerialSettingsError TermiosFromDcb(const TSerialDcb& dcb, termios& out) {
    if (dcb.OutxDsrFlow || dcb.DsrSensitivity || dcb.DtrControl == SerialLineHandshake)
        return ESerialSettingsError::DtrDsr;
    speed_t speed;
    if (!SpeedFor(dcb.BaudRate, speed)) return ESerialSettingsError::BaudRate;
    tcflag_t size;
    switch (dcb.ByteSize) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return ESerialSettingsError::DataBits;
    }
    if (dcb.Parity > 2) return ESerialSettingsError::Parity;
    if (dcb.StopBits == 1 || dcb.StopBits > 2) return ESerialSettingsError::StopBits;

    termios t{};
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= size | CLOCAL | CREAD;
    if (dcb.Parity != 0) {
        t.c_cflag |= PARENB;
        if (dcb.Parity == 1) t.c_cflag |= PARODD;
        // With the kernel's parity check on, a byte with a parity error is
        // read as NUL; that is the nearest termios has to the error
        // character. Bytes that must pass unchanged need the check off.
        if (dcb.ParityCheck && dcb.ReplaceErrorChar) t.c_iflag |= INPCK;
    }
    if (dcb.StopBits == 2) t.c_cflag |= CSTOPB;
    if (dcb.OutxCtsFlow || dcb.RtsControl == SerialLineHandshake) t.c_cflag |= CRTSCTS;
    if (dcb.OutX) t.c_iflag |= IXON;
    if (dcb.InX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = dcb.XonChar;
    t.c_cc[VSTOP] = dcb.XoffChar;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    out = t;
    return ESerialSettingsError::None;
}
