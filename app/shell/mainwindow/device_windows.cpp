// The fuel table, display copy and device information wired into the main
// window; see device_windows.h.
#include "app/shell/mainwindow/device_windows.h"

#include "app/device/display/screen_view.h"
#include "app/device/fuel/fuel_table.h"
#include "app/device/info/device_info.h"
#include "app/shell/global/glb.h"
#include "app/shell/mainwindow/device_editors.h"
#include "app/shell/mainwindow/main_window.h"

// Installs the openers that hand the MDI area and a freshly built ShellDeviceWindowContext to the
// Show functions of the fuel table, the display copy and the device information. The fuel table's
// language is read at each opening, so a switch made after the wiring still counts. Area and
// Printer are held as bare pointers and must live as long as the openers are called.
void WireDeviceWindows(TFormMain& Window, TPrintProducer* Printer) {
    QMdiArea* Area = Window.MdiArea;
    Window.Openers.ShowFuelTable = [Area](bool Read) {
        ShowFuelTable(Area, ShellDeviceWindowContext(), Read, Glb ? Glb->LangCode : "DE");
    };
    Window.Openers.ShowScreenView = [Area] { ShowScreenView(Area, ShellDeviceWindowContext()); };
    Window.Openers.ShowDeviceInfo = [Area, Printer] {
        ShowDeviceInfo(Area, ShellDeviceWindowContext(), Printer);
    };
}
