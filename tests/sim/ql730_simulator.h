// The simulated QL730 on a pseudo-terminal pair.
//
// Start() opens a pty, keeps a descriptor of its terminal side open (so the
// terminal outlives the program's open/close cycles, like a plugged-in
// bridge), and answers on the controlling side from a thread of its own:
// every command ends with CR, every reply, writes included, ends with CR.
// The program under test opens DevicePath() as its serial device.
//
// Stop() and Start() again are the instrument unplugged and plugged back in:
// the terminal the program holds open hangs up, and a new one takes its
// place. With a device path set, that path follows the plug as a bridge's
// device node does: a symbolic link to the terminal, made at every Start and
// removed at Stop. What the instrument holds, the faults and the commands
// received stay across the two.
//
// Fault switches change how replies go out, to show how the link copes with
// a line that misbehaves. With LineRate9600 every byte takes its wire time
// (10 bits at 9600 bit/s) in both directions, for timing-true runs.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/ql730_instrument.h"
#include "tests/sim/reply_garbler.h"

struct TSimFaults {
    bool NoReply = false;         // commands are taken but never answered
    std::string NoReplyTo;        // this one command is taken but never answered
    size_t BurstBytes = 0;        // > 0: replies go out in pieces of this size
    int BurstGapMs = 0;           // pause between the pieces
    std::string SecondReplyOnce;  // sent, with its CR, in the same write as the next reply
    std::vector<std::string> TrailingLines;  // extra lines after every reply
    size_t GarbageBytes = 0;                 // bytes other than CR before every reply
    // Garbled replies (see reply_garbler.h): to this one command, or to
    // every n-th command; the seed makes a failing run fail the same way again.
    std::string GarbleReplyTo;
    size_t GarbleEvery = 0;
    uint64_t GarbleSeed = 1;
    bool LineRate9600 = false;
};

// Wire time of one byte at 9600 bit/s, 8N1.
constexpr std::chrono::nanoseconds SimByteTime{1041667};

class TQl730Simulator {
public:
    explicit TQl730Simulator(TQl730Instrument Instrument = {});
    ~TQl730Simulator();
    TQl730Simulator(const TQl730Simulator&) = delete;
    TQl730Simulator& operator=(const TQl730Simulator&) = delete;

    // Opens the pty and starts answering; false with a reason on failure.
    bool Start(std::string* Error = nullptr);
    // Stops the thread and closes the pty. Safe to call twice.
    void Stop();
    const std::string& SlavePath() const { return SlavePath_; }
    // The stable path of the instrument's device node (see above); set it
    // before Start. Empty, the default: no link.
    void SetDevicePath(const std::string& Path) { LinkPath_ = Path; }
    // Where the program opens the instrument: the device path when set,
    // else SlavePath().
    const std::string& DevicePath() const { return LinkPath_.empty() ? SlavePath_ : LinkPath_; }

    void SetFaults(const TSimFaults& Faults);
    // Runs `fn` on the instrument under the simulator's lock.
    void WithInstrument(const std::function<void(TQl730Instrument&)>& Fn);
    // Every command received, in order, without its CR.
    std::vector<std::string> Commands() const;
    // Every byte received, exactly as it arrived.
    std::string BytesReceived() const;
    size_t BytesSent() const;

private:
    void Run();
    void Answer(const std::string& Command);
    bool SendPaced(const std::string& Bytes);
    bool SendAll(const char* Data, size_t Size);
    // Sleeps until `when`; false when Stop() interrupted it.
    bool SleepUntil(std::chrono::steady_clock::time_point When);

    TQl730Instrument Instrument_;
    TSimFaults Faults_;
    mutable std::mutex Mutex_;
    std::vector<std::string> Commands_;
    std::string Received_;
    size_t Sent_ = 0;
    std::string Pending_;
    std::chrono::steady_clock::time_point LineFree_{};  // when the incoming line is idle
    int Master_ = -1;
    int Slave_ = -1;
    int Wake_ = -1;
    std::string SlavePath_;
    std::string LinkPath_;
    std::thread Thread_;
    std::atomic<bool> Stopping_{false};
};
