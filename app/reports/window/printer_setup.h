// The printer setup of the output window, taken from and put into a
// QPrinter; the setup and its file are in printer_setup_file.h.
#pragma once

#include "app/reports/window/printer_setup_file.h"

class QPrinter;

void ApplyPrinterSetup(const TPrinterSetup& Setup, QPrinter& Printer);
TPrinterSetup PrinterSetupOf(const QPrinter& Printer);
