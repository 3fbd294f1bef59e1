// Quarter replies into display memory, the memory as a picture, and the
// soft-key labels of the bottom rows.
#include "app/device/display/display_memory.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

TEST(DisplayMemoryTest, QuarterReplyFillsItsColumnsOfThePage) {
    TDisplayMemory Memory{};
    std::string Reply = "001128";
    for (int K = 2; K < 32; ++K) Reply += "255";
    ASSERT_TRUE(StoreQuarterReply(Memory, 0, 0, Reply));
    EXPECT_TRUE(DisplayPixel(Memory, 0, 0));
    EXPECT_FALSE(DisplayPixel(Memory, 0, 1));
    EXPECT_TRUE(DisplayPixel(Memory, 1, 7));
    EXPECT_FALSE(DisplayPixel(Memory, 1, 6));
    EXPECT_FALSE(DisplayPixel(Memory, 1, 8));  // page 1 untouched

    // A reply of any other shape is no data and stores nothing: short,
    // junk, a value no byte holds, one digit too many.
    std::string TooBig = Reply;
    TooBig.replace(0, 3, "256");
    for (const std::string& Garbled :
         {std::string("511abc"), Reply.substr(1), TooBig, Reply + "0", std::string(96, ' ')}) {
        TDisplayMemory Before = Memory;
        EXPECT_FALSE(StoreQuarterReply(Memory, 7, 3, Garbled)) << Garbled;
        EXPECT_EQ(Memory, Before);
    }
    EXPECT_EQ(QuarterReadCommand(0, 0), "R95100");
    EXPECT_EQ(QuarterReadCommand(7, 3), "R95173");
}

TEST(DisplayMemoryTest, PagesDrawAsDoubleSizePixelsInTheMargin) {
    TDisplayMemory Memory{};
    for (int x = 0; x < DisplayColumns; ++x)
        for (int P = 0; P < DisplayPages; ++P)
            DisplayByte(Memory, x, P) = static_cast<uint8_t>((x * 37 + P * 11) & 0xFF);
    QImage Image = BlankDisplayImage();
    for (int P = 0; P < DisplayPages; ++P) DrawDisplayPage(Image, Memory, P);

    // The same picture painted block by block from the pixel rule.
    QImage Expected(DisplayImageWidth, DisplayImageHeight, QImage::Format_RGB32);
    Expected.fill(Qt::white);
    QPainter Painter(&Expected);
    Painter.setPen(Qt::black);
    Painter.drawRect(0, 0, DisplayImageWidth - 1, DisplayImageHeight - 1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (DisplayPixel(Memory, x, y))
                Painter.fillRect(10 + 2 * x, 10 + 2 * y, 2, 2, Qt::black);
    Painter.end();
    EXPECT_EQ(Image, Expected);
}

TEST(DisplayMemoryTest, SoftKeyLabelsAndTheGapsBetween) {
    struct TCase {
        int X, Y, Key;
    };
    const TCase Cases[] = {
        {50, 121, 0},  {9, 130, 0},   {10, 122, 1},  {95, 130, 1},  {96, 130, 2},  {138, 130, 2},
        {139, 130, 3}, {184, 130, 3}, {185, 130, 0}, {186, 130, 4}, {275, 147, 4},
    };
    for (const TCase& C : Cases) EXPECT_EQ(SoftKeyAt(C.X, C.Y), C.Key) << C.X << "," << C.Y;
    EXPECT_EQ(SoftKeyCommand(1), "W9061");
    EXPECT_EQ(SoftKeyCommand(4), "W9064");
}

}  // namespace
