// The display copy window: a picture of the instrument's display, read on
// request or every 10 seconds, copied to the clipboard on request; a click
// on a soft-key label in the picture's bottom rows presses that key on the
// instrument and reads the display again.
//
// The read runs in a transfer frame of its own: it does not start while
// another transfer runs, and the window does not close while it reads.
#pragma once

#include <QPointer>
#include <functional>

#include "app/device/display/display_memory.h"
#include "app/device/editors/device_window.h"

class QLabel;
class QTimer;

class TFormScreenView : public TDeviceEditor {
    Q_OBJECT
public:
    explicit TFormScreenView(const TDeviceWindowContext& Context, QWidget* Parent = nullptr);

    // Reads and draws the whole display.
    void BtGetClick();
    void BtCopyClick();
    // A click on the picture at (X, Y).
    void ImageMouseDown(int X, int Y);
    // The 10-second tick: reads when "AUTO" is down and the window is active.
    void Timer1Timer();
    void DrawDisplayPage(int Page);

    bool Reading() const { return Reading_; }
    const TDisplayMemory& Pixels() const { return Pixels_; }
    const QImage& Picture() const { return Picture_; }

    // Whether the window is the active window; tests replace it.
    std::function<bool()> IsActiveWindow;

    QLabel* Image = nullptr;
    QPushButton* RxSpeedButton1 = nullptr;
    QPushButton* BtGet = nullptr;
    QPushButton* BtCopy = nullptr;
    QPushButton* BtAuto = nullptr;
    QTimer* Timer1 = nullptr;

    // The window has no table to write or keep in a file.
    void ReadFromDevice() override { BtGetClick(); }
    void WriteToDevice() override {}
    void SaveToFile(const std::string&) override {}
    void LoadFromFile(const std::string&) override {}

protected:
    bool CanClose() const override { return !Reading_ && TDeviceEditor::CanClose(); }
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ReadDisplay();
    void ShowPicture();

    TDisplayMemory Pixels_{};
    QImage Picture_;
    bool Reading_ = false;
};

// Shows the one display copy window and reads the display.
TFormScreenView* ShowScreenView(QMdiArea* Area, const TDeviceWindowContext& Context);
