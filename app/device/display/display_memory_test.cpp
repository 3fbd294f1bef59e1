// Quarter replies into display memory, the memory as a picture, and the
// soft-key labels of the bottom rows.
#include "app/device/display/display_memory.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

TEST(DisplayMemoryTest, QuarterReplyFillsItsColumnsOfThePage) {
    TDisplayMemory memory{};
    std::string reply = "001128";
    for (int k = 2; k < 32; ++k) reply += "255";
    ASSERT_TRUE(StoreQuarterReply(memory, 0, 0, reply));
    EXPECT_TRUE(DisplayPixel(memory, 0, 0));
    EXPECT_FALSE(DisplayPixel(memory, 0, 1));
    EXPECT_TRUE(DisplayPixel(memory, 1, 7));
    EXPECT_FALSE(DisplayPixel(memory, 1, 6));
    EXPECT_FALSE(DisplayPixel(memory, 1, 8));  // page 1 untouched

    // A reply of any other shape is no data and stores nothing: short,
    // junk, a value no byte holds, one digit too many.
    std::string tooBig = reply;
    tooBig.replace(0, 3, "256");
    for (const std::string& garbled :
         {std::string("511abc"), reply.substr(1), tooBig, reply + "0", std::string(96, ' ')}) {
        TDisplayMemory before = memory;
        EXPECT_FALSE(StoreQuarterReply(memory, 7, 3, garbled)) << garbled;
        EXPECT_EQ(memory, before);
    }
    EXPECT_EQ(QuarterReadCommand(0, 0), "R95100");
    EXPECT_EQ(QuarterReadCommand(7, 3), "R95173");
}

TEST(DisplayMemoryTest, PagesDrawAsDoubleSizePixelsInTheMargin) {
    TDisplayMemory memory{};
    for (int x = 0; x < DisplayColumns; ++x)
        for (int p = 0; p < DisplayPages; ++p)
            DisplayByte(memory, x, p) = static_cast<uint8_t>((x * 37 + p * 11) & 0xFF);
    QImage image = BlankDisplayImage();
    for (int p = 0; p < DisplayPages; ++p) DrawDisplayPage(image, memory, p);

    // The same picture painted block by block from the pixel rule.
    QImage expected(DisplayImageWidth, DisplayImageHeight, QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, DisplayImageWidth - 1, DisplayImageHeight - 1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (DisplayPixel(memory, x, y))
                painter.fillRect(10 + 2 * x, 10 + 2 * y, 2, 2, Qt::black);
    painter.end();
    EXPECT_EQ(image, expected);
}

TEST(DisplayMemoryTest, SoftKeyLabelsAndTheGapsBetween) {
    struct TCase {
        int X, Y, Key;
    };
    const TCase cases[] = {
        {50, 121, 0},  {9, 130, 0},   {10, 122, 1},  {95, 130, 1},  {96, 130, 2},  {138, 130, 2},
        {139, 130, 3}, {184, 130, 3}, {185, 130, 0}, {186, 130, 4}, {275, 147, 4},
    };
    for (const TCase& c : cases) EXPECT_EQ(SoftKeyAt(c.X, c.Y), c.Key) << c.X << "," << c.Y;
    EXPECT_EQ(SoftKeyCommand(1), "W9061");
    EXPECT_EQ(SoftKeyCommand(4), "W9064");
}

}  // namespace
