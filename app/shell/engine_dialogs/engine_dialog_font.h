// The font of the engine's own dialogs: a small sans serif, 11 pixels high,
// which their fixed layouts were drawn for.
#pragma once

#include <QFont>

inline QFont EngineDialogFont() {
    QFont Font(QStringLiteral("MS Sans Serif"));
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(11);
    return Font;
}
