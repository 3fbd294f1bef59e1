// The fuel table, display copy and device information wired into the main
// window; see device_windows.h.
#include "app/shell/mainwindow/device_windows.h"

#include "app/device/display/screen_view.h"
#include "app/device/fuel/fuel_table.h"
#include "app/device/info/device_info.h"
#include "app/shell/glb/glb.h"
#include "app/shell/mainwindow/device_editors.h"
#include "app/shell/mainwindow/main_window.h"

void WireDeviceWindows(TFormMain& Window, TPrintProducer* Printer) {
    QMdiArea* area = Window.MdiArea;
    Window.Openers.ShowFuelTable = [area](bool read) {
        ShowFuelTable(area, ShellDeviceWindowContext(), read, Glb ? Glb->LangCode : "DE");
    };
    Window.Openers.ShowScreenView = [area] { ShowScreenView(area, ShellDeviceWindowContext()); };
    Window.Openers.ShowDeviceInfo = [area, Printer] {
        ShowDeviceInfo(area, ShellDeviceWindowContext(), Printer);
    };
}
