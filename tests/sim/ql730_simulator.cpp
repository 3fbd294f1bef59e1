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

// The simulator keeps its own instrument, so tests reach it later through WithInstrument.
TQl730Simulator::TQl730Simulator(TQl730Instrument Instrument)
    : Instrument_(std::move(Instrument)) {}

// The thread must be joined before the members it uses go away; destroying a joinable std::thread
// would also end the process.
TQl730Simulator::~TQl730Simulator() {
    Stop();
}

bool TQl730Simulator::Start(std::string* Error) {
    // The reason is taken from errno before Stop, whose own system calls may overwrite it. Stop
    // then releases whatever had been opened so far.
    auto Fail = [&](const char* What) {
        if (Error != nullptr) *Error = std::string(What) + ": " + std::strerror(errno);
        Stop();
        return false;
    };
    Master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master_ < 0) return Fail("posix_openpt");
    // The terminal side can be opened only after it has been granted and unlocked.
    if (::grantpt(Master_) != 0 || ::unlockpt(Master_) != 0) return Fail("unlockpt");
    char Name[128];
    if (::ptsname_r(Master_, Name, sizeof Name) != 0) return Fail("ptsname");
    SlavePath_ = Name;
    Slave_ = ::open(Name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Slave_ < 0) return Fail("open terminal side");
    // SendAll needs a write that returns when the queue is full, so that it can wait in poll,
    // where Stop can wake it.
    if (::fcntl(Master_, F_SETFL, ::fcntl(Master_, F_GETFL) | O_NONBLOCK) != 0)
        return Fail("fcntl");
    Wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (Wake_ < 0) return Fail("eventfd");
    // symlink fails if the path exists, so a link left behind is removed first.
    if (!LinkPath_.empty()) {
        ::unlink(LinkPath_.c_str());
        if (::symlink(SlavePath_.c_str(), LinkPath_.c_str()) != 0) return Fail("device path");
    }
    // A command the line carried half when the plug was pulled is lost.
    Pending_.clear();
    // Stop leaves this flag set, and Run would return at once if it were not cleared before the
    // thread starts.
    Stopping_ = false;
    // Start must not be called while the thread runs: assigning to a joinable std::thread ends the
    // process.
    Thread_ = std::thread([this] { Run(); });
    return true;
}

void TQl730Simulator::Stop() {
    Stopping_ = true;
    // Nothing reads the eventfd, so it stays readable until closed: a poll entered after this
    // write returns at once as well.
    if (Wake_ >= 0) {
        uint64_t One = 1;
        [[maybe_unused]] ssize_t N = ::write(Wake_, &One, sizeof One);
    }
    // Join comes before the closes because the thread still uses these descriptors. Each is then
    // set to -1, so a second Stop skips it.
    if (Thread_.joinable()) Thread_.join();
    if (!LinkPath_.empty()) ::unlink(LinkPath_.c_str());
    for (int* Fd : {&Master_, &Slave_, &Wake_}) {
        if (*Fd >= 0) ::close(*Fd);
        *Fd = -1;
    }
}

// A reply already being sent keeps the pacing it started with, as SendPaced works on a copy.
void TQl730Simulator::SetFaults(const TSimFaults& Faults) {
    std::lock_guard Lock(Mutex_);
    Faults_ = Faults;
}

// Fn runs with the mutex held and must not call SetFaults, Commands or another locking method,
// which would deadlock.
void TQl730Simulator::WithInstrument(const std::function<void(TQl730Instrument&)>& Fn) {
    std::lock_guard Lock(Mutex_);
    Fn(Instrument_);
}

std::vector<std::string> TQl730Simulator::Commands() const {
    std::lock_guard Lock(Mutex_);
    return Commands_;
}

std::string TQl730Simulator::BytesReceived() const {
    std::lock_guard Lock(Mutex_);
    return Received_;
}

// Counts bytes the terminal has accepted, whether or not the program has read them.
size_t TQl730Simulator::BytesSent() const {
    std::lock_guard Lock(Mutex_);
    return Sent_;
}

bool TQl730Simulator::SleepUntil(Clock::time_point When) {
    for (;;) {
        if (Stopping_) return false;
        // The rest is worked out anew in each round, since a signal can end ppoll early.
        auto Left = When - Clock::now();
        if (Left <= Clock::duration::zero()) return true;
        auto Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Left).count();
        // 1,500,000,000 ns become 1 s and 500,000,000 ns. Millisecond timeouts would be too coarse
        // for a byte time of about 1.04 ms.
        timespec Ts{static_cast<time_t>(Ns / 1000000000), static_cast<long>(Ns % 1000000000)};
        pollfd P{Wake_, POLLIN, 0};
        ::ppoll(&P, 1, &Ts, nullptr);
    }
}

bool TQl730Simulator::SendAll(const char* Data, size_t Size) {
    while (Size > 0) {
        if (Stopping_) return false;
        ssize_t N = ::write(Master_, Data, Size);
        if (N > 0) {
            Data += N;
            Size -= static_cast<size_t>(N);
            // The lock covers only the counter and is released before the next write or wait.
            std::lock_guard Lock(Mutex_);
            Sent_ += static_cast<size_t>(N);
            continue;
        }
        if (N < 0 && errno == EINTR) continue;
        // Only a full queue goes on to the wait below; another error gives up the rest of the
        // reply.
        if (N < 0 && errno != EAGAIN) return false;
        // The terminal's input queue is full: wait until the program reads.
        pollfd P[2] = {{Master_, POLLOUT, 0}, {Wake_, POLLIN, 0}};
        ::poll(P, 2, 100);
    }
    return true;
}

