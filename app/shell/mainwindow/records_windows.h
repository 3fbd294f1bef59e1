// The main window's way to the customer register and the measurements: the
// buttons "Kundenverwaltung" and "Messdaten" open them in the MDI area, and
// the customer window's "Messdaten" opens the measurements of a customer.
#pragma once

#include "app/records/customers/customers_window.h"
#include "app/records/measurements/measurements_window.h"

class TFormMain;

// What the customer window is given in the program: the main database, the
// program's input dialog, the instrument link of the global object and the
// measurement window's opener of Window.
TCustomerWindowContext ShellCustomerWindowContext(TFormMain& Window);

// What the measurement window is given in the program: the link of the
// global object, the language, the user level, the main window's "Scripte
// bearbeiten" and the customer opener of Window; reports go to the
// program's output window.
TMeasurementWindowContext ShellMeasurementWindowContext(TFormMain& Window);

// Sets the customer and measurement openers on Window.
void WireRecordsWindows(TFormMain& Window);
