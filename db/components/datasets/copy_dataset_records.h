// CopyDataSetRecords: every record of one open dataset inserted into
// another, field by field, as table import, copy and restructure do it.
//
// Each problem is appended to the caller's log in the words below, so that
// a long copy can go on past a bad record (IgnoreErrors) and still tell the
// user afterwards what was lost:
//   Error copying table "T". Record #5, field 'F' was copied with Null value
//     due to error: ...\r\n
//   Error copying table "T". Record #5 was not imported due to error: ...\r\n\r\n
//   Terminated by User.\r\n
//
//   TVDBCopyRecordsOptions Options;
//   Options.TableName = "Anlagen";
//   Options.OnProgress = [](TComponent&, int Percent, bool& Continue) { ... };
//   bool Clean = CopyDataSetRecords(Source, Destination, Log, Continue, Options);
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class TComponent;
class TDataSet;

namespace VDBError {
// A source field definition without a field object to read it through.
inline constexpr int32_t CopyFieldTypeUnsupported = 10499;
}  // namespace VDBError

struct TVDBCopyRecordsOptions {
    using TProgressEvent = std::function<void(TComponent& Sender, int PercentDone, bool& Continue)>;

    // The table the messages name.
    std::string TableName = "unknown";
    // Log a failed field or record and go on; otherwise the error passes on
    // after it was logged.
    bool IgnoreErrors = false;
    // Matching by field ID (a restructure): SourceFieldIDs[i] is the ID of
    // source field i, DestinationFieldIDs[j] the ID destination field j
    // stands for. A source field whose ID no destination position carries
    // goes to the destination field of its name. Empty: match by name.
    std::vector<int32_t> SourceFieldIDs;
    std::vector<int32_t> DestinationFieldIDs;
    // Called with the source after the first record and then after every
    // Step records; Continue set false stops the copy.
    TProgressEvent OnProgress;
    int MinPercent = 0;
    int MaxPercent = 100;
};

// Copies every record of Source (from its first) into Destination; both
// must be open. True when nothing was logged and the user did not stop the
// copy. Source ends on the record it stood on, also after an error.
bool CopyDataSetRecords(TDataSet& Source, TDataSet& Destination, std::string& Log, bool& Continue,
                        const TVDBCopyRecordsOptions& Options);

// How many records pass between two progress reports: 1 for an empty
// percent range, else RecordCount div the range, plus one.
int64_t CopyProgressStep(int64_t RecordCount, int MinPercent, int MaxPercent);
// The percent reported after Copied of RecordCount records, rounded half to
// even.
int CopyProgressPercent(int64_t Copied, int64_t RecordCount, int MinPercent, int MaxPercent);

// The message of a caught exception of any kind, for the logs.
std::string ExceptionText(const std::exception_ptr& Error);