// Writes `bytes` as the instrument would: whole, in bursts, or byte by byte
// at the line rate.
bool TQl730Simulator::SendPaced(const std::string& Bytes) {
    TSimFaults Faults;
    {
        // The faults are copied so that a slow reply does not hold the mutex and block the tests'
        // calls.
        std::lock_guard Lock(Mutex_);
        Faults = Faults_;
    }
    if (Faults.LineRate9600) {
        // A byte arrives once its ten bits have crossed the line; bytes whose
        // time has come go out together.
        auto start = Clock::now();
        size_t Done = 0;
        while (Done < Bytes.size()) {
            auto Now = Clock::now();
            // After 3.5 ms three byte times have passed, so three bytes are due. A late wake-up
            // can yield more than the reply holds, hence the cap.
            size_t Due = static_cast<size_t>((Now - start) / SimByteTime);
            if (Due > Bytes.size()) Due = Bytes.size();
            if (Due > Done) {
                if (!SendAll(Bytes.data() + Done, Due - Done)) return false;
                Done = Due;
            }
            // The wait is measured from the start of the reply, so delays in waking do not add up.
            if (Done < Bytes.size() && !SleepUntil(start + SimByteTime * (Done + 1))) return false;
        }
        return true;
    }
    // Returning here also keeps a step of 0 out of the loop below, which would never advance.
    if (Faults.BurstBytes == 0) return SendAll(Bytes.data(), Bytes.size());
    for (size_t At = 0; At < Bytes.size(); At += Faults.BurstBytes) {
        if (At > 0 && !SleepUntil(Clock::now() + std::chrono::milliseconds(Faults.BurstGapMs)))
            return false;
        // The last piece may be shorter: 10 bytes in bursts of 3 go out as 3, 3, 3 and 1.
        size_t N = std::min(Faults.BurstBytes, Bytes.size() - At);
        if (!SendAll(Bytes.data() + At, N)) return false;
    }
    return true;
}

void TQl730Simulator::Answer(const std::string& Command) {
    std::string Out;
    {
        std::lock_guard Lock(Mutex_);
        // The command is recorded and carried out before the faults are looked at, so one left
        // unanswered still counts and still changes the instrument.
        Commands_.push_back(Command);
        std::string Reply = Instrument_.Answer(Command);
        if (Faults_.NoReply || (!Faults_.NoReplyTo.empty() && Command == Faults_.NoReplyTo)) return;
        // A fixed sequence, so that a failing test fails the same way again.
        static const char KGarbage[] = {'\x00', '\xFF', '\n', '#', '\x7F', '\x80', '\x1B', 'Z'};
        for (size_t K = 0; K < Faults_.GarbageBytes; ++K) Out.push_back(KGarbage[K % 8]);
        // The current command is already in the count: with GarbleEvery 3, the third and sixth
        // commands are garbled.
        const bool Nth = Faults_.GarbleEvery > 0 && Commands_.size() % Faults_.GarbleEvery == 0;
        if (Nth || (!Faults_.GarbleReplyTo.empty() && Command == Faults_.GarbleReplyTo))
            Reply = TReplyGarbler(Faults_.GarbleSeed + Commands_.size()).Garble(Reply);
        // The CR is added after garbling, so a garbled reply still ends as one line.
        Out += Reply + "\r";
        if (!Faults_.SecondReplyOnce.empty()) {
            Out += Faults_.SecondReplyOnce + "\r";
            Faults_.SecondReplyOnce.clear();
        }
        for (const std::string& Line : Faults_.TrailingLines) Out += Line + "\r";
    }
    // Sent after the lock is released, because SendPaced and SendAll take the same mutex.
    SendPaced(Out);
}

void TQl730Simulator::Run() {
    char Buffer[256];
    while (!Stopping_) {
        pollfd P[2] = {{Master_, POLLIN, 0}, {Wake_, POLLIN, 0}};
        int Rc = ::poll(P, 2, -1);
        // After an interrupting signal no events are set, so the loop simply polls again.
        if (Rc < 0 && errno != EINTR) return;
        if (Stopping_) return;
        if (!(P[0].revents & POLLIN)) {
            // Hang-up without data cannot happen while the terminal side is
            // held open; should it anyway, do not spin on it.
            if (P[0].revents & (POLLHUP | POLLERR))
                SleepUntil(Clock::now() + std::chrono::milliseconds(10));
            continue;
        }
        ssize_t N = ::read(Master_, Buffer, sizeof Buffer);
        if (N <= 0) continue;
        auto Arrived = Clock::now();
        bool LineRate;
        {
            std::lock_guard Lock(Mutex_);
            Received_.append(Buffer, static_cast<size_t>(N));
            LineRate = Faults_.LineRate9600;
        }
        // Reads do not follow command borders: "R001\rW904\r" in one read gives two answers, while
        // half a command waits in Pending_ for the next read.
        for (ssize_t K = 0; K < N; ++K) {
            // The line is busy for a byte's time per byte; a command is
            // complete once its CR has crossed the line.
            LineFree_ = std::max(LineFree_, Arrived) + SimByteTime;
            char C = Buffer[K];
            if (C != '\r') {
                // Characters past the limit are discarded; the first 512 stay and are answered as
                // a command when the CR comes.
                if (Pending_.size() < kMaxCommand) Pending_.push_back(C);
                continue;
            }
            // "R001\r" read in one go on an idle line is complete five byte times later, about 5.2
            // ms.
            if (LineRate && !SleepUntil(LineFree_)) return;
            std::string Command;
            // The swap hands over the text and leaves Pending_ empty for the next command.
            Command.swap(Pending_);
            Answer(Command);
            if (Stopping_) return;
        }
    }
}
