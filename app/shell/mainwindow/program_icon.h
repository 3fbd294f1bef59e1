// The program's icon: the main window, its work windows and its boxes show
// it instead of the toolkit's logo.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
