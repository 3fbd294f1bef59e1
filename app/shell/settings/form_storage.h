// Per-user window placement and options, one group per window.
//
// Kept with QSettings in INI format under the user's configuration folder
// (~/.config/Vostral/Vostral.ini). Tests point QSettings at a temporary
// folder with QSettings::setPath before they create a window.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

class QWidget;

std::unique_ptr<QSettings> UserSettings();

// Restores the window's size and position from its group; false when the
// group holds none (first start).
bool RestorePlacement(QWidget& Window, const QString& Group);
void SavePlacement(const QWidget& Window, const QString& Group);

// Centres a window on its screen's available area.
void CentreOnScreen(QWidget& Window);
