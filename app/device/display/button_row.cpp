// A row of command buttons; see button_row.h.
#include "app/device/display/button_row.h"

#include <QPushButton>

#include "app/device/editors/device_window.h"

void BuildButtonRow(QWidget* Parent, std::initializer_list<TButtonSpec> Buttons, QRect First,
                    int Pitch) {
    for (const TButtonSpec& B : Buttons) {
        // Button is a reference to the caller's pointer, so this sets it even through a const
        // spec. Parent owns the new button.
        B.Button = new QPushButton(Cp1252ToQString(B.Caption), Parent);
        B.Button->setObjectName(QString::fromLatin1(B.Name));
        B.Button->setToolTip(Cp1252ToQString(B.Hint));
        B.Button->setGeometry(First);
        // First is a by-value copy, so moving it leaves the caller's rectangle alone.
        First.translate(Pitch, 0);
    }
}
