// The pictures on the output window's tool buttons, drawn here so the window
// looks the same on every desktop whatever icon theme it has.
#pragma once

#include <QIcon>

enum class TPrintIcon {
    Close,
    PageBack,
    PageForward,
    Portrait,
    Landscape,
    PrintPage,
    PrintAll,
    Setup,
    Save,
    Load,
    Email
};

QIcon PrintWindowIcon(TPrintIcon Kind);
