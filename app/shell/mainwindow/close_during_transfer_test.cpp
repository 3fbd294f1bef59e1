// The main window refuses to close while a transfer with the instrument runs
// (here the simulated QL730 on a pseudo-terminal), and closes once it ended.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/base/testing/message_box_recorder.h"
#include "app/shell/global/glb.h"
#include "app/shell/lang/language_service.h"
#include "app/shell/lang/shell_messages.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/mainwindow/status_lamp.h"
#include "tests/linkbed/link_bed.h"

namespace {

TEST(MainWindowClose, IsRefusedWhileATransferRuns) {
    QTemporaryDir SettingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsDir.path());
    TMessageBoxRecorder boxes;
    TLinkBed Bed;
    std::string Error;
    ASSERT_TRUE(Bed.Start(&Error)) << Error;

    TDeviceLinkEnvironment Environment;
    Environment.FindPort = Bed.Finder(1);
    TFormMain Window;
    TGlb glb(Environment);
    Glb = &glb;
    glb.UserLevel = 1;
    glb.SetStatusObserver(&Window);

    ASSERT_TRUE(glb.Link().BeginTransfer("Test", 2));
    ASSERT_TRUE(glb.Link().SendCommand("R001"));
    ASSERT_FALSE(glb.Link().LinkError());
    EXPECT_FALSE(glb.Link().Reply().empty());
    glb.Link().StepProgress(-1);
    EXPECT_EQ(Window.LabelRs232->text(), QStringLiteral("Test"));
    // The send lamp is lit by the command and dimmed by the link's next
    // 100 ms tick, which a slow machine may already have run: either shows
    // the port open.
    const uint32_t SendLamp = Window.Shapers232out->Colour();
    EXPECT_TRUE(SendLamp == static_cast<uint32_t>(LampGreen) ||
                SendLamp == static_cast<uint32_t>(LampDarkGreen))
        << SendLamp;

    EXPECT_FALSE(Window.close());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, TMessageBoxKind::Info);
    EXPECT_EQ(boxes.Boxes[0].Message, kTransferRunsMessage.German);
    // In the English interface the refusal is English.
    const char* Source = std::getenv("VOSTRAL_SOURCE_DIR");
    ASSERT_NE(Source, nullptr);
    ASSERT_EQ(InstallLanguageTexts(std::string(Source) + "/data/lang/QL730Lang.tsv"), std::nullopt);
    glb.LangCode = "EN";
    EXPECT_FALSE(Window.close());
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[1].Message,
              "A transfer to the instrument is still running. Vostral can be closed once it "
              "has ended.");
    UninstallLanguageTexts();

    glb.Link().EndTransfer();
    EXPECT_TRUE(Window.close());
    EXPECT_EQ(boxes.Boxes.size(), 2u);
    glb.SetStatusObserver(nullptr);
    Glb = nullptr;
}

}  // namespace
