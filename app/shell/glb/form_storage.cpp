// Window placement in the user's settings.
#include "app/shell/glb/form_storage.h"

#include <QScreen>
#include <QWidget>

namespace {
const QString kGeometryKey = QStringLiteral("Geometry");
}

std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Vostral"), QStringLiteral("Vostral"));
}

bool RestorePlacement(QWidget& Window, const QString& Group) {
    auto settings = UserSettings();
    settings->beginGroup(Group);
    const QByteArray geometry = settings->value(kGeometryKey).toByteArray();
    settings->endGroup();
    return !geometry.isEmpty() && Window.restoreGeometry(geometry);
}

void SavePlacement(const QWidget& Window, const QString& Group) {
    auto settings = UserSettings();
    settings->beginGroup(Group);
    settings->setValue(kGeometryKey, Window.saveGeometry());
    settings->endGroup();
}

void CentreOnScreen(QWidget& Window) {
    if (const QScreen* screen = Window.screen()) {
        Window.move(screen->availableGeometry().center() - Window.rect().center());
    }
}
