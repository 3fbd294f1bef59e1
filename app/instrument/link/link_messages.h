// The messages of transfers with the instrument that the program shows
// beyond the link's own, by where the language texts keep them
// (lang_message.h). The windows that run the transfers show them in the
// interface language.
#pragma once

#include "app/base/text/lang_message.h"

// A reply of the wrong shape ended a transfer (the link reports its own
// failures: time-out, no port).
inline constexpr TLangMessage kTransferErrorMessage = {"Glb", "@Uebertragungsfehler",
                                                       "\xDC"
                                                       "bertragungsfehler"};
// A stored measurement whose date cannot be: %1 its number, %2 the reply.
inline constexpr TLangMessage kMeasurementSkippedMessage = {"FormMData", "@Uebersprungen",
                                                            "Messung %1 \xFC"
                                                            "bersprungen: Datum ung\xFC"
                                                            "ltig: %2"};

// Every message above, for the check of the language texts.
inline constexpr const TLangMessage* kInstrumentMessages[] = {&kTransferErrorMessage,
                                                              &kMeasurementSkippedMessage};
