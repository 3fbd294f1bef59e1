// The messages the output window and its printing show beyond their own
// texts, by where the language texts keep them (lang_message.h). The output
// window is handed the program's lookup (TPrintOutput::SetMessageLookup);
// without it they read in German.
#pragma once

#include "app/base/text/lang_message.h"

// No printer to print on, and in the same box the way to a PDF file instead.
inline constexpr TLangMessage kPrinterNotStartedMessage = {
    "FormPrint", "@Druckerstart", "Der Drucker kann nicht gestartet werden."};
inline constexpr TLangMessage kPrintToPdfMessage = {
    "FormPrint", "@DruckerPdf",
    "Stattdessen l\xE4sst sich eine PDF-Datei schreiben: unter \"Drucker Setup\" den Druck in "
    "eine Datei (PDF) w\xE4hlen."};
// %1 the reason.
inline constexpr TLangMessage kPrintFailedMessage = {"FormPrint", "@Druckfehler",
                                                     "Fehler beim Drucken: %1"};
// The question before a PDF is written over, in two lines: %1 the file the
// setup names.
inline constexpr TLangMessage kFileExistsMessage = {"FormPrint", "@Dateivorhanden",
                                                    "Die Datei %1 gibt es schon."};
inline constexpr TLangMessage kOverwriteMessage = {"FormPrint", "@Ueberschreiben",
                                                   "\xDC"
                                                   "berschreiben?"};

// Every message above, for the check of the language texts.
inline constexpr const TLangMessage* kReportMessages[] = {&kPrinterNotStartedMessage,
                                                          &kPrintToPdfMessage, &kPrintFailedMessage,
                                                          &kFileExistsMessage, &kOverwriteMessage};
