// The main window's way to the instrument's configuration editors.
//
// The editors live in the device layer, below the shell; here they get the
// program's link, message boxes and language service, and the main window's
// buttons open them in its MDI area (the Datei menu then finds them there).
#pragma once

#include "app/device/editors/device_window.h"

class TFormMain;

// The shell's services for the device windows; needs Glb.
TDeviceWindowContext ShellDeviceWindowContext();
// Sets the openers of the display, printout table, settings and footer
// editors, and the choice of the value-name table, on Window.
void WireDeviceEditors(TFormMain& Window);
