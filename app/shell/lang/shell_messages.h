// The messages the shell's windows show beyond their own texts, by where the
// language texts keep them (lang_message.h); shown through LangMessage in
// the interface language.
#pragma once

#include "app/base/text/lang_message.h"

// The program cannot end while a transfer runs.
inline constexpr TLangMessage kTransferRunsMessage = {
    "FormMain", "@Uebertragunglaeuft",
    "Die \xDC"
    "bertragung zum Ger\xE4t l\xE4uft noch. Vostral kann erst nach ihrem Ende "
    "beendet werden."};
// The file-path settings could not be kept: %1 the settings file.
inline constexpr TLangMessage kSettingsNotWrittenMessage = {"Glb", "@IniSchreibfehler",
                                                            "%1 kann nicht geschrieben werden"};
// The message log: printing and saving; %1 the file.
inline constexpr TLangMessage kLogPrinterMessage = {"FormError", "@Druckeroeffnen",
                                                    "Drucker kann nicht ge\xF6"
                                                    "ffnet werden"};
inline constexpr TLangMessage kLogPrintErrorMessage = {"FormError", "@Druckfehler",
                                                       "Fehler beim Drucken"};
inline constexpr TLangMessage kLogNotSavedMessage = {"FormError", "@Dateischreibfehler",
                                                     "Datei %1 kann nicht geschrieben werden"};
// The data folder could not be made at start-up: %1 the folder.
inline constexpr TLangMessage kDataFolderNotMadeMessage = {
    "Glb", "@Datenordner", "Der Datenordner %1 kann nicht angelegt werden"};
// The takeover of a previous version's data: stopped or failed, so nothing
// was taken (the reason follows on its own lines); and the old database
// could not be renamed after the copy (%1 its name without ".vdb"; the
// system's reason follows).
inline constexpr TLangMessage kTakeoverNothingTakenMessage = {
    "Glb", "@Uebernahmeabgebrochen",
    "Daten\xFC"
    "bernahme abgebrochen, es wurde nichts \xFC"
    "bernommen."};
inline constexpr TLangMessage kTakeoverNotRenamedMessage = {
    "Glb", "@Uebernahmeumbenennen", "Datenbank %1.vdb kann nicht in %1.bak umbenannt werden:"};

// Every message above, for the check of the language texts.
inline constexpr const TLangMessage* kShellMessages[] = {
    &kTransferRunsMessage, &kSettingsNotWrittenMessage, &kLogPrinterMessage, &kLogPrintErrorMessage,
    &kLogNotSavedMessage,  &kDataFolderNotMadeMessage,  &kTakeoverNothingTakenMessage,
    &kTakeoverNotRenamedMessage};
