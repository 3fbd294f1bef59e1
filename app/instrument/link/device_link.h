// The command/reply link to the QL730 instrument.
//
// Every window that talks to the instrument goes through one TDeviceLink,
// owned by the global object. It finds and opens the bridge's port, frames a
// transfer (name and progress for the status bar), sends one command at a
// time (text + CR) and collects the reply up to CR, discards stale input, and
// drives everything time-dependent from one 100 ms tick: the reply time-out,
// the activity lamps and the close of an idle port.
//
// The link is headless. What it needs from its surroundings comes in through
// TDeviceLinkEnvironment: the port finder, the event pump its waits run
// between polls of the port, the message sink for its error and information
// boxes, and a status observer for the lamps, gauge and transfer name. The
// tick is Timer1Timer(); whoever owns the link calls it every 100 ms (the
// application from a QTimer that fires inside the pump, tests from their
// pump, by hand).
//
// Waits poll the port's descriptor for a few milliseconds and then pump
// events, so a waiting exchange never spins a core. Because events run inside
// the waits, another window could try to start an exchange in the middle of a
// reply; the link refuses that (see BeginTransfer and Busy).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/serial/port_finder.h"
#include "platform/serial/serial.h"

// Lamp colours as 0xRRGGBB.
enum : uint32_t {
    LampGrey = 0x808080,       // port closed
    LampDarkRed = 0x800000,    // receive lamp, port open and quiet
    LampRed = 0xFF0000,        // a byte was received since the last tick
    LampDarkGreen = 0x008000,  // send lamp, port open and quiet
    LampGreen = 0x00FF00,      // a command was sent since the last tick
};

enum class ELinkMessageKind { Error, Information };

// What the main window shows of the link. Every call reports a change.
class TLinkStatusObserver {
public:
    virtual ~TLinkStatusObserver() = default;
    virtual void ReceiveLampChanged(uint32_t Rgb) = 0;
    virtual void SendLampChanged(uint32_t Rgb) = 0;
    virtual void TransferNameChanged(const std::string& Name) = 0;
    // The gauge: shown or hidden, with its maximum and position.
    virtual void GaugeChanged(bool Visible, int32_t Maximum, int32_t Position) = 0;
    // One line of the terminal log ("> " + command + "CR", "> " + reply). The
    // owner shows it only while its terminal window is visible.
    virtual void TerminalLine(const std::string& Line) = 0;
};

struct TDeviceLinkEnvironment {
    // Finds the bridge's port afresh at every open; default: FindUsbComPort.
    TPortFinder FindPort;
    // Runs pending events (and with them the tick); default: nothing.
    std::function<void()> PumpEvents;
    // Shows an error or information box; default: nothing.
    std::function<void(ELinkMessageKind, const std::string&)> ShowMessage;
    // May be null.
    TLinkStatusObserver* Observer = nullptr;
    // How long one wait step polls the port before pumping events.
    int PollMilliseconds = 5;
};

// Timing, in ticks of 100 ms.
constexpr int32_t LinkTickMilliseconds = 100;
constexpr int32_t LinkReplyTimeoutTicks = 10;
constexpr int32_t LinkDrainTicks = 1;
constexpr int32_t LinkIdleCloseTicks = 100;
// The identifiers of the instrument's USB bridge.
extern const char* const LinkBridgeVendor;   // "10C4"
extern const char* const LinkBridgeProduct;  // "830F"
extern const char* const LinkBridgeSerial;   // "0001"

class TDeviceLink {
public:
    explicit TDeviceLink(TDeviceLinkEnvironment Environment = {});
    ~TDeviceLink();
    TDeviceLink(const TDeviceLink&) = delete;
    TDeviceLink& operator=(const TDeviceLink&) = delete;

