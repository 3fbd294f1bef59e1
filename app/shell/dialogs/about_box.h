// TAboutBox: the program's about window. Created at start-up with the other
// long-lived windows; the information box of the Hilfe menu stands in for it.
#pragma once

#include <QDialog>

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* Parent = nullptr);
};
