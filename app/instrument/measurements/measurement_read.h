// The read of the instrument's measurement memory into the main database.
//
// One exchange: the serial number ("R004" twice, the first reply dropped),
// the software version ("R002"), the fuel names ("R402", "R401nn"), the
// counts ("R301"), the customer numbers ("R303nnnnn") and every stored record
// ("R302nnnnn", with its extension records), each parsed by its record
// definition. Every reply is checked whole; a time-out, a port failure or a
// reply of the wrong shape fails the read.
//
// A read replaces nothing until it completed: the replies are all taken
// first, and only then, in one transaction, the transfer counter is counted
// up, the current measurements (with their values and heating checks) are
// deleted, and the new rows are written. A read that fails anywhere leaves
// every table as it was. While the measurement window shows one customer,
// only that customer's current measurements are deleted; the others stay
// beside the rows read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/base/text/lang_message.h"
#include "app/instrument/link/device_link.h"
#include "app/instrument/measurements/measurement_record.h"

inline constexpr const char* kMeasurementDatabaseName = "QLVDB";
// The index of messung that a customer filter ranges over.
inline constexpr const char* kMeasurementCustomerIndex = "KndNr;Zeit";
struct TMeasurementReadHooks {
    TDeviceLink* Link = nullptr;
    const TRecordDefinitions* Definitions = nullptr;
    std::string DatabaseName = kMeasurementDatabaseName;
    std::string SessionName = "Default";
    // The customer number the window's view is restricted to: only the
    // current measurements of that KndNr are replaced. Empty: all of them.
    std::string CustomerFilter;
    // The transfer's name in the status bar (the window's "%Form%" text).
    std::string TransferName;
    // The texts of the yes/no value code.
    std::string YesText = "Ja";
    std::string NoText = "Nein";
    // Hourglass and disabled window while true.
    std::function<void(bool Busy)> SetBusy;
    // One line for the program's log: records skipped for an impossible date.
    std::function<void(const std::string& Line)> Log;
    // A message in the interface language (link_messages.h); empty: its
    // German text.
    TMessageLookup Message;
};

struct TMeasurementReadResult {
    // False when another transfer ran: nothing was done.
    bool Started = false;
    // True when every reply came through and the tables were written.
    bool Completed = false;
    // Empty, or what went wrong that the link did not report itself (a reply
    // of the wrong shape: kTransferErrorMessage).
    std::string Error;
    int32_t Stored = 0;   // measurements written
    int32_t Skipped = 0;  // records without a definition or with an impossible date
    int32_t TransferNumber = 0;
    std::string SerialNumber;
    std::vector<std::string> Fuels;
    std::vector<std::string> CustomerNumbers;
};

// The whole read.
TMeasurementReadResult ReadMeasurements(const TMeasurementReadHooks& Hooks);