    // Opens the instrument's port unless it is open; resets the idle count.
    // An open port whose device went away is closed and opened anew.
    void OpenPort();
    // Closes the port; lamps grey. A running transfer stays marked active.
    void ClosePort();
    // Starts a transfer: clears LinkError, opens the port, shows Name and,
    // when Steps > 0, the gauge; drains stale input. Returns false, touching
    // nothing, while another transfer or a wait of the link runs; the caller
    // then must not go on and must not call EndTransfer. A failed open still
    // returns true, with LinkError set, so the caller's sequence runs through
    // without traffic and ends with EndTransfer as usual.
    [[nodiscard]] bool BeginTransfer(const std::string& Name, int32_t Steps);
    void EndTransfer();
    // Gauge position := value, or one further when value < 0.
    void StepProgress(int32_t Value);
    // Discards input until the next tick. Does nothing after a link error.
    void ClearInput();
    // Sends command + CR and waits up to 10 ticks for the reply up to CR. The
    // port is opened first when it is closed or its device went away; a port
    // that refuses the bytes is closed and the wait ends as a time-out.
    // Refused (returns false, nothing sent, state untouched) when called from
    // inside another wait of the link; true otherwise, whatever the outcome
    // (read LinkError, Reply and TimeoutTicks). A refused command has no
    // reply: each caller says what that means for its exchange.
    [[nodiscard]] bool SendCommand(const std::string& Command);
    // Whether a reply time-out shows the information box "Timeout"; on by
    // default and again after every EndTransfer. A transfer that says
    // itself what a time-out left behind turns it off.
    void ReportTimeouts(bool On) { ReportTimeouts_ = On; }
    // Opens the port and discards input until the next tick; ignores LinkError.
    void WaitAndDiscardInput();
    // The 100 ms tick.
    void Timer1Timer();

    // True while a transfer is active, a wait of the link runs or the port is
    // being opened (its failure boxes pump events). Windows refuse to start an
    // exchange, and to close, while it is set.
    bool Busy() const { return TransferActive_ || WaitDepth_ > 0; }

    // Link state read by the device windows.
    const std::string& Reply() const { return Reply_; }
    uint8_t RxChar() const { return RxChar_; }
    bool LinkError() const { return LinkError_; }
    bool TransferActive() const { return TransferActive_; }
    int32_t TimeoutTicks() const { return TimeoutTicks_; }
    void SetTimeoutTicks(int32_t Ticks) { TimeoutTicks_ = Ticks; }
    int32_t IdleTicks() const { return IdleTicks_; }
    bool AutoClose() const { return AutoClose_; }
    void SetAutoClose(bool on) { AutoClose_ = on; }
    int32_t ComPort() const { return ComPort_; }
    int32_t BaudRate() const { return BaudRate_; }
    bool RxLampOn() const { return RxLampOn_; }
    bool TxLampOn() const { return TxLampOn_; }
    bool PortOpen() const { return Serial_.Opened; }
    int32_t GaugePosition() const { return GaugePosition_; }
    int32_t GaugeMaximum() const { return GaugeMaximum_; }
    bool GaugeVisible() const { return GaugeVisible_; }
    const std::string& TransferName() const { return TransferName_; }
    TSerial& Serial() { return Serial_; }

private:
    class TWaitScope;
    void ShowMessage(ELinkMessageKind Kind, const std::string& Text);
    void SetLamps(uint32_t Receive, uint32_t Send);
    void NoteByteReceived();
    void Pump();
    void DiscardUntilTick(bool OnlyWhatIsCounted);
    void SetGauge(bool Visible, int32_t Maximum, int32_t Position);

    TDeviceLinkEnvironment Env_;
    TSerial Serial_;
    std::string Reply_;
    uint8_t RxChar_ = 0;
    int32_t ComPort_ = 0;
    int32_t TimeoutTicks_ = 0;
    int32_t BaudRate_ = 9600;
    bool RxLampOn_ = false;
    bool TxLampOn_ = false;
    bool TransferActive_ = false;
    int32_t IdleTicks_ = 0;
    bool AutoClose_ = true;
    bool LinkError_ = false;
    bool ReportTimeouts_ = true;
    int WaitDepth_ = 0;
    std::string TransferName_;
    bool GaugeVisible_ = false;
    int32_t GaugeMaximum_ = 0;
    int32_t GaugePosition_ = 0;
};
