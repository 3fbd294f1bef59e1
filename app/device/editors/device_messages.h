// The messages the device windows show beyond their own texts, by where the
// language texts keep them (lang_message.h). A window shows one through
// TDeviceEditor::Message, in the interface language.
#pragma once

#include "app/base/text/lang_message.h"
#include "app/instrument/link/link_messages.h"

// Shared by the device windows, with kTransferErrorMessage.
inline constexpr TLangMessage kNoTableToWriteMessage = {
    "Glb", "@KeineTabelle",
    "Die Tabelle wurde noch nicht vom Ger\xE4t gelesen oder aus einer Datei geladen und wird "
    "daher nicht zum Ger\xE4t geschrieben."};

// The settings write refused.
inline constexpr TLangMessage kO2ReferenceMessage = {"Formadjust", "@O2Bezug",
                                                     "O2 Bezug: h\xF6"
                                                     "chstens 30,0 %"};
inline constexpr TLangMessage kNoxFactorMessage = {"Formadjust", "@NoxFaktor",
                                                   "NOx-Faktor: 0,50 bis 2,00"};
inline constexpr TLangMessage kPcDateMessage = {
    "Formadjust", "@PCDatum", "Das Datum des PCs liegt nicht zwischen 2000 und 2099"};

// The fuel table: %1 the fuels the instrument uses; the first and last fuel
// it takes without using them; the first fuel not sent.
inline constexpr TLangMessage kActiveFuelsMessage = {
    "FormBrennstoffe", "@Aktiv", "Das Ger\xE4t verwendet nur die ersten %1 Brennstoffe."};
inline constexpr TLangMessage kInactiveFuelsMessage = {
    "FormBrennstoffe", "@Nichtaktiv",
    "Die Brennstoffe %1 bis %2 werden \xFC"
    "bertragen, sind im Ger\xE4t aber nicht aktiv."};
inline constexpr TLangMessage kFuelsNotSentMessage = {"FormBrennstoffe", "@Nichtgesendet",
                                                      "Die Brennstoffe ab %1 werden nicht \xFC"
                                                      "bertragen."};
inline constexpr TLangMessage kFuelTableIncompleteMessage = {
    "FormBrennstoffe", "@Unvollstaendig",
    "Die Brennstofftabelle im Ger\xE4t ist unvollst\xE4ndig; bitte schreiben Sie sie noch "
    "einmal."};
inline constexpr TLangMessage kFuelSemicolonMessage = {
    "FormBrennstoffdialog", "@Semikolon",
    "Die Bezeichnung darf kein Semikolon (;) enthalten, weil es die Felder der Brennstoffzeile "
    "trennt."};

// Fuels past the active ones when only one is: %1 that fuel.
inline constexpr TLangMessage kInactiveFuelMessage = {
    "FormBrennstoffe", "@Nichtaktiv1",
    "Der Brennstoff %1 wird \xFC"
    "bertragen, ist im Ger\xE4t aber nicht aktiv."};

// The footer write asks before it sends lines the instrument cuts: %1 the
// line numbers, %2 the characters a line takes.
inline constexpr TLangMessage kFooterLinesCutMessage = {
    "FormPrintText", "@Gekuerzt",
    "Das Ger\xE4t druckt je Zeile h\xF6"
    "chstens %2 Zeichen; die Zeilen %1 werden gek\xFCrzt. Trotzdem schreiben?"};
inline constexpr TLangMessage kFooterLineCutMessage = {
    "FormPrintText", "@Gekuerzt1",
    "Das Ger\xE4t druckt je Zeile h\xF6"
    "chstens %2 Zeichen; die Zeile %1 wird gek\xFCrzt. Trotzdem schreiben?"};

// Every message above, for the check of the language texts.
inline constexpr const TLangMessage* kDeviceMessages[] = {
    &kNoTableToWriteMessage, &kO2ReferenceMessage,         &kNoxFactorMessage,
    &kPcDateMessage,         &kActiveFuelsMessage,         &kInactiveFuelsMessage,
    &kFuelsNotSentMessage,   &kFuelTableIncompleteMessage, &kFuelSemicolonMessage,
    &kInactiveFuelMessage,   &kFooterLinesCutMessage,      &kFooterLineCutMessage};
