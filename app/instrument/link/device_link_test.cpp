// The device link over a pseudo-terminal, against the simulated QL730, on
// the link test bed (tests/linkbed): time is fake, and the time-out tests
// let every pump tick.
#include "app/instrument/link/device_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tests/linkbed/link_bed.h"

namespace {

struct RecordedStatus : TLinkStatusObserver {
    void ReceiveLampChanged(uint32_t Rgb) override { receive = Rgb; }
    void SendLampChanged(uint32_t Rgb) override { send = Rgb; }
    void TransferNameChanged(const std::string& N) override { name = N; }
    void GaugeChanged(bool V, int32_t M, int32_t P) override {
        visible = V;
        maximum = M;
        position = P;
    }
    void TerminalLine(const std::string& Line) override {
        log.push_back(Line);
        if (onLine) onLine(Line);
    }
    // Runs for every line, after it was logged.
    std::function<void(const std::string&)> onLine;
    uint32_t receive = 0, send = 0;
    std::string name = "-";
    bool visible = false;
    int32_t maximum = 0, position = 0;
    std::vector<std::string> log;
};

struct Message {
    ELinkMessageKind kind;
    std::string text;
    bool operator==(const Message&) const = default;
};

class DeviceLink : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bed_.Start(&error)) << error;
        link_ = MakeLink([this] {
            ++finds_;
            return bed_.Port(3);
        });
        ticks_.Link = link_.get();
    }

    // A link on the test bed; every link's waits tick link_.
    std::unique_ptr<TDeviceLink> MakeLink(TPortFinder Finder) {
        TDeviceLinkEnvironment Env = bed_.Environment(ticks_);
        Env.FindPort = std::move(Finder);
        Env.Observer = &status_;
        Env.ShowMessage = [this](ELinkMessageKind Kind, const std::string& Text) {
            messages_.push_back({Kind, Text});
        };
        Env.PumpEvents = [this] {
            ++pumps_;
            if (onPump_) onPump_();
            ticks_.Link = link_.get();
            ticks_.Pump();
        };
        return std::make_unique<TDeviceLink>(std::move(Env));
    }

    void Ticks(int N) { ticks_.Ticks(N); }

    // Lets the simulator's bytes reach the port before a drain that should
    // discard them.
    void AwaitWaiting(int32_t Bytes) {
        for (int K = 0; K < 1000 && link_->Serial().BytesWaiting() < Bytes; ++K)
            link_->Serial().WaitReadable(10);
        ASSERT_GE(link_->Serial().BytesWaiting(), Bytes);
    }

    std::string Ask(const std::string& Command) {
        EXPECT_TRUE(link_->SendCommand(Command));
        return link_->Reply();
    }

    TLinkBed bed_;
    TQl730Simulator& sim_ = bed_.Sim();
    TFakeTicks ticks_;
    RecordedStatus status_;
    std::vector<Message> messages_;
    std::unique_ptr<TDeviceLink> link_;
    int finds_ = 0;
    int pumps_ = 0;
    bool& tickEveryPump_ = ticks_.EveryPump;
    std::function<void()> onPump_;
};

