// Device control block and its termios form; see serial_settings.h.
#include "platform/serial/serial_settings.h"

// Copies and derives values without judging them: 9 data bits stay 9 in the block, and
// `TermiosFromDcb` is the one to refuse them.
TSerialDcb BuildSerialDcb(const TSerialLineFields& Fields) {
    TSerialDcb Dcb;
    Dcb.Length = 28;
    Dcb.BaudRate = Fields.BaudRate;
    Dcb.ByteSize = static_cast<uint8_t>(Fields.DataBits & 0xFF);
    Dcb.Parity = static_cast<uint8_t>(Fields.Parity & 0xFF);
    Dcb.StopBits = static_cast<uint8_t>(Fields.StopBits & 0xFF);
    Dcb.XonChar = 17;
    Dcb.XoffChar = 19;
    Dcb.ErrorChar = 63;
    Dcb.EofChar = 26;
    Dcb.EvtChar = 0;
    Dcb.XonLimit = Fields.XonXoffBase / 4;
    // Subtracting the quarter, instead of taking three quarters, makes the two limits add up to
    // the base even when it does not divide by four: 1001 gives 250 and 751. `TermiosFromDcb` does
    // not read either limit.
    Dcb.XoffLimit = Fields.XonXoffBase - Fields.XonXoffBase / 4;
    Dcb.Binary = true;
    Dcb.ParityCheck = Fields.Parity != 0;
    Dcb.OutxCtsFlow = Fields.Handshake == SerialHandshakeRtsCts;
    Dcb.OutxDsrFlow = Fields.Handshake == SerialHandshakeDtrDsr;
    Dcb.DtrControl =
        Fields.Handshake == SerialHandshakeDtrDsr ? SerialLineHandshake : SerialLineOff;
    Dcb.DsrSensitivity = Fields.Handshake == SerialHandshakeDtrDsr;
    Dcb.TxContinueOnXoff = false;
    Dcb.OutX = Fields.Handshake == SerialHandshakeXonXoff;
    Dcb.InX = Fields.Handshake == SerialHandshakeXonXoff;
    Dcb.ReplaceErrorChar = !Fields.ErrorCharOff;
    Dcb.DiscardNull = false;
    Dcb.RtsControl =
        Fields.Handshake == SerialHandshakeRtsCts ? SerialLineHandshake : SerialLineOff;
    Dcb.AbortOnError = false;
    return Dcb;
}

namespace {

// Accepts exact rates only, with no rounding to a neighbour. `Speed` is left unset on false, so
// callers must test the result first.
bool SpeedFor(int32_t Baud, speed_t& Speed) {
    struct Entry {
        int32_t baud;
        speed_t speed;
    };
    static constexpr Entry KSpeeds[] = {
        {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Entry& E : KSpeeds) {
        if (E.baud == Baud) {
            Speed = E.speed;
            return true;
        }
    }
    return false;
}

}  // namespace

// `Out` is written only on success; after a refusal it keeps what the caller had in it. The checks
// run in a fixed order, so a block with several unsuitable settings reports the first: flow
// control, speed, data bits, parity, stop bits.
ESerialSettingsError TermiosFromDcb(const TSerialDcb& Dcb, termios& Out) {
    if (Dcb.OutxDsrFlow || Dcb.DsrSensitivity || Dcb.DtrControl == SerialLineHandshake)
        return ESerialSettingsError::DtrDsr;
    speed_t Speed;
    if (!SpeedFor(Dcb.BaudRate, Speed)) return ESerialSettingsError::BaudRate;
    tcflag_t Size;
    switch (Dcb.ByteSize) {
        case 5:
            Size = CS5;
            break;
        case 6:
            Size = CS6;
            break;
        case 7:
            Size = CS7;
            break;
        case 8:
            Size = CS8;
            break;
        default:
            return ESerialSettingsError::DataBits;
    }
    if (Dcb.Parity > 2) return ESerialSettingsError::Parity;
    // The value 1 lies between two accepted ones, so a plain upper bound as for parity would not
    // do.
    if (Dcb.StopBits == 1 || Dcb.StopBits > 2) return ESerialSettingsError::StopBits;

    termios T{};
    // This must come before the settings below: it selects eight bits without parity and clears
    // IXON, and would undo them if called later.
    cfmakeraw(&T);
    cfsetispeed(&T, Speed);
    cfsetospeed(&T, Speed);
    // The character size is a field of several bits, so it is cleared first; CS7 merged into the
    // CS8 left by `cfmakeraw` would still mean eight bits.
    T.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    T.c_cflag |= Size | CLOCAL | CREAD;
    if (Dcb.Parity != 0) {
        T.c_cflag |= PARENB;
        // PARENB alone means even parity, so the value 2 needs no further flag.
        if (Dcb.Parity == 1) T.c_cflag |= PARODD;
        // With the kernel's parity check on, a byte with a parity error is
        // read as NUL; that is the nearest termios has to the error
        // character. Bytes that must pass unchanged need the check off.
        if (Dcb.ParityCheck && Dcb.ReplaceErrorChar) T.c_iflag |= INPCK;
    }
    if (Dcb.StopBits == 2) T.c_cflag |= CSTOPB;
    if (Dcb.OutxCtsFlow || Dcb.RtsControl == SerialLineHandshake) T.c_cflag |= CRTSCTS;
    if (Dcb.OutX) T.c_iflag |= IXON;
    if (Dcb.InX) T.c_iflag |= IXOFF;
    T.c_cc[VSTART] = Dcb.XonChar;
    T.c_cc[VSTOP] = Dcb.XoffChar;
    T.c_cc[VMIN] = 0;
    T.c_cc[VTIME] = 0;
    Out = T;
    return ESerialSettingsError::None;
}
