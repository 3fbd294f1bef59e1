// The QPainter canvas: GDI font sizes with Arial's metrics, text placed by
// the top of its cell, clipping and GDI rectangles.
#include "app/reports/print/qpainter_canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>

namespace {

struct TImageCanvas {
    TImageCanvas() : image(400, 200, QImage::Format_RGB32) {
        image.fill(Qt::white);
        painter.begin(&image);
        canvas = std::make_unique<TQPainterCanvas>(painter, 96, image.size());
    }
    QImage& Done() {
        painter.end();
        return image;
    }
    // First and last rows holding a dark pixel, or -1.
    std::pair<int, int> DarkRows() {
        int first = -1, last = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    if (first < 0) first = y;
                    last = y;
                }
        return {first, last};
    }
    int DarkColumnsFrom(int x0) {
        int count = 0;
        for (int x = x0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    ++count;
                    break;
                }
        return count;
    }

    QImage image;
    QPainter painter;
    std::unique_ptr<TQPainterCanvas> canvas;
};

TEST(QPainterCanvasTest, FontSizesAndWidthsFollowGdiAndArial) {
    EXPECT_EQ(FontPixelHeight(10, 96), 13);  // 13.33
    EXPECT_EQ(FontPixelHeight(9, 96), 12);   // 12.0
    EXPECT_EQ(FontPixelHeight(3, 300), 13);  // 12.5 rounds up, as MulDiv does
    EXPECT_EQ(PrintFontFamily("Arial"), "Liberation Sans");
    EXPECT_EQ(PrintFontFamily("courier new"), "Liberation Mono");
    TImageCanvas c;
    c.canvas->SetFont(TPrintFont{"Arial", 100, 96});  // 133 pixels to the em
    // Arial's advance widths of "Hello": 722 + 556 + 222 + 222 + 556 thousandths of an em.
    EXPECT_NEAR(c.canvas->TextWidth("Hello"), 133 * 2.278, 3);
    c.canvas->SetFont(TPrintFont{"Courier New", 100, 96});
    EXPECT_NEAR(c.canvas->TextWidth("Hello"), 133 * 0.6 * 5, 3);
}

TEST(QPainterCanvasTest, TextHangsBelowItsPoint) {
    TImageCanvas c;
    c.canvas->SetFont(TPrintFont{"Arial", 30, 96});  // 40 pixels
    c.canvas->TextOut(20, 50, "H");
    c.Done();
    auto [first, last] = c.DarkRows();
    // The capital's top lies below the cell's top by the internal leading
    // and stays within one line.
    EXPECT_GT(first, 50);
    EXPECT_LT(first, 62);
    EXPECT_LT(last, 50 + 40);
}

TEST(QPainterCanvasTest, ClippedTextStopsAtTheRectangle) {
    TImageCanvas c;
    c.canvas->SetFont(TPrintFont{"Arial", 30, 96});
    c.canvas->TextRect({20, 0, 60, 200}, 20, 50, "HHHHHHHH");
    c.Done();
    EXPECT_EQ(c.DarkColumnsFrom(60), 0);
    EXPECT_GT(c.DarkColumnsFrom(20), 20);
}

TEST(QPainterCanvasTest, RectangleLeavesOutItsRightAndBottomEdge) {
    TImageCanvas c;
    c.canvas->SetBrush(0x0000FF, TPrintBrushStyle::Solid);
    c.canvas->Rectangle({10, 10, 20, 20});
    QImage& image = c.Done();
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(19, 19), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(15, 15), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(20, 15), qRgb(255, 255, 255));
}

}  // namespace
