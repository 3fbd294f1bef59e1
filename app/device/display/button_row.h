// A row of command buttons with the component names, captions and hints of
// a device window, side by side at a fixed pitch.
#pragma once

#include <QRect>
#include <initializer_list>

class QPushButton;
class QWidget;

struct TButtonSpec {
    QPushButton*& Button;
    const char* Name;
    const char* Caption;  // CP1252
    const char* Hint;     // CP1252
};

// The first button at First, each further one Pitch pixels to the right.
void BuildButtonRow(QWidget* Parent, std::initializer_list<TButtonSpec> Buttons, QRect First,
                    int Pitch);
