// The simulator's own I/O: framing, fault switches and a clean stop.
#include "tests/sim/ql730_simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The program's side of the line, opened raw.
class Terminal {
public:
    explicit Terminal(const std::string& Path) {
        fd_ = open(Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios T{};
        if (fd_ >= 0 && tcgetattr(fd_, &T) == 0) {
            cfmakeraw(&T);
            tcsetattr(fd_, TCSANOW, &T);
        }
    }
    ~Terminal() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    // The far end is gone: the terminal hung up.
    bool HungUp() const {
        pollfd P{fd_, 0, 0};
        return poll(&P, 1, 0) == 1 && (P.revents & POLLHUP);
    }
    void Send(const std::string& Text) {
        ASSERT_EQ(write(fd_, Text.data(), Text.size()), ssize_t(Text.size()));
    }
    // Reads until `lines` CRs have arrived (or 10 s pass).
    std::string Lines(int lines) {
        std::string Got;
        int Seen = 0;
        pollfd P{fd_, POLLIN, 0};
        while (Seen < lines && poll(&P, 1, 10000) > 0) {
            char C;
            if (read(fd_, &C, 1) != 1) break;
            Got.push_back(C);
            if (C == '\r') ++Seen;
        }
        return Got;
    }

private:
    int fd_ = -1;
};

TEST(Ql730Simulator, AnswersEveryCommandWithALineEndingInCr) {
    TQl730Simulator Sim;
    std::string Error;
    ASSERT_TRUE(Sim.Start(&Error)) << Error;
    Terminal Line(Sim.SlavePath());
    ASSERT_TRUE(Line.Ok());
    Line.Send("R001\rW904\rbogus\r");
    EXPECT_EQ(Line.Lines(3), "QL730\rOK\r?\r");
    EXPECT_EQ(Sim.Commands(), (std::vector<std::string>{"R001", "W904", "bogus"}));
}

TEST(Ql730Simulator, FaultsShapeTheReplies) {
    TQl730Simulator Sim;
    ASSERT_TRUE(Sim.Start());
    Terminal Line(Sim.SlavePath());
    TSimFaults Faults;
    Faults.GarbageBytes = 2;
    Faults.TrailingLines = {"T"};
    Faults.SecondReplyOnce = "S";
    Faults.BurstBytes = 3;
    Sim.SetFaults(Faults);
    Line.Send("R001\r");
    EXPECT_EQ(Line.Lines(3), std::string("\x00\xFF", 2) + "QL730\rS\rT\r");
    Line.Send("R001\r");
    EXPECT_EQ(Line.Lines(2), std::string("\x00\xFF", 2) + "QL730\rT\r");  // second reply was once
    Faults = {};
    Faults.NoReply = true;
    Sim.SetFaults(Faults);
    Line.Send("R002\r");
    // Keep the fault until the simulator has taken the command.
    for (int K = 0; K < 10000 && Sim.Commands().size() < 3; ++K) poll(nullptr, 0, 1);
    Sim.SetFaults({});
    Line.Send("R004\r");
    EXPECT_EQ(Line.Lines(1), "00012345\r");
    EXPECT_EQ(Sim.Commands().size(), 4u);
}

TEST(Ql730Simulator, LeavesOneChosenCommandUnanswered) {
    TQl730Simulator Sim;
    ASSERT_TRUE(Sim.Start());
    Terminal Line(Sim.SlavePath());
    TSimFaults Faults;
    Faults.NoReplyTo = "R002";
    Sim.SetFaults(Faults);
    Line.Send("R002\rR001\r");
    EXPECT_EQ(Line.Lines(1), "QL730\r");
    EXPECT_EQ(Sim.Commands(), (std::vector<std::string>{"R002", "R001"}));
}

TEST(Ql730Simulator, StopsInTheMiddleOfASlowReply) {
    TQl730Simulator Sim;
    ASSERT_TRUE(Sim.Start());
    Terminal Line(Sim.SlavePath());
    TSimFaults Faults;
    Faults.LineRate9600 = true;
    Sim.SetFaults(Faults);
    Sim.WithInstrument([](TQl730Instrument& Ql) { Ql.Answer("KALIBRA591"); });
    Line.Send("R95100\r");
    Sim.Stop();  // returns although the reply (97 bytes, 0.1 s) was under way
    Sim.Stop();
    EXPECT_LE(Sim.BytesSent(), 97u);
}

// Stop and Start are the instrument unplugged and plugged back in: the
// terminal the program holds hangs up, the device path goes with the plug
// and comes back on a new terminal, and the instrument answers there with
// what it held.
TEST(Ql730Simulator, PlugPulledAndPutBackHangsUpTheOldTerminalAndMovesTheDevicePath) {
    char Dir[] = "/tmp/ql730simXXXXXX";
    ASSERT_NE(mkdtemp(Dir), nullptr);
    const std::string Node = std::string(Dir) + "/ttyQL730";
    {
        TQl730Simulator Sim;
        Sim.SetDevicePath(Node);
        std::string Error;
        ASSERT_TRUE(Sim.Start(&Error)) << Error;
        EXPECT_EQ(Sim.DevicePath(), Node);
        Terminal Before(Node);
        ASSERT_TRUE(Before.Ok());
        Before.Send("W9061\r");
        EXPECT_EQ(Before.Lines(1), "OK\r");
        EXPECT_FALSE(Before.HungUp());

        Sim.Stop();
        EXPECT_TRUE(Before.HungUp());
        EXPECT_NE(access(Node.c_str(), F_OK), 0);

        ASSERT_TRUE(Sim.Start(&Error)) << Error;
        EXPECT_TRUE(Before.HungUp());
        Terminal After(Node);
        ASSERT_TRUE(After.Ok());
        After.Send("R001\r");
        EXPECT_EQ(After.Lines(1), "QL730\r");
        EXPECT_EQ(Sim.Commands(), (std::vector<std::string>{"W9061", "R001"}));
    }
    EXPECT_NE(access(Node.c_str(), F_OK), 0);
    rmdir(Dir);
}

}  // namespace
