// The messages the records windows show beyond their own texts and the keys
// they look up by name, by where the language texts keep them
// (lang_message.h); shown through LangMessage in the interface language.
#pragma once

#include "app/base/text/lang_message.h"

// The customer import refused a file: %1 the file, %2 the most lines taken.
inline constexpr TLangMessage kImportFileTooLargeMessage = {"FormKunden", "@ImportZuGross",
                                                            "Datei %1 zu gro\xDF"};
inline constexpr TLangMessage kImportTooManyLinesMessage = {"FormKunden", "@ImportZuvieleZeilen",
                                                            "Datei %1: mehr als %2 Zeilen"};
// A line of it refused: %1 the line, counted from 1; %2 the database's reason.
inline constexpr TLangMessage kImportLineTooLongMessage = {"FormKunden", "@ImportZuLang",
                                                           "Zeile %1: zu lang"};
inline constexpr TLangMessage kImportBadCharacterMessage = {"FormKunden", "@ImportSteuerzeichen",
                                                            "Zeile %1: ung\xFCltiges Zeichen"};
inline constexpr TLangMessage kImportLineRefusedMessage = {"FormKunden", "@ImportAbgelehnt",
                                                           "Zeile %1: %2"};

// A new customer reached the post without a customer number: it is dropped.
inline constexpr TLangMessage kCustomerWithoutNumberMessage = {
    "FormKunden", "@OhneKundennr", "Ein Kunde ohne Kundennummer wird nicht gespeichert."};

// Every message above, for the check of the language texts.
inline constexpr const TLangMessage* kRecordsMessages[] = {
    &kImportFileTooLargeMessage, &kImportTooManyLinesMessage, &kImportLineTooLongMessage,
    &kImportBadCharacterMessage, &kImportLineRefusedMessage, &kCustomerWithoutNumberMessage};
