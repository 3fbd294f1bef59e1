// The instrument link; see device_link.h.
#include "app/instrument/link/device_link.h"

#include <utility>

const char* const LinkBridgeVendor = "10C4";
const char* const LinkBridgeProduct = "830F";
const char* const LinkBridgeSerial = "0001";

namespace {

constexpr uint8_t kCarriageReturn = 13;

}  // namespace

// Marks a wait of the link for as long as it runs, so that events pumped
// inside it cannot start a second exchange on the same port.
class TDeviceLink::TWaitScope {
public:
    explicit TWaitScope(TDeviceLink& Link) : Link_(Link) { ++Link_.WaitDepth_; }
    ~TWaitScope() { --Link_.WaitDepth_; }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;

private:
    TDeviceLink& Link_;
};

TDeviceLink::TDeviceLink(TDeviceLinkEnvironment Environment) : Env_(std::move(Environment)) {
    if (!Env_.FindPort) {
        Env_.FindPort = [] {
            return FindUsbComPort(LinkBridgeVendor, LinkBridgeProduct, LinkBridgeSerial);
        };
    }
    if (Env_.PollMilliseconds < 0) Env_.PollMilliseconds = 0;
}

TDeviceLink::~TDeviceLink() {
    Serial_.Close();
}

void TDeviceLink::ShowMessage(ELinkMessageKind Kind, const std::string& Text) {
    if (Env_.ShowMessage) Env_.ShowMessage(Kind, Text);
}

void TDeviceLink::SetLamps(uint32_t Receive, uint32_t Send) {
    if (Env_.Observer == nullptr) return;
    Env_.Observer->ReceiveLampChanged(Receive);
    Env_.Observer->SendLampChanged(Send);
}

void TDeviceLink::NoteByteReceived() {
    if (RxLampOn_) return;
    RxLampOn_ = true;
    if (Env_.Observer != nullptr) Env_.Observer->ReceiveLampChanged(LampRed);
}

void TDeviceLink::Pump() {
    if (Env_.PumpEvents) Env_.PumpEvents();
}

void TDeviceLink::SetGauge(bool Visible, int32_t Maximum, int32_t Position) {
    GaugeVisible_ = Visible;
    GaugeMaximum_ = Maximum;
    GaugePosition_ = Position;
    if (Env_.Observer != nullptr) Env_.Observer->GaugeChanged(Visible, Maximum, Position);
}

void TDeviceLink::OpenPort() {
    IdleTicks_ = LinkIdleCloseTicks;
    // The instrument unplugged and plugged back in within the idle close
    // leaves the port open on a device that went away: it would take no
    // command, and the node that came back is another device. The port is
    // let go and the bridge found and opened afresh.
    if (Serial_.Opened && Serial_.DeviceGone()) ClosePort();
    if (Serial_.Opened) return;
    // The failure boxes below are modal and pump events; no other exchange
    // may start on this port while they show.
    TWaitScope Opening(*this);
    TUsbComPort port = Env_.FindPort();
    ComPort_ = port.Found() ? port.Number : 0;
    if (ComPort_ == 0) {
        ShowMessage(ELinkMessageKind::Error, "QL730 USB Treiber nicht installiert !");
        LinkError_ = true;
        return;
    }
    Serial_.Port = ComPort_;
    Serial_.DevicePath = port.DevicePath;
    Serial_.BaudRate = BaudRate_;
    Serial_.ErrorCharOff = true;
    Serial_.Open();
    if (Serial_.Error) {
        ShowMessage(ELinkMessageKind::Error, "QL730 nicht gefunden");
        LinkError_ = true;
        return;
    }
    Serial_.Configure();
    if (Serial_.Error) {
        ShowMessage(ELinkMessageKind::Error,
                    "Fehler beim Initialisieren der Schnittstelle COM" + std::to_string(ComPort_));
        LinkError_ = true;
        return;
    }
    Serial_.SetDTR(true);
    Serial_.SetRTS(true);
    SetLamps(LampDarkRed, LampDarkGreen);
}

void TDeviceLink::ClosePort() {
    Serial_.Close();
    SetLamps(LampGrey, LampGrey);
    RxLampOn_ = false;
    TxLampOn_ = false;
}

bool TDeviceLink::BeginTransfer(const std::string& Name, int32_t Steps) {
    if (Busy()) return false;
    LinkError_ = false;
    OpenPort();
    if (LinkError_) return true;
    TransferActive_ = true;
    TransferName_ = Name;
    if (Env_.Observer != nullptr) Env_.Observer->TransferNameChanged(Name);
    if (Steps > 0) SetGauge(true, Steps, 0);
    ClearInput();
    return true;
}

void TDeviceLink::EndTransfer() {
    TransferActive_ = false;
    ReportTimeouts_ = true;
    TransferName_.clear();
    if (Env_.Observer != nullptr) Env_.Observer->TransferNameChanged(std::string());
    SetGauge(false, GaugeMaximum_, GaugePosition_);
}

