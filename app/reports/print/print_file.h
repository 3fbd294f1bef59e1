// Print files (.pmt): the stored lists of a finished report as CP1252 text
// lines ended by CR LF. The three blocks come first between their markers,
// then the pages; "PG" stands after each page that ended with an explicit
// page break, so that loading the file breaks pages just where the report did.
#pragma once

#include <cstddef>
#include <string>

#include "app/base/text/lang_message.h"

// The longest line a print file may hold. The widest command reads up to
// column 259; producers write far less, and cut what they write to this.
inline constexpr size_t kMaxPrintFileLine = 1024;

class TPrintEngine;
class TPrintPageStore;

// The file's text for a report's stored lists.
std::string PrintFileText(const TPrintPageStore& Store, int LastPage);

// Writes the file; empty on success, else the reason. The messages are
// Lookup's (report_messages.h); without it German.
std::string SavePrintFile(const TPrintEngine& Engine, const std::string& Path,
                          const TMessageLookup& Lookup = {});

// Clears the report and feeds each line of a print file's text to the engine.
void LoadPrintText(TPrintEngine& Engine, const std::string& Text);

// Why the text is not a print file (with the line), or empty. A file is
// checked whole before any of it reaches the report.
std::string CheckPrintFileText(const std::string& Text, const TMessageLookup& Lookup = {});

// Clears the report and feeds each line of the file to the engine. A file
// that cannot be read or is not a print file leaves the report as it was.
// Empty on success, else one message naming the file and the fault.
std::string LoadPrintFile(TPrintEngine& Engine, const std::string& Path,
                          const TMessageLookup& Lookup = {});
