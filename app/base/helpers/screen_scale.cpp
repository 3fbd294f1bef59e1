// ScaleToScreen: the primary screen's logical resolution through Qt.
#include "app/base/helpers/screen_scale.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/datetime/datetime.h"

int32_t ScaleForPixelsPerInch(int32_t Value, int32_t PixelsPerInch) {
    // A resolution of zero or less cannot be scaled by, so the value stays as designed.
    if (PixelsPerInch == 96 || PixelsPerInch <= 0) return Value;
    // Rounded before it is applied: 100 pixels per inch give 104 percent, so 1000 becomes 1040,
    // not 1042.
    const int64_t Percent = Round(PixelsPerInch / 96.0 * 100.0);
    return static_cast<int32_t>(Round(Value / 100.0 * static_cast<double>(Percent)));
}

int32_t ScaleToScreen(int32_t Value) {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    // Without a screen, the design size stands.
    if (!Screen) return Value;
    return ScaleForPixelsPerInch(Value, static_cast<int32_t>(Round(Screen->logicalDotsPerInch())));
}
