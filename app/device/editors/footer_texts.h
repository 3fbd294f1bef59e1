// TFormPrintText: the printer footer texts editor.
//
// The instrument prints up to ten footer lines of 24 characters under each
// printout. This window reads them, lets the user edit and align them with a
// preview of the printout's foot, writes each back with its line number and
// confirmation code, and keeps them in footer text files (*.prt, ten lines).
//
// Marks at the start of a line: "<" leaves the line out of the preview, ">"
// keeps its space in the preview but shows no text; a blank line is left out.
#pragma once

#include <QImage>
#include <QPointer>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/device/editors/device_window.h"
#include "app/device/editors/table_file.h"

class QFont;
class QLabel;
class QLineEdit;
class QPainter;
class QToolButton;

inline constexpr size_t FooterLineWidth = 24;

std::string FooterReadCommand(int32_t Line);             // "R134nn"
std::string FooterTextCommand(const std::string& Text);  // "W134" + text cut and trimmed
std::string FooterStoreCommand(int32_t Line);            // "W135 n60384"
// The lines (0-based) the instrument would take cut: longer than a footer
// line once their trailing blanks are gone.
std::vector<int32_t> FooterLinesCut(const std::array<std::string, 10>& Lines);

enum class EFooterAlignment { Left, Center, Right };
// One line aligned in the 24 columns as the alignment buttons do it.
std::string AlignFooterLine(const std::string& Line, EFooterAlignment Alignment);

// Where the preview draws: the body above the footer, each shown line's top
// and the red line under the last.
struct TFooterPreviewLayout {
    int BodyWidth = 0;  // W: width of 24 digits in the preview font
    int BoxWidth = 0;   // W + 10
    int BoxHeight = 0;  // red line + 5
    struct TShownLine {
        std::string Text;  // empty for a ">" line
        int Top;
    };
    std::vector<TShownLine> Lines;
    int RedLineY = 0;
};
TFooterPreviewLayout FooterPreviewLayout(const std::array<std::string, 10>& Lines, int BodyWidth);
// The preview font: Courier New, 10 points.
QFont FooterPreviewFont();

// The paint box of the preview; it paints what its window's DrawPreview
// laid out.
class TFooterPreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit TFooterPreviewBox(QWidget* Parent);
    TFooterPreviewLayout Layout;
    // Paints Layout; Background is the window colour.
    void Paint(QPainter& Painter) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TFormPrintText : public TDeviceEditor {
    Q_OBJECT
public:
    explicit TFormPrintText(const TDeviceWindowContext& Context, QWidget* Parent = nullptr);

    std::string GetLine(int32_t Line) const;
    void SetLine(int32_t Line, const std::string& Text);
    std::array<std::string, 10> Texts() const;
    // Lays the preview out anew and repaints it.
    void DrawPreview();
    // The preview as the paint box shows it.
    QImage PreviewImage() const;
    void ReadFromDevice() override;
    // Asks first when a line is longer than the instrument prints (a line
    // loaded from a file: typing stops at the width); No writes nothing.
    void WriteToDevice() override;
    void LoadFromFile(const std::string& FileName) override;
    void SaveToFile(const std::string& FileName) override;
    void AlignLines(EFooterAlignment Alignment);

    std::array<QLineEdit*, 10> EditT{};
    TFooterPreviewBox* Image;
    QToolButton* BtTextLeft;
    QToolButton* BtTextCenter;
    QToolButton* BtTextRight;
};

// Opens the one footer texts editor; reads from the instrument when ReadNow.
TFormPrintText* ShowFooterTexts(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow);
