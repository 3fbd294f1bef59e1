// One serial port of the system, as the instrument link uses it.
//
// A thin wrapper: open the device, apply the line settings, switch DTR and
// RTS, write, read what is already waiting, count waiting bytes, close. It
// never waits for data (see `WaitReadable` for the one bounded poll the link
// uses between its checks); all time-outs and protocol logic belong to the
// link. No operation throws: callers inspect `Error` and `Opened`.
//
// The device is opened non-blocking and exclusive. Exclusivity is TIOCEXCL
// for other programs plus a whole-file flock, which also holds for processes
// with the privilege to bypass TIOCEXCL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial/serial_settings.h"

class TSerial {
public:
    TSerial() = default;
    ~TSerial();
    TSerial(const TSerial&) = delete;
    TSerial& operator=(const TSerial&) = delete;

    // Opens `DevicePath` for reading and writing, exclusively. On failure
    // `Handle` is -1 and `Error` set. Opening an opened port sets `Error` and
    // leaves it untouched.
    void Open();
    // Builds `Dcb` from the fields and applies it. On success the port is
    // `Opened`; on failure `Error` is set and the descriptor is closed at once,
    // so a refused configuration never leaves the device locked.
    void Configure();
    void SetRTS(bool On);
    void SetDTR(bool On);
    void Write(const void* Buffer, size_t Count);
    void WriteByte(uint8_t Value);
    // Reads up to `count` bytes that are already waiting; 0 when closed.
    int32_t Read(void* Buffer, size_t Count);
    uint8_t ReadByte();
    int32_t BytesWaiting();
    bool DataAvailable() { return BytesWaiting() > 0; }
    // True when the port is open but its device has gone: the terminal hung
    // up, as it does when the USB bridge is unplugged (or a pseudo-terminal's
    // far end closes). Such a port never takes a byte again; a device that
    // comes back is a new one to open. False for a closed port.
    bool DeviceGone();
    // Waits at most `milliseconds` for input; sleeps that long when closed.
    // Returns true when input is waiting.
    bool WaitReadable(int Milliseconds);
    void Close();

    // Fields, as the link sets and reads them.
    bool Opened = false;
    bool Error = false;
    int Handle = -1;
    int32_t Port = 1;        // number shown in messages
    std::string DevicePath;  // the device that `Open` opens
    int32_t BaudRate = 9600;
    uint16_t DataBits = 8;
    uint16_t Parity = 0;
    uint16_t StopBits = 0;
    uint8_t Handshake = SerialHandshakeNone;
    int32_t InQueueSize = 2048;
    int32_t OutQueueSize = 2048;
    bool ErrorCharOff = true;
    int32_t XonXoffBase = 0;
    TSerialDcb Dcb;
    // False once the device refused the modem-line requests (a pseudo-terminal
    // has no DTR or RTS); that is not a failure of the port.
    bool ModemLinesSupported = true;
    // What the last failed operation reported.
    ESerialSettingsError SettingsError = ESerialSettingsError::None;
    int LastErrno = 0;

private:
    void ApplyModemLines();
    void ApplyLine(int Bit, uint8_t Control);
    void CloseDescriptor();
};
