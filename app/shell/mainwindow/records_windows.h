// The main window's way to the customer register: the button
// "Kundenverwaltung" opens it in the MDI area.
#pragma once

#include "app/records/customers/customers_window.h"

class TFormMain;

// What the customer window is given in the program: the main database, the
// program's input dialog, the instrument link of the global object and the
// measurement window's opener of Window.
TCustomerWindowContext ShellCustomerWindowContext(TFormMain& Window);

// Sets the customer opener on Window.
void WireRecordsWindows(TFormMain& Window);
