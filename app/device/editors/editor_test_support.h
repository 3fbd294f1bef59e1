// Test bed of the editor tests: a device link to the simulated QL730 on a
// pseudo-terminal, a context whose message boxes are recorded, and files in
// a temporary folder.
//
// Time is fake, as in the link's own tests: the 100 ms tick runs only while
// the link drains input, or on every pump once the simulator has taken the
// one command a test leaves unanswered, so a reply never times out by
// accident on a slow machine.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/device/editors/device_window.h"
#include "tests/sim/ql730_simulator.h"

struct TBox {
    char Kind;  // 'E' error box, 'I' information box
    std::string Text;
    bool operator==(const TBox&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TBox& box) {
    return out << box.Kind << ":" << box.Text;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim_.Start(&error)) << error;
        TDeviceLinkEnvironment env;
        env.FindPort = [this] { return TUsbComPort{sim_.SlavePath(), 3}; };
        env.ShowMessage = [this](ELinkMessageKind kind, const std::string& text) {
            boxes_.push_back({kind == ELinkMessageKind::Error ? 'E' : 'I', text});
        };
        env.PumpEvents = [this] { Pump(); };
        link_ = std::make_unique<TDeviceLink>(std::move(env));
        context_.Link = link_.get();
        context_.ShowErrorBox = [this](const std::string& text) { boxes_.push_back({'E', text}); };
        context_.ShowInfoBox = [this](const std::string& text) { boxes_.push_back({'I', text}); };
        ASSERT_TRUE(dir_.isValid());
    }

    void TearDown() override {
        if (link_) link_->ClosePort();
        sim_.Stop();
    }

    void Pump() {
        auto now = std::chrono::steady_clock::now();
        bool silent = false;
        if (!silentCommand_.empty()) {
            const auto commands = sim_.Commands();
            silent = !commands.empty() && commands.back() == silentCommand_;
        }
        // A test that waits 30 s for the simulator has failed; tick so that
        // it ends instead of hanging.
        bool stuck = now - lastTick_ > std::chrono::seconds(30);
        if (silent || stuck || link_->TimeoutTicks() == LinkDrainTicks) {
            lastTick_ = now;
            link_->Timer1Timer();
        }
    }

    // The simulator takes Command but never answers it.
    void LeaveUnanswered(const std::string& command) {
        silentCommand_ = command;
        TSimFaults faults;
        faults.NoReplyTo = command;
        sim_.SetFaults(faults);
    }

    std::vector<std::string> Commands() const { return sim_.Commands(); }
    bool WasSent(const std::string& command) const {
        for (const std::string& c : sim_.Commands())
            if (c == command) return true;
        return false;
    }

    // A read and a write of Form refuse to start while another transfer runs.
    void ExpectRefusedWhileBusy(TDeviceEditor& Form) {
        ASSERT_TRUE(link_->BeginTransfer("Fuel", 0));
        Form.ReadFromDevice();
        Form.WriteToDevice();
        link_->EndTransfer();
        EXPECT_TRUE(Commands().empty());
        EXPECT_TRUE(Form.isEnabled());
    }

    TQl730State SimState() {
        TQl730State state;
        sim_.WithInstrument([&state](TQl730Instrument& ql) { state = ql.State(); });
        return state;
    }

    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
    void WriteFile(const std::string& path, const std::string& bytes) const {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::string ReadFile(const std::string& path) const {
        std::string bytes;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return bytes;
        char buffer[1024];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
        std::fclose(file);
        return bytes;
    }
    // Lines each followed by CR LF.
    static std::string CrLfLines(const std::vector<std::string>& lines) {
        std::string bytes;
        for (const std::string& line : lines) bytes += line + "\r\n";
        return bytes;
    }

    TQl730Simulator sim_;
    std::unique_ptr<TDeviceLink> link_;
    TDeviceWindowContext context_;
    std::vector<TBox> boxes_;
    std::string silentCommand_;
    std::chrono::steady_clock::time_point lastTick_ = std::chrono::steady_clock::now();
    QTemporaryDir dir_;
};

inline const char* const kTransferError =
    "\xDC"
    "bertragungsfehler";
