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
    explicit Terminal(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~Terminal() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    void Send(const std::string& text) {
        ASSERT_EQ(write(fd_, text.data(), text.size()), ssize_t(text.size()));
    }
    // Reads until `lines` CRs have arrived (or 10 s pass).
    std::string Lines(int lines) {
        std::string got;
        int seen = 0;
        pollfd p{fd_, POLLIN, 0};
        while (seen < lines && poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fd_, &c, 1) != 1) break;
            got.push_back(c);
            if (c == '\r') ++seen;
        }
        return got;
    }

private:
    int fd_ = -1;
};

TEST(Ql730Simulator, AnswersEveryCommandWithALineEndingInCr) {
    TQl730Simulator sim;
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    Terminal line(sim.SlavePath());
    ASSERT_TRUE(line.Ok());
    line.Send("R001\rW904\rbogus\r");
    EXPECT_EQ(line.Lines(3), "QL730\rOK\r?\r");
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"R001", "W904", "bogus"}));
}

TEST(Ql730Simulator, FaultsShapeTheReplies) {
    TQl730Simulator sim;
    ASSERT_TRUE(sim.Start());
    Terminal line(sim.SlavePath());
    TSimFaults faults;
    faults.GarbageBytes = 2;
    faults.TrailingLines = {"T"};
    faults.SecondReplyOnce = "S";
    faults.BurstBytes = 3;
    sim.SetFaults(faults);
    line.Send("R001\r");
    EXPECT_EQ(line.Lines(3), std::string("\x00\xFF", 2) + "QL730\rS\rT\r");
    line.Send("R001\r");
    EXPECT_EQ(line.Lines(2), std::string("\x00\xFF", 2) + "QL730\rT\r");  // second reply was once
    faults = {};
    faults.NoReply = true;
    sim.SetFaults(faults);
    line.Send("R002\r");
    // Keep the fault until the simulator has taken the command.
    for (int k = 0; k < 10000 && sim.Commands().size() < 3; ++k) poll(nullptr, 0, 1);
    sim.SetFaults({});
    line.Send("R004\r");
    EXPECT_EQ(line.Lines(1), "00012345\r");
    EXPECT_EQ(sim.Commands().size(), 4u);
}

TEST(Ql730Simulator, LeavesOneChosenCommandUnanswered) {
    TQl730Simulator sim;
    ASSERT_TRUE(sim.Start());
    Terminal line(sim.SlavePath());
    TSimFaults faults;
    faults.NoReplyTo = "R002";
    sim.SetFaults(faults);
    line.Send("R002\rR001\r");
    EXPECT_EQ(line.Lines(1), "QL730\r");
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"R002", "R001"}));
}

TEST(Ql730Simulator, StopsInTheMiddleOfASlowReply) {
    TQl730Simulator sim;
    ASSERT_TRUE(sim.Start());
    Terminal line(sim.SlavePath());
    TSimFaults faults;
    faults.LineRate9600 = true;
    sim.SetFaults(faults);
    sim.WithInstrument([](TQl730Instrument& ql) { ql.Answer("KALIBRA591"); });
    line.Send("R95100\r");
    sim.Stop();  // returns although the reply (97 bytes, 0.1 s) was under way
    sim.Stop();
    EXPECT_LE(sim.BytesSent(), 97u);
}

}  // namespace
