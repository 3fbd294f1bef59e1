// Pseudo-terminal I/O of the simulated QL730; see ql730_simulator.h.
#include "tests/sim/ql730_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Longest command the simulator collects; the line is dropped beyond it.
constexpr size_t kMaxCommand = 512;

}  // namespace

TQl730Simulator::TQl730Simulator(TQl730Instrument instrument)
    : Instrument_(std::move(instrument)) {}

TQl730Simulator::~TQl730Simulator() {
    Stop();
}

bool TQl730Simulator::Start(std::string* error) {
    auto fail = [&](const char* what) {
        if (error != nullptr) *error = std::string(what) + ": " + std::strerror(errno);
        Stop();
        return false;
    };
    Master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master_ < 0) return fail("posix_openpt");
    if (::grantpt(Master_) != 0 || ::unlockpt(Master_) != 0) return fail("unlockpt");
    char name[128];
    if (::ptsname_r(Master_, name, sizeof name) != 0) return fail("ptsname");
    SlavePath_ = name;
    Slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Slave_ < 0) return fail("open terminal side");
    if (::fcntl(Master_, F_SETFL, ::fcntl(Master_, F_GETFL) | O_NONBLOCK) != 0)
        return fail("fcntl");
    Wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (Wake_ < 0) return fail("eventfd");
    Stopping_ = false;
    Thread_ = std::thread([this] { Run(); });
    return true;
}

void TQl730Simulator::Stop() {
    Stopping_ = true;
    if (Wake_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(Wake_, &one, sizeof one);
    }
    if (Thread_.joinable()) Thread_.join();
    for (int* fd : {&Master_, &Slave_, &Wake_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void TQl730Simulator::SetFaults(const TSimFaults& faults) {
    std::lock_guard lock(Mutex_);
    Faults_ = faults;
}

void TQl730Simulator::WithInstrument(const std::function<void(TQl730Instrument&)>& fn) {
    std::lock_guard lock(Mutex_);
    fn(Instrument_);
}

std::vector<std::string> TQl730Simulator::Commands() const {
    std::lock_guard lock(Mutex_);
    return Commands_;
}

std::string TQl730Simulator::BytesReceived() const {
    std::lock_guard lock(Mutex_);
    return Received_;
}

size_t TQl730Simulator::BytesSent() const {
    std::lock_guard lock(Mutex_);
    return Sent_;
}

bool TQl730Simulator::SleepUntil(Clock::time_point when) {
    for (;;) {
        if (Stopping_) return false;
        auto left = when - Clock::now();
        if (left <= Clock::duration::zero()) return true;
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd p{Wake_, POLLIN, 0};
        ::ppoll(&p, 1, &ts, nullptr);
    }
}

bool TQl730Simulator::SendAll(const char* data, size_t size) {
    while (size > 0) {
        if (Stopping_) return false;
        ssize_t n = ::write(Master_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            std::lock_guard lock(Mutex_);
            Sent_ += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // The terminal's input queue is full: wait until the program reads.
        pollfd p[2] = {{Master_, POLLOUT, 0}, {Wake_, POLLIN, 0}};
        ::poll(p, 2, 100);
    }
    return true;
}

// Writes `bytes` as the instrument would: whole, in bursts, or byte by byte
// at the line rate.
bool TQl730Simulator::SendPaced(const std::string& bytes) {
    TSimFaults faults;
    {
        std::lock_guard lock(Mutex_);
        faults = Faults_;
    }
    if (faults.LineRate9600) {
        // A byte arrives once its ten bits have crossed the line; bytes whose
        // time has come go out together.
        auto start = Clock::now();
        size_t done = 0;
        while (done < bytes.size()) {
            auto now = Clock::now();
            size_t due = static_cast<size_t>((now - start) / SimByteTime);
            if (due > bytes.size()) due = bytes.size();
            if (due > done) {
                if (!SendAll(bytes.data() + done, due - done)) return false;
                done = due;
            }
            if (done < bytes.size() && !SleepUntil(start + SimByteTime * (done + 1))) return false;
        }
        return true;
    }
    if (faults.BurstBytes == 0) return SendAll(bytes.data(), bytes.size());
    for (size_t at = 0; at < bytes.size(); at += faults.BurstBytes) {
        if (at > 0 && !SleepUntil(Clock::now() + std::chrono::milliseconds(faults.BurstGapMs)))
            return false;
        size_t n = std::min(faults.BurstBytes, bytes.size() - at);
        if (!SendAll(bytes.data() + at, n)) return false;
    }
    return true;
}

void TQl730Simulator::Answer(const std::string& command) {
    std::string out;
    {
        std::lock_guard lock(Mutex_);
        Commands_.push_back(command);
        std::string reply = Instrument_.Answer(command);
        if (Faults_.NoReply || (!Faults_.NoReplyTo.empty() && command == Faults_.NoReplyTo)) return;
        // A fixed sequence, so that a failing test fails the same way again.
        static const char kGarbage[] = {'\x00', '\xFF', '\n', '#', '\x7F', '\x80', '\x1B', 'Z'};
        for (size_t k = 0; k < Faults_.GarbageBytes; ++k) out.push_back(kGarbage[k % 8]);
        const bool nth = Faults_.GarbleEvery > 0 && Commands_.size() % Faults_.GarbleEvery == 0;
        if (nth || (!Faults_.GarbleReplyTo.empty() && command == Faults_.GarbleReplyTo))
            reply = TReplyGarbler(Faults_.GarbleSeed + Commands_.size()).Garble(reply);
        out += reply + "\r";
        if (!Faults_.SecondReplyOnce.empty()) {
            out += Faults_.SecondReplyOnce + "\r";
            Faults_.SecondReplyOnce.clear();
        }
        for (const std::string& line : Faults_.TrailingLines) out += line + "\r";
    }
    SendPaced(out);
}

void TQl730Simulator::Run() {
    char buffer[256];
    while (!Stopping_) {
        pollfd p[2] = {{Master_, POLLIN, 0}, {Wake_, POLLIN, 0}};
        int rc = ::poll(p, 2, -1);
        if (rc < 0 && errno != EINTR) return;
        if (Stopping_) return;
        if (!(p[0].revents & POLLIN)) {
            // Hang-up without data cannot happen while the terminal side is
            // held open; should it anyway, do not spin on it.
            if (p[0].revents & (POLLHUP | POLLERR))
                SleepUntil(Clock::now() + std::chrono::milliseconds(10));
            continue;
        }
        ssize_t n = ::read(Master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        auto arrived = Clock::now();
        bool lineRate;
        {
            std::lock_guard lock(Mutex_);
            Received_.append(buffer, static_cast<size_t>(n));
            lineRate = Faults_.LineRate9600;
        }
        for (ssize_t k = 0; k < n; ++k) {
            // The line is busy for a byte's time per byte; a command is
            // complete once its CR has crossed the line.
            LineFree_ = std::max(LineFree_, arrived) + SimByteTime;
            char c = buffer[k];
            if (c != '\r') {
                if (Pending_.size() < kMaxCommand) Pending_.push_back(c);
                continue;
            }
            if (lineRate && !SleepUntil(LineFree_)) return;
            std::string command;
            command.swap(Pending_);
            Answer(command);
            if (Stopping_) return;
        }
    }
}