void TDeviceLink::StepProgress(int32_t Value) {
    SetGauge(GaugeVisible_, GaugeMaximum_, Value < 0 ? GaugePosition_ + 1 : Value);
}

// Reads and discards input until the next tick. `ClearInput` discards as many
// bytes as were counted waiting, `WaitAndDiscardInput` reads while any are
// waiting; on the wire the two come to the same.
void TDeviceLink::DiscardUntilTick(bool OnlyWhatIsCounted) {
    TWaitScope Wait(*this);
    TimeoutTicks_ = LinkDrainTicks;
    for (;;) {
        if (OnlyWhatIsCounted) {
            for (int32_t N = Serial_.BytesWaiting(); N > 0; --N) {
                Serial_.ReadByte();
                NoteByteReceived();
            }
        } else {
            while (Serial_.DataAvailable()) {
                Serial_.ReadByte();
                NoteByteReceived();
            }
        }
        Serial_.WaitReadable(Env_.PollMilliseconds);
        Pump();
        if (TimeoutTicks_ <= 0) break;
    }
    TimeoutTicks_ = 0;
}

void TDeviceLink::ClearInput() {
    if (WaitDepth_ > 0) return;
    if (LinkError_) return;
    OpenPort();
    if (!Serial_.Opened) {
        LinkError_ = true;
        return;
    }
    DiscardUntilTick(true);
}

void TDeviceLink::WaitAndDiscardInput() {
    if (WaitDepth_ > 0) return;
    OpenPort();
    DiscardUntilTick(false);
}

bool TDeviceLink::SendCommand(const std::string& Command) {
    if (WaitDepth_ > 0) return false;
    TWaitScope Wait(*this);
    Reply_.clear();
    RxChar_ = 0;
    if (LinkError_) return true;
    if (!Serial_.Opened || Serial_.DeviceGone()) OpenPort();
    if (!Serial_.Opened) {
        LinkError_ = true;
        return true;
    }
    if (Env_.Observer != nullptr) Env_.Observer->TerminalLine("> " + Command + "CR");

    std::string Frame = Command;
    Frame.push_back(static_cast<char>(kCarriageReturn));
    Serial_.Write(Frame.data(), Frame.size());
    const bool WriteFailed = Serial_.Error;
    if (!TxLampOn_) {
        TxLampOn_ = true;
        if (Env_.Observer != nullptr) Env_.Observer->SendLampChanged(LampGreen);
    }
    TimeoutTicks_ = LinkReplyTimeoutTicks;
    IdleTicks_ = LinkIdleCloseTicks;
    // A port that takes no bytes (an unplugged bridge leaves it hung up) is
    // released now: the next transfer then finds and opens the bridge afresh,
    // where the idle close would be put off by every failing command. The
    // wait below ends at once, as a time-out.
    if (WriteFailed) ClosePort();

    for (;;) {
        // Only bytes up to the CR are taken; what follows stays queued and
        // begins the next reply unless a drain runs first.
        for (int32_t N = Serial_.BytesWaiting(); N > 0; --N) {
            RxChar_ = Serial_.ReadByte();
            NoteByteReceived();
            if (RxChar_ == kCarriageReturn) break;
            Reply_.push_back(static_cast<char>(RxChar_));
        }
        if (RxChar_ == kCarriageReturn) break;
        // The time-out is judged only after reading what is waiting: a pump
        // that ran long (a modal box open for seconds) lets the ticks run
        // out while the reply is already in the queue.
        if (TimeoutTicks_ <= 0) break;
        Serial_.WaitReadable(Env_.PollMilliseconds);
        Pump();
        // The port may have gone (closed from inside the pump); no reply can
        // come then, so the wait ends as a time-out would.
        if (!Serial_.Opened) TimeoutTicks_ = 0;
    }
    if (RxChar_ == kCarriageReturn) {
        // The reply came, though the ticks may have run out meanwhile: a zero
        // count would read as a time-out to the callers.
        if (TimeoutTicks_ <= 0) TimeoutTicks_ = 1;
    } else {
        TimeoutTicks_ = 0;
        if (ReportTimeouts_) ShowMessage(ELinkMessageKind::Information, "Timeout");
        LinkError_ = true;
    }
    if (Env_.Observer != nullptr) Env_.Observer->TerminalLine("> " + Reply_);
    return true;
}

void TDeviceLink::Timer1Timer() {
    if (TimeoutTicks_ > 0) --TimeoutTicks_;
    if (RxLampOn_) {
        RxLampOn_ = false;
        if (Env_.Observer != nullptr) Env_.Observer->ReceiveLampChanged(LampDarkRed);
    }
    if (TxLampOn_) {
        TxLampOn_ = false;
        if (Env_.Observer != nullptr) Env_.Observer->SendLampChanged(LampDarkGreen);
    }
    if (!Serial_.Opened) IdleTicks_ = 0;
    if (AutoClose_ && IdleTicks_ > 0) {
        --IdleTicks_;
        if (IdleTicks_ == 0) {
            Serial_.Close();
            SetLamps(LampGrey, LampGrey);
        }
    }
}
