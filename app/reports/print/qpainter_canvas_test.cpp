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
        int First = -1, Last = -1;
        for (int Y = 0; Y < image.height(); ++Y)
            for (int X = 0; X < image.width(); ++X)
                if (qGray(image.pixel(X, Y)) < 128) {
                    if (First < 0) First = Y;
                    Last = Y;
                }
        return {First, Last};
    }
    int DarkColumnsFrom(int X0) {
        int Count = 0;
        for (int X = X0; X < image.width(); ++X)
            for (int Y = 0; Y < image.height(); ++Y)
                if (qGray(image.pixel(X, Y)) < 128) {
                    ++Count;
                    break;
                }
        return Count;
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
    TImageCanvas C;
    C.canvas->SetFont(TPrintFont{"Arial", 100, 96});  // 133 pixels to the em
    // Arial's advance widths of "Hello": 722 + 556 + 222 + 222 + 556 thousandths of an em.
    EXPECT_NEAR(C.canvas->TextWidth("Hello"), 133 * 2.278, 3);
    C.canvas->SetFont(TPrintFont{"Courier New", 100, 96});
    EXPECT_NEAR(C.canvas->TextWidth("Hello"), 133 * 0.6 * 5, 3);
}

TEST(QPainterCanvasTest, TextHangsBelowItsPoint) {
    TImageCanvas C;
    C.canvas->SetFont(TPrintFont{"Arial", 30, 96});  // 40 pixels
    C.canvas->TextOut(20, 50, "H");
    C.Done();
    auto [first, last] = C.DarkRows();
    // The capital's top lies below the cell's top by the internal leading
    // and stays within one line.
    EXPECT_GT(first, 50);
    EXPECT_LT(first, 62);
    EXPECT_LT(last, 50 + 40);
}

TEST(QPainterCanvasTest, ClippedTextStopsAtTheRectangle) {
    TImageCanvas C;
    C.canvas->SetFont(TPrintFont{"Arial", 30, 96});
    C.canvas->TextRect({20, 0, 60, 200}, 20, 50, "HHHHHHHH");
    C.Done();
    EXPECT_EQ(C.DarkColumnsFrom(60), 0);
    EXPECT_GT(C.DarkColumnsFrom(20), 20);
}

TEST(QPainterCanvasTest, RectangleLeavesOutItsRightAndBottomEdge) {
    TImageCanvas C;
    C.canvas->SetBrush(0x0000FF, TPrintBrushStyle::Solid);
    C.canvas->Rectangle({10, 10, 20, 20});
    QImage& Image = C.Done();
    EXPECT_EQ(Image.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(Image.pixel(19, 19), qRgb(0, 0, 0));
    EXPECT_EQ(Image.pixel(15, 15), qRgb(255, 0, 0));
    EXPECT_EQ(Image.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(Image.pixel(20, 15), qRgb(255, 255, 255));
}

}  // namespace
