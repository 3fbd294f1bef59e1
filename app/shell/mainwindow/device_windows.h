// The main window's way to the fuel table, the display copy and the device
// information: the buttons "Brennstoffe", "Displayanzeige" and "Geräte Info"
// open them in its MDI area, and the Datei menu finds the fuel table there.
#pragma once

class TFormMain;
class TPrintProducer;

// Sets the three openers on Window; the device information prints to
// Printer (nothing is printed while it is null).
void WireDeviceWindows(TFormMain& Window, TPrintProducer* Printer);