TEST_F(DeviceLink, TransferExchangesCommandsOverARawLine) {
    ASSERT_TRUE(link_->BeginTransfer("Info", 3));
    EXPECT_TRUE(link_->TransferActive());
    EXPECT_TRUE(link_->PortOpen());
    EXPECT_EQ(link_->ComPort(), 3);
    EXPECT_EQ(status_.name, "Info");
    EXPECT_TRUE(status_.visible);
    EXPECT_EQ(status_.maximum, 3);
    EXPECT_EQ(Ask("R001"), "QL730");
    EXPECT_EQ(link_->RxChar(), 13);
    EXPECT_FALSE(link_->LinkError());
    EXPECT_GT(link_->TimeoutTicks(), 0);
    link_->StepProgress(-1);
    link_->StepProgress(-1);
    EXPECT_EQ(status_.position, 2);
    link_->StepProgress(0);
    EXPECT_EQ(status_.position, 0);
    link_->EndTransfer();
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_EQ(status_.name, "");
    EXPECT_FALSE(status_.visible);
    EXPECT_TRUE(link_->PortOpen());  // the idle close releases it later
    // Raw both ways: the command arrived with its CR and nothing else (an
    // echo of the reply would show here), and the reply's CR ended the wait.
    EXPECT_EQ(sim_.BytesReceived(), "R001\r");
    EXPECT_EQ(status_.log, (std::vector<std::string>{"> R001CR", "> QL730"}));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(DeviceLink, LampsFollowTraffic) {
    EXPECT_EQ(Ask("R002"), "V1.40");
    EXPECT_EQ(status_.receive, uint32_t(LampRed));
    EXPECT_EQ(status_.send, uint32_t(LampGreen));
    EXPECT_TRUE(link_->RxLampOn());
    Ticks(1);
    EXPECT_EQ(status_.receive, uint32_t(LampDarkRed));
    EXPECT_EQ(status_.send, uint32_t(LampDarkGreen));
    EXPECT_FALSE(link_->RxLampOn() || link_->TxLampOn());
    link_->ClosePort();
    EXPECT_EQ(status_.receive, uint32_t(LampGrey));
    EXPECT_EQ(status_.send, uint32_t(LampGrey));
}

TEST_F(DeviceLink, TransferWithoutStepsShowsNoGauge) {
    ASSERT_TRUE(link_->BeginTransfer("Clear", 0));
    EXPECT_EQ(status_.name, "Clear");
    EXPECT_FALSE(status_.visible);
    link_->EndTransfer();
}

TEST_F(DeviceLink, ReplyInBurstsIsAssembled) {
    TSimFaults Faults;
    Faults.BurstBytes = 2;
    Faults.BurstGapMs = 3;
    sim_.SetFaults(Faults);
    EXPECT_EQ(Ask("R007"), "Vostral Messtechnik");
    EXPECT_FALSE(link_->LinkError());
}

TEST_F(DeviceLink, TwoQueuedRepliesAreReadOneByOne) {
    TSimFaults Faults;
    Faults.SecondReplyOnce = "QUEUED";
    sim_.SetFaults(Faults);
    EXPECT_EQ(Ask("R001"), "QL730");
    // The second line was already waiting; it answers the next command.
    EXPECT_EQ(Ask("R004"), "QUEUED");
    // A drain removes what is left (the real answer to R004).
    AwaitWaiting(9);
    link_->ClearInput();
    EXPECT_EQ(link_->TimeoutTicks(), 0);
    EXPECT_EQ(Ask("R002"), "V1.40");
}

TEST_F(DeviceLink, DrainDiscardsTrailingLines) {
    TSimFaults Faults;
    Faults.TrailingLines = {"junk 1", "junk 2"};
    sim_.SetFaults(Faults);
    EXPECT_EQ(Ask("R001"), "QL730");
    sim_.SetFaults({});
    AwaitWaiting(14);
    link_->ClearInput();
    EXPECT_EQ(Ask("R004"), "00012345");
}

TEST_F(DeviceLink, GarbageBeforeTheReplyStaysInTheReply) {
    TSimFaults Faults;
    Faults.GarbageBytes = 8;
    sim_.SetFaults(Faults);
    std::string reply = Ask("R001");
    EXPECT_EQ(reply, std::string("\x00\xFF\n#\x7F\x80\x1BZ", 8) + "QL730");
    EXPECT_FALSE(link_->LinkError());
}

TEST_F(DeviceLink, TimeoutShowsOneBoxAndStopsTheTransfer) {
    TSimFaults Faults;
    Faults.NoReply = true;
    sim_.SetFaults(Faults);
    ASSERT_TRUE(link_->BeginTransfer("Display", 4));
    tickEveryPump_ = true;
    EXPECT_EQ(Ask("R001"), "");
    EXPECT_TRUE(link_->LinkError());
    EXPECT_EQ(link_->TimeoutTicks(), 0);
    EXPECT_EQ(messages_, (std::vector<Message>{{ELinkMessageKind::Information, "Timeout"}}));
    // With the error set, further commands return at once and send nothing.
    link_->SetTimeoutTicks(5);
    EXPECT_EQ(Ask("R004"), "");
    EXPECT_EQ(link_->TimeoutTicks(), 5);
    link_->ClearInput();
    link_->EndTransfer();
    EXPECT_EQ(sim_.Commands(), std::vector<std::string>{"R001"});
    EXPECT_EQ(messages_.size(), 1u);
    // The next transfer starts clean.
    sim_.SetFaults({});
    tickEveryPump_ = false;
    ASSERT_TRUE(link_->BeginTransfer("Display", 4));
    EXPECT_FALSE(link_->LinkError());
    EXPECT_EQ(Ask("R001"), "QL730");
    link_->EndTransfer();
}

// Waits pump events, so a second window could start an exchange in the middle
// of another's reply. The link refuses it and the running exchange goes on
// undisturbed.
TEST_F(DeviceLink, ExchangeStartedFromInsideAWaitIsRefused) {
    ASSERT_TRUE(link_->BeginTransfer("Printer", 2));
    bool tried = false;
    bool busyInside = false, BeginInside = true, sendInside = true;
    onPump_ = [&] {
        if (tried || link_->TimeoutTicks() != LinkReplyTimeoutTicks) return;
        tried = true;
        busyInside = link_->Busy();
        BeginInside = link_->BeginTransfer("Fuel", 10);
        sendInside = link_->SendCommand("W301402316");
        link_->ClearInput();
        link_->WaitAndDiscardInput();
    };
    TSimFaults Faults;
    Faults.BurstBytes = 1;
    Faults.BurstGapMs = 2;
    sim_.SetFaults(Faults);
    EXPECT_EQ(Ask("R001"), "QL730");
    ASSERT_TRUE(tried);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(BeginInside);
    EXPECT_FALSE(sendInside);
    EXPECT_EQ(status_.name, "Printer");
    EXPECT_EQ(status_.maximum, 2);
    EXPECT_EQ(sim_.Commands(), std::vector<std::string>{"R001"});
    // A second transfer is refused between commands too, until this one ends.
    EXPECT_TRUE(link_->Busy());
    EXPECT_FALSE(link_->BeginTransfer("Fuel", 10));
    link_->EndTransfer();
    EXPECT_FALSE(link_->Busy());
    ASSERT_TRUE(link_->BeginTransfer("Fuel", 10));
    link_->EndTransfer();
}

// A modal box opened from inside a wait (the main window's "cannot close
// during a transfer") keeps the wait from reading while the ticks run on.
// The reply that arrived meanwhile is the reply, not a time-out.
TEST_F(DeviceLink, AReplyThatArrivedDuringALongPumpIsTakenNotTimedOut) {
    // The reply comes in two pieces, so the wait pumps before it is whole
    // (a loaded machine may still deliver it at once: then try again).
    TSimFaults Faults;
    Faults.BurstBytes = 3;
    Faults.BurstGapMs = 20;
    sim_.SetFaults(Faults);
    bool BoxShown = false;
    onPump_ = [&] {
        if (BoxShown || link_->TimeoutTicks() != LinkReplyTimeoutTicks) return;
        BoxShown = true;
        // The box stays open until the rest of the reply is waiting, and
        // longer than the reply time-out.
        const auto Whole = static_cast<int32_t>(6 - link_->Reply().size());
        for (int K = 0; K < 5000 && link_->Serial().BytesWaiting() < Whole; ++K)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Ticks(LinkReplyTimeoutTicks + 5);
    };
    for (int Attempt = 0; Attempt < 5 && !BoxShown; ++Attempt) {
        ASSERT_TRUE(link_->BeginTransfer("Info", 1));
        EXPECT_EQ(Ask("R001"), "QL730");
        EXPECT_FALSE(link_->LinkError());
        link_->EndTransfer();
    }
    EXPECT_TRUE(BoxShown);
    EXPECT_TRUE(messages_.empty());
}

// The failure boxes of an open are modal and pump events, so another window
// may try to start its exchange while the first is still opening the port.
TEST_F(DeviceLink, ExchangeStartedFromAnOpenFailureBoxIsRefused) {
    bool NestedBegin = true, nestedSend = true, busyInside = false;
    TDeviceLinkEnvironment Env;
    Env.FindPort = [] { return TUsbComPort{}; };
    Env.ShowMessage = [&](ELinkMessageKind Kind, const std::string& Text) {
        messages_.push_back({Kind, Text});
        if (messages_.size() != 1) return;
        busyInside = link_->Busy();
        NestedBegin = link_->BeginTransfer("Fuel", 10);
        nestedSend = link_->SendCommand("R402");
    };
    link_ = std::make_unique<TDeviceLink>(std::move(Env));
    ASSERT_TRUE(link_->BeginTransfer("Printer", 2));
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(NestedBegin);
    EXPECT_FALSE(nestedSend);
    EXPECT_TRUE(link_->LinkError());
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_EQ(
        messages_,
        (std::vector<Message>{{ELinkMessageKind::Error, "QL730 USB Treiber nicht installiert !"}}));
    link_->EndTransfer();
    EXPECT_FALSE(link_->Busy());
}

// Reply time-out 10 ticks, input drain 1 tick, counted from the command or
// the drain's start.
TEST_F(DeviceLink, WaitsLastTheirTicks) {
    int ticks = 0;
    tickEveryPump_ = true;
    onPump_ = [&] { ++ticks; };
    link_->OpenPort();
    link_->ClearInput();
    EXPECT_EQ(ticks, LinkDrainTicks);
    EXPECT_EQ(link_->TimeoutTicks(), 0);
    ticks = 0;
    link_->WaitAndDiscardInput();
    EXPECT_EQ(ticks, LinkDrainTicks);
    TSimFaults Faults;
    Faults.NoReply = true;
    sim_.SetFaults(Faults);
    ticks = 0;
    EXPECT_EQ(Ask("R001"), "");
    EXPECT_EQ(ticks, LinkReplyTimeoutTicks);
    EXPECT_TRUE(link_->LinkError());
    EXPECT_EQ(link_->IdleTicks(), LinkIdleCloseTicks - LinkReplyTimeoutTicks);
}

// An unplugged bridge leaves the open port hung up: it takes no bytes. The
// port is released at once, so that the next transfer finds and opens the
// bridge afresh instead of failing until the idle close, which every failed
// command would put off again.
TEST_F(DeviceLink, PortThatTakesNoBytesIsReleased) {
    int Other = ::open(sim_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(Other, 0);
    ASSERT_TRUE(link_->BeginTransfer("Info", 1));
    // Unplugged between the command's start and its bytes: a port found gone
    // before is opened anew (the next test).
    bool HungUp = false;
    status_.onLine = [&](const std::string& Line) {
        if (Line == "> R001CR") HungUp = ::ioctl(Other, TIOCVHANGUP) == 0;
    };
    tickEveryPump_ = true;
    const std::string Reply = Ask("R001");
    status_.onLine = nullptr;
    ::close(Other);
    if (!HungUp) GTEST_SKIP() << "no privilege to hang up a terminal";
    EXPECT_EQ(Reply, "");
    EXPECT_TRUE(link_->LinkError());
    EXPECT_EQ(link_->TimeoutTicks(), 0);
    EXPECT_FALSE(link_->PortOpen());
    EXPECT_EQ(status_.send, uint32_t(LampGrey));
    EXPECT_EQ(messages_, (std::vector<Message>{{ELinkMessageKind::Information, "Timeout"}}));
    link_->EndTransfer();

    tickEveryPump_ = false;
    ASSERT_TRUE(link_->BeginTransfer("Info", 1));
    EXPECT_EQ(Ask("R001"), "QL730");
    EXPECT_FALSE(link_->LinkError());
    EXPECT_EQ(finds_, 2);
    link_->EndTransfer();
}

// The instrument unplugged and plugged back in before the idle close: the
// port the link holds went away with its device. The next command, in a
// transfer or on its own, opens the device that came back and reaches the
// instrument; while it is still out, the one message says so and nothing is
// sent.
TEST_F(DeviceLink, InstrumentPluggedBackInIsOpenedAnewBeforeTheNextCommand) {
    char Dir[] = "/tmp/vostral_linkXXXXXX";
    ASSERT_NE(::mkdtemp(Dir), nullptr);
    sim_.Stop();
    sim_.SetDevicePath(std::string(Dir) + "/ttyQL730");
    std::string Error;
    ASSERT_TRUE(sim_.Start(&Error)) << Error;
    auto Replug = [this, &Error] {
        sim_.Stop();
        ASSERT_TRUE(sim_.Start(&Error)) << Error;
    };
    const std::function<std::string(const std::string&)> Ways[] = {
        [this](const std::string& Command) {
            EXPECT_TRUE(link_->BeginTransfer("Info", 1));
            std::string Reply = Ask(Command);
            link_->EndTransfer();
            return Reply;
        },
        [this](const std::string& Command) { return Ask(Command); },
    };
    for (const auto& Exchange : Ways) {
        messages_.clear();
        finds_ = 0;
        link_->ClosePort();
        EXPECT_EQ(Exchange("R001"), "QL730");
        Replug();
        EXPECT_TRUE(link_->PortOpen());  // not yet noticed
        const size_t Sent = sim_.Commands().size();
        EXPECT_EQ(Exchange("R004"), "00012345");
        EXPECT_FALSE(link_->LinkError());
        EXPECT_EQ(sim_.Commands().size(), Sent + 1);
        EXPECT_EQ(sim_.Commands().back(), "R004");
        EXPECT_EQ(finds_, 2);
        EXPECT_TRUE(messages_.empty());
    }

    // Out, and not back yet.
    sim_.Stop();
    ASSERT_TRUE(link_->BeginTransfer("Info", 1));
    EXPECT_TRUE(link_->LinkError());
    EXPECT_EQ(Ask("R001"), "");
    link_->EndTransfer();
    EXPECT_FALSE(link_->PortOpen());
    EXPECT_EQ(messages_, (std::vector<Message>{{ELinkMessageKind::Error, "QL730 nicht gefunden"}}));
    ASSERT_TRUE(sim_.Start(&Error)) << Error;
    ASSERT_TRUE(link_->BeginTransfer("Info", 1));
    EXPECT_EQ(Ask("R001"), "QL730");
    link_->EndTransfer();
    EXPECT_EQ(messages_.size(), 1u);
    link_->ClosePort();
    sim_.Stop();
    ::rmdir(Dir);
}

TEST_F(DeviceLink, IdlePortClosesAndReopensOnTheNextCommand) {
    EXPECT_EQ(Ask("R001"), "QL730");
    EXPECT_EQ(finds_, 1);
    Ticks(LinkIdleCloseTicks - 1);
    EXPECT_TRUE(link_->PortOpen());
    Ticks(1);
    EXPECT_FALSE(link_->PortOpen());
    EXPECT_EQ(status_.receive, uint32_t(LampGrey));
    EXPECT_EQ(status_.send, uint32_t(LampGrey));
    EXPECT_EQ(Ask("R004"), "00012345");
    EXPECT_TRUE(link_->PortOpen());
    EXPECT_EQ(finds_, 2);  // the port is looked up afresh

    link_->SetAutoClose(false);
    Ticks(LinkIdleCloseTicks + 5);
    EXPECT_TRUE(link_->PortOpen());
}

TEST_F(DeviceLink, SecondProgramOnTheSamePortIsRefused) {
    ASSERT_TRUE(link_->BeginTransfer("Info", 1));
    auto Other = MakeLink([this] { return TUsbComPort{sim_.SlavePath(), 3}; });
    ASSERT_TRUE(Other->BeginTransfer("Info", 1));
    EXPECT_TRUE(Other->LinkError());
    EXPECT_FALSE(Other->TransferActive());
    EXPECT_EQ(messages_, (std::vector<Message>{{ELinkMessageKind::Error, "QL730 nicht gefunden"}}));
    Other->EndTransfer();
    EXPECT_EQ(Ask("R001"), "QL730");
    link_->EndTransfer();
}

TEST_F(DeviceLink, MissingBridgeIsReportedOnce) {
    link_ = MakeLink([] { return TUsbComPort{}; });
    ASSERT_TRUE(link_->BeginTransfer("Info", 1));
    EXPECT_TRUE(link_->LinkError());
    EXPECT_EQ(link_->ComPort(), 0);
    EXPECT_EQ(Ask("R001"), "");
    link_->EndTransfer();
    EXPECT_EQ(
        messages_,
        (std::vector<Message>{{ELinkMessageKind::Error, "QL730 USB Treiber nicht installiert !"}}));
}

// Line settings the port refuses must not leave the device held by the
// failed attempt.
TEST_F(DeviceLink, RefusedLineSettingsReleaseThePortAtOnce) {
    link_->Serial().Handshake = SerialHandshakeDtrDsr;
    ASSERT_TRUE(link_->BeginTransfer("Info", 1));
    EXPECT_TRUE(link_->LinkError());
    EXPECT_FALSE(link_->PortOpen());
    EXPECT_EQ(messages_,
              (std::vector<Message>{
                  {ELinkMessageKind::Error, "Fehler beim Initialisieren der Schnittstelle COM3"}}));
    link_->EndTransfer();
    TSerial Other;
    Other.DevicePath = sim_.SlavePath();
    Other.Open();
    EXPECT_FALSE(Other.Error);
}

TEST_F(DeviceLink, WaitAndDiscardInputIgnoresTheErrorFlag) {
    link_ = MakeLink([] { return TUsbComPort{}; });
    link_->WaitAndDiscardInput();  // no port: the wait just lasts one tick
    EXPECT_EQ(link_->TimeoutTicks(), 0);
    EXPECT_EQ(messages_.size(), 1u);
}

}  // namespace
