// The global object's link surroundings: the program's message boxes and the
// terminal log, against the simulated QL730.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "app/base/testing/message_box_recorder.h"
#include "app/shell/global/glb.h"
#include "tests/linkbed/link_bed.h"

namespace {

// Runs a TGlb built on a prepared link environment and checks what the user would see of the link:
// recorded message boxes and the text in Memo1. The environments set just FindPort, so the
// constructor fills in the message boxes that the recorder catches.
TEST(GlbLink, AMissingBridgeIsAnErrorBox) {
    TMessageBoxRecorder boxes;
    TDeviceLinkEnvironment Environment;
    Environment.FindPort = [] { return TUsbComPort{}; };
    TGlb Glb(Environment);
    // BeginTransfer returns true even without a port; the failure shows in LinkError() and the
    // box.
    ASSERT_TRUE(Glb.Link().BeginTransfer("Test", 0));
    EXPECT_TRUE(Glb.Link().LinkError());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_EQ(boxes.Boxes[0].Message, "QL730 USB Treiber nicht installiert !");
    Glb.Link().EndTransfer();
}

TEST(GlbLink, TheTerminalLogEchoesOnlyWhileShown) {
    TMessageBoxRecorder boxes;
    // Declared before Glb and so destroyed after it: the link closes its port while the bed still
    // exists.
    TLinkBed Bed;
    std::string error;
    ASSERT_TRUE(Bed.Start(&error)) << error;
    TDeviceLinkEnvironment Environment;
    Environment.FindPort = Bed.Finder(1);
    TGlb Glb(Environment);

    ASSERT_TRUE(Glb.Link().SendCommand("R001"));
    EXPECT_TRUE(Glb.Memo1->toPlainText().isEmpty());

    Glb.show();
    // Lines sent while the window was hidden were dropped, not kept for later, so the log holds
    // just this exchange: command and reply.
    ASSERT_TRUE(Glb.Link().SendCommand("R001"));
    ASSERT_FALSE(Glb.Link().LinkError());
    const QStringList Lines = Glb.Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(Lines.size(), 2);
    EXPECT_EQ(Lines[0], QStringLiteral("> R001CR"));
    EXPECT_EQ(Lines[1], QStringLiteral("> ") + QString::fromLatin1(Glb.Link().Reply().c_str()));

    Glb.Button1->click();
    EXPECT_TRUE(Glb.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(boxes.Boxes.empty());
}

}  // namespace
