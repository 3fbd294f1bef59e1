// Line settings of the instrument's serial port, built without touching a device.
//
// The port keeps its settings in a device control block (`TSerialDcb`), built
// from the port's fields exactly as the instrument link expects them. A second
// pure function maps that block onto termios. Keeping both free of system calls
// lets the tests check every flag, limit and refusal without a port.
#pragma once

#include <termios.h>

#include <cstdint>

// Flow control choices of the port (`TSerial::Handshake`).
enum : uint8_t {
    SerialHandshakeNone = 0,
    SerialHandshakeXonXoff = 1,
    SerialHandshakeRtsCts = 2,
    SerialHandshakeDtrDsr = 3,
};

// Control values of the DTR and RTS lines in the block.
enum : uint8_t {
    SerialLineOff = 0,
    SerialLineOn = 1,
    SerialLineHandshake = 2,
};

// The fields of the port that the block is built from.
struct TSerialLineFields {
    int32_t BaudRate = 9600;
    uint16_t DataBits = 8;
    uint16_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint16_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
    uint8_t Handshake = SerialHandshakeNone;
    bool ErrorCharOff = true;
    int32_t XonXoffBase = 0;
};

// The device control block as the port keeps it between calls.
struct TSerialDcb {
    uint32_t Length = 0;
    int32_t BaudRate = 0;
    uint8_t ByteSize = 0;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
    uint8_t XonChar = 0;
    uint8_t XoffChar = 0;
    uint8_t ErrorChar = 0;
    uint8_t EofChar = 0;
    uint8_t EvtChar = 0;
    int32_t XonLimit = 0;
    int32_t XoffLimit = 0;
    bool Binary = false;
    bool ParityCheck = false;
    bool OutxCtsFlow = false;
    bool OutxDsrFlow = false;
    uint8_t DtrControl = SerialLineOff;
    bool DsrSensitivity = false;
    bool TxContinueOnXoff = false;
    bool OutX = false;
    bool InX = false;
    bool ReplaceErrorChar = false;
    bool DiscardNull = false;
    uint8_t RtsControl = SerialLineOff;
    bool AbortOnError = false;
};

// Builds the whole block afresh from the fields. Line states set earlier are
// reset: with no handshake both lines come out off.
TSerialDcb BuildSerialDcb(const TSerialLineFields& Fields);

// Why a block cannot be applied through termios.
enum class ESerialSettingsError {
    None,
    BaudRate,  // no termios speed for this rate
    DataBits,  // only 5..8 data bits exist
    Parity,    // mark and space parity
    StopBits,  // one and a half stop bits
    DtrDsr,    // DTR/DSR flow control has no termios equivalent
};

// Raw mode (cfmakeraw), the block's speed and framing, receiver on, modem
// control lines ignored, reads that return at once with what is waiting
// (VMIN = VTIME = 0), and the flow control of the block.
ESerialSettingsError TermiosFromDcb(const TSerialDcb& Dcb, termios& Out);
