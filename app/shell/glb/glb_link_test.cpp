// The global object's link surroundings: the program's message boxes and the
// terminal log, against the simulated QL730.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "app/base/testing/message_box_recorder.h"
#include "app/shell/glb/glb.h"
#include "tests/linkbed/link_bed.h"

namespace {

// Lets a TGlb use its link and checks what the user sees of it: an error box when no port is
// found, and lines in Memo1 while the window shows. Each test sets only FindPort, so TGlb fills in
// its own ShowMessage and PumpEvents.
TEST(GlbLink, AMissingBridgeIsAnErrorBox) {
    TMessageBoxRecorder boxes;
    TDeviceLinkEnvironment environment;
    environment.FindPort = [] { return TUsbComPort{}; };
    TGlb glb(environment);
    // The transfer begins even without a port; the failure shows in LinkError() and in the box.
    ASSERT_TRUE(glb.Link().BeginTransfer("Test", 0));
    EXPECT_TRUE(glb.Link().LinkError());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_EQ(boxes.Boxes[0].Message, "QL730 USB Treiber nicht installiert !");
    glb.Link().EndTransfer();
}

TEST(GlbLink, TheTerminalLogEchoesOnlyWhileShown) {
    TMessageBoxRecorder boxes;
    TLinkBed bed;
    std::string error;
    ASSERT_TRUE(bed.Start(&error)) << error;
    TDeviceLinkEnvironment environment;
    environment.FindPort = bed.Finder(1);
    TGlb glb(environment);

    // Sent before show(): TerminalLine drops lines while the window is hidden.
    ASSERT_TRUE(glb.Link().SendCommand("R001"));
    EXPECT_TRUE(glb.Memo1->toPlainText().isEmpty());

    glb.show();
    ASSERT_TRUE(glb.Link().SendCommand("R001"));
    ASSERT_FALSE(glb.Link().LinkError());
    const QStringList lines = glb.Memo1->toPlainText().split(QLatin1Char('\n'));
    // One line for the command and one for the reply, so the earlier hidden exchange was not kept
    // for later.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("> R001CR"));
    EXPECT_EQ(lines[1], QStringLiteral("> ") + QString::fromLatin1(glb.Link().Reply().c_str()));

    glb.Button1->click();
    EXPECT_TRUE(glb.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(boxes.Boxes.empty());
}

}  // namespace
