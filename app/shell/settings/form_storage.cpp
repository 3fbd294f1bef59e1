// Window placement in the user's settings.
#include "app/shell/settings/form_storage.h"

#include <QScreen>
#include <QWidget>

namespace {
// Keeps window placement in the user's settings under two keys: top-level windows store Qt's
// geometry bytes, embedded ones a plain rectangle. Saving and restoring both choose the key by
// isWindow(), so a window must be embedded, or not, at both calls alike for its placement to be
// found.
const QString kGeometryKey = QStringLiteral("Geometry");
const QString kRectKey = QStringLiteral("Rect");
}  // namespace

std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Vostral"), QStringLiteral("Vostral"));
}

bool RestorePlacement(QWidget& Window, const QString& Group) {
    auto Settings = UserSettings();
    Settings->beginGroup(Group);
    const QByteArray Geometry = Settings->value(kGeometryKey).toByteArray();
    const QRect Rect = Settings->value(kRectKey).toRect();
    Settings->endGroup();
    if (!Window.isWindow()) {
        // A work window inside the main window: its rectangle there, never
        // smaller than the window can show itself.
        if (!Rect.isValid()) return false;
        // A saved 300 by 200 with a minimum hint of 350 by 150 opens as 350 by 200, at the saved
        // corner.
        Window.setGeometry(QRect(Rect.topLeft(), Rect.size().expandedTo(Window.minimumSizeHint())));
        return true;
    }
    return !Geometry.isEmpty() && Window.restoreGeometry(Geometry);
}

void SavePlacement(const QWidget& Window, const QString& Group) {
    auto Settings = UserSettings();
    Settings->beginGroup(Group);
    if (Window.isWindow())
        Settings->setValue(kGeometryKey, Window.saveGeometry());
    else
        Settings->setValue(kRectKey, Window.geometry());
    Settings->endGroup();
}

void CentreOnScreen(QWidget& Window) {
    if (const QScreen* Screen = Window.screen()) {
        // rect() starts at 0,0, so the difference is the top left corner that brings both centres
        // together.
        Window.move(Screen->availableGeometry().center() - Window.rect().center());
    }
}
