// A row of command buttons; see button_row.h.
#include "app/device/display/button_row.h"

#include <QPushButton>

#include "app/device/editors/device_window.h"

void BuildButtonRow(QWidget* Parent, std::initializer_list<TButtonSpec> Buttons, QRect First,
                    int Pitch) {
    for (const TButtonSpec& b : Buttons) {
        b.Button = new QPushButton(Cp1252ToQString(b.Caption), Parent);
        b.Button->setObjectName(QString::fromLatin1(b.Name));
        b.Button->setToolTip(Cp1252ToQString(b.Hint));
        b.Button->setGeometry(First);
        First.translate(Pitch, 0);
    }
}
