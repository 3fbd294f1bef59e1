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

inline std::ostream& operator<<(std::ostream& Out, const TBox& Box) {
    return Out << Box.Kind << ":" << Box.Text;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bed_.Start(&error)) << error;
        TDeviceLinkEnvironment Env = bed_.Environment(ticks_);
        Env.ShowMessage = [this](ELinkMessageKind kind, const std::string& text) {
            boxes_.push_back({kind == ELinkMessageKind::Error ? 'E' : 'I', text});
        };
        link_ = std::make_unique<TDeviceLink>(std::move(Env));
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
    void LeaveUnanswered(const std::string& Command) { bed_.LeaveUnanswered(ticks_, Command); }
    // Every command is answered again.
    void AnswerAll() {
        sim_.SetFaults({});
        ticks_.Also = nullptr;
    }

    std::vector<std::string> Commands() const { return sim_.Commands(); }
    bool WasSent(const std::string& Command) const {
        for (const std::string& C : sim_.Commands())
            if (C == Command) return true;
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

    // Four screens of the instrument's display configuration, the first
    // with two free lines.
    void PutSampleScreens() {
        sim_.WithInstrument([](TQl730Instrument& Ql) {
            Ql.State().Screens = {{{0, 2, 3, 255, 255},
                                   {5, 6, 11, 13, 14},
                                   {15, 7, 8, 12, 16},
                                   {122, 123, 255, 255, 255}}};
        });
    }

    TQl730State SimState() {
        TQl730State state;
        sim_.WithInstrument([&state](TQl730Instrument& Ql) { state = Ql.State(); });
        return state;
    }

    std::string Path(const char* Name) const { return dir_.filePath(Name).toStdString(); }
    void WriteFile(const std::string& path, const std::string& Bytes) const {
        std::FILE* File = std::fopen(path.c_str(), "wb");
        ASSERT_NE(File, nullptr);
        std::fwrite(Bytes.data(), 1, Bytes.size(), File);
        std::fclose(File);
    }
    std::string ReadFile(const std::string& path) const {
        std::string Bytes;
        std::FILE* File = std::fopen(path.c_str(), "rb");
        if (!File) return Bytes;
        char Buffer[1024];
        size_t N;
        while ((N = std::fread(Buffer, 1, sizeof Buffer, File)) > 0) Bytes.append(Buffer, N);
        std::fclose(File);
        return Bytes;
    }
    // Lines each followed by CR LF.
    static std::string CrLfLines(const std::vector<std::string>& Lines) {
        std::string Bytes;
        for (const std::string& Line : Lines) Bytes += Line + "\r\n";
        return Bytes;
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
