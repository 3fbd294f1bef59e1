// Window placement in the user's settings.
#include "app/shell/glb/form_storage.h"

#include <QScreen>
#include <QWidget>

namespace {
// Keeps the position and size of windows in the user's INI settings, one group per window name.
// Top-level windows use Qt's own geometry data and inner windows a plain rectangle, under separate
// keys, so saving and restoring must choose by the same isWindow() test.
const QString kGeometryKey = QStringLiteral("Geometry");
const QString kRectKey = QStringLiteral("Rect");
}  // namespace

std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Vostral"), QStringLiteral("Vostral"));
}

bool RestorePlacement(QWidget& Window, const QString& Group) {
    auto settings = UserSettings();
    settings->beginGroup(Group);
    // A missing key gives an empty array or an invalid rectangle; the answer is then false and the
    // window stays as it was.
    const QByteArray geometry = settings->value(kGeometryKey).toByteArray();
    const QRect rect = settings->value(kRectKey).toRect();
    settings->endGroup();
    if (!Window.isWindow()) {
        // A work window inside the main window: its rectangle there, never
        // smaller than the window can show itself.
        if (!rect.isValid()) return false;
        // expandedTo takes the larger value per direction: 100 by 50 with a hint of 160 by 40
        // becomes 160 by 50.
        Window.setGeometry(QRect(rect.topLeft(), rect.size().expandedTo(Window.minimumSizeHint())));
        return true;
    }
    return !geometry.isEmpty() && Window.restoreGeometry(geometry);
}

void SavePlacement(const QWidget& Window, const QString& Group) {
    auto settings = UserSettings();
    settings->beginGroup(Group);
    if (Window.isWindow())
        settings->setValue(kGeometryKey, Window.saveGeometry());
    else
        settings->setValue(kRectKey, Window.geometry());
    settings->endGroup();
}

void CentreOnScreen(QWidget& Window) {
    if (const QScreen* screen = Window.screen()) {
        Window.move(screen->availableGeometry().center() - Window.rect().center());
    }
}
