// Test helper: typing into a widget as the keyboard does.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// Types Text into Widget one character at a time, as keys do (a character
// beyond the BMP is one key of two units).
inline void TypeKeys(QWidget* Widget, const QString& Text) {
    for (qsizetype At = 0; At < Text.size(); ++At) {
        const qsizetype Length = Text[At].isHighSurrogate() ? 2 : 1;
        QKeyEvent Key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Text.mid(At, Length));
        QApplication::sendEvent(Widget, &Key);
        At += Length - 1;
    }
}
