// The record copy behind table import, copy and restructure.
#include "db/components/datasets/copy_dataset_records.h"

#include <cmath>
#include <exception>

#include "db/components/datasets/copy_field_value.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "platform/dataset/dataset.h"
#include "platform/scope/scope_exit.h"

namespace {

std::string RecordPrefix(const TVDBCopyRecordsOptions& Options, int64_t RecordNo) {
    return "Error copying table \"" + Options.TableName + "\". Record #" + std::to_string(RecordNo);
}

// The destination field a source field's value goes to, or nil.
TField* DestinationFieldOf(TField& SourceField, TDataSet& Destination,
                           const TVDBCopyRecordsOptions& Options) {
    const int SourcePos = SourceField.Index();
    if (!Options.SourceFieldIDs.empty() && SourcePos >= 0 &&
        SourcePos < static_cast<int>(Options.SourceFieldIDs.size())) {
        const int32_t ID = Options.SourceFieldIDs[static_cast<size_t>(SourcePos)];
        // A field the engine has not stored yet has no ID (-1); two such
        // fields are not the same field.
        if (ID >= 0) {
            for (size_t J = 0; J < Options.DestinationFieldIDs.size(); ++J) {
                if (Options.DestinationFieldIDs[J] != ID) continue;
                if (static_cast<int>(J) < Destination.FieldCount())
                    return Destination.Fields()[static_cast<int>(J)];
                break;
            }
        }
    }
    return Destination.FindField(SourceField.FieldName());
}

// Fills the destination's insert buffer from the source's current record.
// False when a field was left out or copied as Null under IgnoreErrors.
bool CopyRecordFields(TDataSet& Source, TDataSet& Destination, std::string& Log,
                      const TVDBCopyRecordsOptions& Options, int64_t RecordNo) {
    bool Clean = true;
    TFieldDefs& Defs = Source.FieldDefs();
    const bool ByPosition = Source.FieldCount() == Defs.Count();
    for (int I = 0; I < Defs.Count(); ++I) {
        TField* SourceField = ByPosition ? Source.Fields()[I] : Source.FindField(Defs[I].Name);
        if (SourceField == nullptr) {
            Log += RecordPrefix(Options, RecordNo) + ", field '" + Defs[I].Name +
                   "' was not copied: its field type is not supported\r\n";
            if (!Options.IgnoreErrors) {
                throw EVDBException::CreateFmt(
                    VDBError::CopyFieldTypeUnsupported,
                    "Cannot copy table \"%s\": the type of field '%s' is not supported",
                    Options.TableName, Defs[I].Name);
            }
            Clean = false;
            continue;
        }
        TField* Target = DestinationFieldOf(*SourceField, Destination, Options);
        if (Target == nullptr) continue;
        try {
            CopyFieldValue(*SourceField, *Target);
        } catch (...) {
            const std::exception_ptr Error = std::current_exception();
            Log += RecordPrefix(Options, RecordNo) + ", field '" + SourceField->FieldName() +
                   "' was copied with Null value due to error: " + ExceptionText(Error) + "\r\n";
            LogIfRaises([Target] { Target->Clear(); });
            if (!Options.IgnoreErrors) std::rethrow_exception(Error);
            Clean = false;
        }
    }
    return Clean;
}

// Posts the destination's new record; a refused record is logged and
// dropped. False when it was dropped under IgnoreErrors.
bool PostRecord(TDataSet& Destination, std::string& Log, const TVDBCopyRecordsOptions& Options,
                int64_t RecordNo) {
    try {
        Destination.Post();
        return true;
    } catch (...) {
        const std::exception_ptr Error = std::current_exception();
        Log += RecordPrefix(Options, RecordNo) +
               " was not imported due to error: " + ExceptionText(Error) + "\r\n\r\n";
        LogIfRaises([&Destination] { Destination.Cancel(); });
        if (!Options.IgnoreErrors) std::rethrow_exception(Error);
        return false;
    }
}

void ReturnTo(TDataSet& Source, TBookmark& Mark) {
    if (!Mark.empty() && Source.Active() && Source.BookmarkValid(Mark)) Source.GotoBookmark(Mark);
    Source.FreeBookmark(Mark);
}

}  // namespace

std::string ExceptionText(const std::exception_ptr& Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& E) {
        return E.what();
    } catch (...) {
        return "Unknown error";
    }
}

int64_t CopyProgressStep(int64_t RecordCount, int MinPercent, int MaxPercent) {
    if (MinPercent == MaxPercent) return 1;
    const int64_t Step = RecordCount / (static_cast<int64_t>(MaxPercent) - MinPercent) + 1;
    // A reversed range would give no positive step: report every record.
    return Step > 0 ? Step : 1;
}

int CopyProgressPercent(int64_t Copied, int64_t RecordCount, int MinPercent, int MaxPercent) {
    // A dataset that cannot count its records is done when it ends.
    if (RecordCount <= 0) return MaxPercent;
    const double Share = static_cast<double>(Copied) *
                         (static_cast<double>(MaxPercent) - MinPercent) /
                         static_cast<double>(RecordCount);
    return MinPercent + static_cast<int>(std::nearbyint(Share));
}

bool CopyDataSetRecords(TDataSet& Source, TDataSet& Destination, std::string& Log, bool& Continue,
                        const TVDBCopyRecordsOptions& Options) {
    bool Result = true;
    Source.CheckBrowseMode();
    int64_t RecordNo = 1;
    const int64_t RecordCount = Source.RecordCount();
    const int64_t Step = CopyProgressStep(RecordCount, Options.MinPercent, Options.MaxPercent);
    try {
        Source.Refresh();
    } catch (...) {
        // A source that cannot re-read is copied as it stands.
    }
    TBookmark Mark = Source.GetBookmark();
    TScopeExit Return(
        [&Source, &Mark] { LogIfRaises([&Source, &Mark] { ReturnTo(Source, Mark); }); });
    Source.First();
    while (!Source.Eof()) {
        Destination.Insert();
        {
            // The error goes on; the half-filled record is not kept.
            TScopeFail Drop(
                [&Destination] { LogIfRaises([&Destination] { Destination.Cancel(); }); });
            if (!CopyRecordFields(Source, Destination, Log, Options, RecordNo)) Result = false;
        }
        if (!PostRecord(Destination, Log, Options, RecordNo)) Result = false;
        ++RecordNo;
        Source.Next();
        if ((RecordNo - 2) % Step == 0) {
            const int Percent = CopyProgressPercent(RecordNo - 1, RecordCount, Options.MinPercent,
                                                    Options.MaxPercent);
            if (Options.OnProgress) Options.OnProgress(Source, Percent, Continue);
            if (!Continue) {
                Log += "Terminated by User.\r\n";
                Result = false;
                break;
            }
        }
    }
    Return.Release();
    ReturnTo(Source, Mark);
    return Result;
}
