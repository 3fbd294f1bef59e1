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

// Print files: a file that cannot be made, written, opened or read (%1 the
// file, %2 the system's reason), one that is no print file (%1 the file, %2
// the fault), and the faults; a fault in a line is "Zeile" with the line's
// number (%1) and the fault (%2).
inline constexpr TLangMessage kPrintFileNotMadeMessage = {
    "FormPrint", "@Dateianlegen", "Datei kann nicht angelegt werden: %1 (%2)"};
inline constexpr TLangMessage kPrintFileNotWrittenMessage = {
    "FormPrint", "@Dateischreiben", "Datei kann nicht geschrieben werden: %1 (%2)"};
inline constexpr TLangMessage kPrintFileNotOpenedMessage = {
    "FormPrint", "@Dateioeffnen", "Datei kann nicht ge\xF6" "ffnet werden: %1 (%2)"};
inline constexpr TLangMessage kPrintFileNotReadMessage = {
    "FormPrint", "@Dateilesen", "Datei kann nicht gelesen werden: %1 (%2)"};
inline constexpr TLangMessage kNoPrintFileMessage = {"FormPrint", "@KeineDruckdatei",
                                                     "Keine Druckdatei: %1 (%2)"};
inline constexpr TLangMessage kPrintFileLineMessage = {"FormPrint", "@DruckdateiZeile",
                                                       "Zeile %1: %2"};
inline constexpr TLangMessage kPrintFileTooLargeMessage = {"FormPrint", "@Druckdateigross",
                                                           "gr\xF6\xDF" "er als 16 MB"};
inline constexpr TLangMessage kPrintFileEmptyMessage = {"FormPrint", "@Druckdateileer", "leer"};
// %1 the most characters of a line.
inline constexpr TLangMessage kPrintFileLongLineMessage = {
    "FormPrint", "@Druckdateilang", "l\xE4nger als %1 Zeichen"};
inline constexpr TLangMessage kPrintFileNulMessage = {"FormPrint", "@Druckdateinull",
                                                      "Nullzeichen"};
// %1 the block marker expected.
inline constexpr TLangMessage kPrintFileExpectedMessage = {"FormPrint", "@Druckdateierwartet",
                                                           "erwartet %1"};
inline constexpr TLangMessage kPrintFileMarkerMessage = {
    "FormPrint", "@Druckdateimarke", "Blockmarke nach den Bl\xF6" "cken"};
// %1 the command ("TI" or "OR").
inline constexpr TLangMessage kPrintFileCommandMessage = {
    "FormPrint", "@Druckdateibefehl", "%1 steht nicht in Druckdateien"};
// %1 the most pages.
inline constexpr TLangMessage kPrintFilePagesMessage = {"FormPrint", "@Druckdateiseiten",
                                                        "mehr als %1 Seiten"};
inline constexpr TLangMessage kPrintFileBreakMessage = {
    "FormPrint", "@Druckdateiumbruch", "Seitenumbruch in einem Block"};

// Every message above, for the check of the language texts.
inline constexpr const TLangMessage* kReportMessages[] = {
    &kPrinterNotStartedMessage,   &kPrintToPdfMessage,          &kPrintFailedMessage,
    &kFileExistsMessage,          &kOverwriteMessage,           &kPrintFileNotMadeMessage,
    &kPrintFileNotWrittenMessage, &kPrintFileNotOpenedMessage,  &kPrintFileNotReadMessage,
    &kNoPrintFileMessage,         &kPrintFileLineMessage,       &kPrintFileTooLargeMessage,
    &kPrintFileEmptyMessage,      &kPrintFileLongLineMessage,   &kPrintFileNulMessage,
    &kPrintFileExpectedMessage,   &kPrintFileMarkerMessage,     &kPrintFileCommandMessage,
    &kPrintFilePagesMessage,      &kPrintFileBreakMessage};
