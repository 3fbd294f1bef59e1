// Fixture of the device window tests: the link test bed (a device link to
// the simulated QL730 with the fake tick, see tests/linkbed/link_bed.h), a
// context whose message boxes are recorded, and files in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/device/editors/device_window.h"
#include "tests/linkbed/link_bed.h"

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
        ASSERT_TRUE(bed_.Start(&error)) << error;
        TDeviceLinkEnvironment env = bed_.Environment(ticks_);
        env.ShowMessage = [this](ELinkMessageKind kind, const std::string& text) {
            boxes_.push_back({kind == ELinkMessageKind::Error ? 'E' : 'I', text});
        };
        link_ = std::make_unique<TDeviceLink>(std::move(env));
        ticks_.Link = link_.get();
        context_.Link = link_.get();
        context_.ShowErrorBox = [this](const std::string& text) { boxes_.push_back({'E', text}); };
        context_.ShowInfoBox = [this](const std::string& text) { boxes_.push_back({'I', text}); };
        ASSERT_TRUE(dir_.isValid());
    }

    void TearDown() override {
        if (link_) link_->ClosePort();
        bed_.Stop();
    }

    // The simulator takes Command but never answers it.
    void LeaveUnanswered(const std::string& command) { bed_.LeaveUnanswered(ticks_, command); }
    // Every command is answered again.
    void AnswerAll() {
        sim_.SetFaults({});
        ticks_.Also = nullptr;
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

    TLinkBed bed_;
    TQl730Simulator& sim_ = bed_.Sim();
    TFakeTicks ticks_;
    std::unique_ptr<TDeviceLink> link_;
    TDeviceWindowContext context_;
    std::vector<TBox> boxes_;
    QTemporaryDir dir_;
};

inline const char* const kTransferError =
    "\xDC"
    "bertragungsfehler";
