// The read of the instrument's measurement memory; see measurement_read.h.
#include "app/instrument/measurements/measurement_read.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"
#include "app/instrument/link/link_messages.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"

namespace {

// Reads the instrument's memory in two stages: the whole exchange over the link first, then one
// write to the tables. ReadMeasurements opens the transfer and hands over to a reader object,
// whose exchange step collects the replies in the result and in a list of records. The link and
// its port are released before the store step opens the tables, so Store works from collected data
// alone. A failure in either stage returns false up the call chain, with an error text where the
// link has not reported the failure itself.
constexpr int32_t kFirstTransferSteps = 100;
constexpr size_t kPlantTextWidth = 40;
constexpr size_t kTitleWidth = 30;

// One entry per record requested. Stored stays false for a skipped record, whose empty entry still
// holds its place in the numbering.
struct TTakenRecord {
    bool Stored = false;
    TParsedMeasurement Measurement;
};

// Exchange must have returned true before Store is called, since Store deletes rows on the
// strength of what Exchange collected.
class TMeasurementReader {
public:
    explicit TMeasurementReader(const TMeasurementReadHooks& Hooks, TMeasurementReadResult& Result)
        : Hooks_(Hooks), Link_(*Hooks.Link), Result_(Result) {}

    // Takes every reply; false when the exchange failed.
    bool Exchange();
    // Writes what Exchange took; false (every table as it was) on an error.
    bool Store();

private:
    bool Send(const std::string& Command);
    bool Garbled();
    bool TakeFuels();
    bool TakeRecords(int32_t Measurements);
    std::optional<std::string> FetchExtension(int32_t Number);
    void Log(const std::string& Line) const {
        if (Hooks_.Log) Hooks_.Log(Line);
    }
    std::string Message(const TLangMessage& Message,
                        const std::vector<std::string>& Values = {}) const {
        return MessageText(Hooks_.Message, Message, Values);
    }

    const TMeasurementReadHooks& Hooks_;
    TDeviceLink& Link_;
    // Filled while the replies arrive, so after a failed exchange it can hold a partial list of
    // fuels or customer numbers; Completed tells the two cases apart.
    TMeasurementReadResult& Result_;
    // In the order of the requests: entry 0 answers R30200000. Store derives IDs and record
    // numbers from this order.
    std::vector<TTakenRecord> Records_;
};

// True only when the command went through and the link shows no error. A refused command sets the
// transfer error text; a link error leaves Error alone, because the link reports that itself.
bool TMeasurementReader::Send(const std::string& Command) {
    if (!Link_.SendCommand(Command)) return Garbled();
    return !Link_.LinkError();
}

// Returns false in every case, so a caller can set the error and leave in one statement.
bool TMeasurementReader::Garbled() {
    Result_.Error = Message(kTransferErrorMessage);
    return false;
}

bool TMeasurementReader::TakeFuels() {
    if (!Send("R402")) return false;
    const std::optional<int32_t> Fuels = FuelCountOfMeasurementRead(Link_.Reply());
    if (!Fuels) return Garbled();
    // Fuel names are requested from 1, unlike customers and records, which start at 0: a count of
    // 3 asks for R40101, R40102 and R40103. A count above kMaxMeasurementFuels is cut to that
    // limit.
    for (int32_t I = 1; I <= std::min(*Fuels, kMaxMeasurementFuels); ++I) {
        Link_.StepProgress(I);
        if (!Send("R401" + IntToZeroStr(I, 2))) return false;
        std::optional<std::string> Name = FuelNameReply(Link_.Reply());
        if (!Name) return Garbled();
        Result_.Fuels.push_back(std::move(*Name));
    }
    return true;
}

// An empty result means no command for this number, a failed send or a reply of the wrong shape;
// only the last sets the error text here.
std::optional<std::string> TMeasurementReader::FetchExtension(int32_t Number) {
    const std::optional<std::string> Command = ExtensionCommand(Number);
    if (!Command || !Send(*Command)) return std::nullopt;
    if (!IsRecordText(Link_.Reply(), kMaxRecordText)) {
        Garbled();
        return std::nullopt;
    }
    return Link_.Reply();
}

bool TMeasurementReader::TakeRecords(int32_t Measurements) {
    TRecordContext Context;
    Context.Definitions = Hooks_.Definitions;
    // The parser gets pointers to these lists, so the fuels and customer numbers must be read
    // before the first record.
    Context.Fuels = &Result_.Fuels;
    Context.CustomerNumbers = &Result_.CustomerNumbers;
    Context.YesText = Hooks_.YesText;
    Context.NoText = Hooks_.NoText;
    Context.FetchExtension = [this](int32_t Number) { return FetchExtension(Number); };
    for (int32_t I = 0; I < Measurements; ++I) {
        Link_.StepProgress(I);
        // A timed-out request has no record to parse: the read ends here.
        if (!Send("R302" + IntToZeroStr(I, 5))) return false;
        // Keeps this record's text, because the parse may call FetchExtension, which sends another
        // command over the same link, and the skip message below still needs the original.
        const std::string Reply = Link_.Reply();
        TRecordParse Parse = ParseRecord(Reply, Context);
        switch (Parse.Outcome) {
        case ERecordOutcome::Garbled: return Garbled();
        case ERecordOutcome::LinkFailed: return false;
        case ERecordOutcome::BadDate:
            // Requests count from 0 and the message from 1, so R30200004 is reported as number 5,
            // the same number Store would give it.
            Log(Message(kMeasurementSkippedMessage, {std::to_string(I + 1), Reply}));
            [[fallthrough]];
        case ERecordOutcome::NoDefinition:
            ++Result_.Skipped;
            // Without this empty entry the records after a skipped one would move up and get other
            // numbers.
            Records_.push_back({});
            break;
        case ERecordOutcome::Parsed:
            Records_.push_back({true, std::move(Parse.Measurement)});
            break;
        }
    }
    return true;
}

bool TMeasurementReader::Exchange() {
    Link_.ClearInput();
    if (!Send("R004")) return false;
    // Drops whatever is left of the first reply, so that the serial number is taken from the
    // second one.
    Link_.ClearInput();
    if (!Send("R004")) return false;
    std::optional<std::string> Serial = SerialNumberReply(Link_.Reply());
    if (!Serial) return Garbled();
    Result_.SerialNumber = std::move(*Serial);
    // Of the R002 exchange only its success counts; its reply is not looked at here. The last
    // command, R301, must be the latest one sent when the counts are taken from the reply.
    if (!Send("R002") || !TakeFuels() || !Send("R301")) return false;
    const std::optional<TMemoryCounts> Counts = MemoryCountsReply(Link_.Reply());
    if (!Counts) return Garbled();

    // The real number of steps is known only now, so the transfer is restarted with it: 20
    // measurements and 5 customers give 25 steps.
    Link_.EndTransfer();
    if (!Link_.BeginTransfer(Hooks_.TransferName, Counts->Measurements + Counts->Customers))
        return Garbled();
    if (Link_.LinkError()) return false;
    // As many as the instrument reports (up to 99,999): the list grows with
    // each number read, never past what arrived.
    for (int32_t I = 0; I < Counts->Customers; ++I) {
        Link_.StepProgress(I);
        if (!Send("R303" + IntToZeroStr(I, 5))) return false;
        std::optional<std::string> Number = CustomerNumberReply(Link_.Reply());
        if (!Number) return Garbled();
        Result_.CustomerNumbers.push_back(std::move(*Number));
    }
    return TakeRecords(Counts->Measurements);
}

std::unique_ptr<TVDBTable> MakeTable(const TMeasurementReadHooks& Hooks, const char* Name,
                                     const char* IndexFields) {
    auto Table = std::make_unique<TVDBTable>();
    Table->SetDatabaseName(Hooks.DatabaseName);
    Table->SetSessionName(Hooks.SessionName);
    Table->SetTableName(Name);
    if (IndexFields != nullptr) Table->SetIndexFieldNames(IndexFields);
    Table->Open();
    return Table;
}

void SetText(TVDBTable& Table, const char* Field, std::string_view Text, size_t Width) {
    Table.FieldByName(Field)->SetAsString(CutText(Text, Width));
}

// The counter Name of table Id: its value after Step (a missing row starts
// at 0). Leaves the row current.
int32_t CountUp(TVDBTable& Id, const char* Name, int32_t Step) {
    // The lookup relies on the table being opened with Name as its index. Wert is held as text:
    // "41" with a step of 1 is written back as "42", and a step of 0 just reads the value.
    if (Id.FindKey({TVariant(Name)})) {
        const int32_t Value = TextToInt(Id.FieldByName("Wert")->AsString()) + Step;
        Id.Edit();
        Id.FieldByName("Wert")->SetAsString(IntToStrWidth(Value, 0));
        Id.Post();
        return Value;
    }
    Id.Append();
    Id.FieldByName("Name")->SetAsString(Name);
    Id.FieldByName("Wert")->SetAsString(IntToStrWidth(Step, 0));
    Id.Post();
    return Step;
}

// Sets the counter to a given value, where CountUp adds to it.
void WriteCounter(TVDBTable& Id, const char* Name, int32_t Value) {
    if (!Id.FindKey({TVariant(Name)})) Id.Append();
    else Id.Edit();
    Id.FieldByName("Name")->SetAsString(Name);
    Id.FieldByName("Wert")->SetAsString(IntToStrWidth(Value, 0));
    Id.Post();
}

bool TMeasurementReader::Store() {
    // Declared outside the try block so that the handler can still cancel an edit left open in one
    // of them.
    std::unique_ptr<TVDBTable> Id, Messung, Messwert, Anlagen, Hcheck;
    TVDBDatabase* Database = nullptr;
    bool OwnTransaction = false;
    try {
        Id = MakeTable(Hooks_, "Id", "Name");
        Messung = MakeTable(Hooks_, "messung", nullptr);
        Messwert = MakeTable(Hooks_, "messwert", nullptr);
        Anlagen = MakeTable(Hooks_, "Anlagen", "KndNr");
        Hcheck = MakeTable(Hooks_, "Hcheck", "id");
        Database = Messung->GetDatabase();
        // A transaction already running is joined; commit and rollback are then left to whoever
        // started it.
        OwnTransaction = Database != nullptr && !Database->GetInTransaction();
        if (OwnTransaction) Database->StartTransaction();

        Result_.TransferNumber = CountUp(*Id, "TID", 1);

        // The rows the window's view holds go, with their values and heating
        // checks: every current measurement, or only the filtered
        // customer's, whose rows the user was asked about. Other customers'
        // rows stay as the user left them.
        const bool Filtered = !Hooks_.CustomerFilter.empty();
        if (Filtered) {
            // The index has to be chosen before the range, whose single value applies to its first
            // field, KndNr.
            Messung->SetIndexFieldNames(kMeasurementCustomerIndex);
            Messung->SetRange({TVariant(Hooks_.CustomerFilter)}, {TVariant(Hooks_.CustomerFilter)});
        }
        std::set<int32_t> Deleted;
        Messung->First();
        // No call to Next is needed: after a Delete the following row is current.
        while (!Messung->Eof()) {
            const int32_t MeasurementId = Messung->FieldByName("ID")->AsInteger();
            // The ID is remembered for the pass over messwert below. The Hcheck lookup repeats
            // until no row with this ID is left, as there may be several.
            Deleted.insert(MeasurementId);
            while (Hcheck->FindKey({TVariant(MeasurementId)})) Hcheck->Delete();
            Messung->Delete();
        }
        // The new rows can belong to other customers, so the range is lifted before they are
        // appended.
        if (Filtered) Messung->CancelRange();
        Messwert->First();
        while (!Messwert->Eof()) {
            if (Deleted.count(Messwert->FieldByName("MasterID")->AsInteger()) != 0)
                Messwert->Delete();
            else
                Messwert->Next();
        }

        // A step of 0 fetches the last ID used without raising it.
        int32_t MeasurementId = CountUp(*Id, "MID", 0);
        int32_t RecordNumber = 0;
        for (const TTakenRecord& Record : Records_) {
            // Both numbers advance before the skip test. With MID at 50, transfer 7 and the second
            // of three records skipped, the rows get IDs 51 and 53 and the Messnr 00007/0001 and
            // 00007/0003, and MID ends at 53.
            ++MeasurementId;
            ++RecordNumber;
            if (!Record.Stored) continue;
            const TParsedMeasurement& M = Record.Measurement;
            Messung->Append();
            Messung->FieldByName("ID")->SetAsInteger(MeasurementId);
            SetText(*Messung, "Messnr",
                    IntToZeroStr(Result_.TransferNumber, 5) + "/" + IntToZeroStr(RecordNumber, 4),
                    20);
            SetText(*Messung, "KndNr", M.CustomerNumber, 20);
            // A blank or unknown customer number leaves the name and address fields unset; the
            // measurement is stored all the same.
            if (IsNotBlank(M.CustomerNumber) && Anlagen->FindKey({TVariant(M.CustomerNumber)})) {
                SetText(*Messung, "Name", Anlagen->FieldByName("AName")->AsString(), kPlantTextWidth);
                SetText(*Messung, "Strasse", Anlagen->FieldByName("AStrasse")->AsString(),
                        kPlantTextWidth);
                SetText(*Messung, "PlzOrt",
                        Anlagen->FieldByName("APLZ")->AsString() + " " +
                            Anlagen->FieldByName("AOrt")->AsString(),
                        kPlantTextWidth);
            }
            Messung->FieldByName("Typ")->SetAsInteger(M.Type);
            SetText(*Messung, "Bezeichnung", M.Title, kTitleWidth);
            Messung->FieldByName("Zeit")->SetAsDateTime(M.Time);
            SetText(*Messung, "SerNr", Result_.SerialNumber, kSerialNumberWidth);
            Messung->Post();
            for (const TMeasuredValue& V : M.Values) {
                Messwert->Append();
                Messwert->FieldByName("MasterID")->SetAsInteger(MeasurementId);
                Messwert->FieldByName("Nr")->SetAsInteger(V.Nr);
                SetText(*Messwert, "Bezeichnung", V.Name, kValueNameWidth);
                SetText(*Messwert, "Wert", V.Value, kValueTextWidth);
                SetText(*Messwert, "Einheit", V.Unit, kValueUnitWidth);
                Messwert->FieldByName("Dez")->SetAsInteger(V.Decimals);
                Messwert->Post();
            }
            ++Result_.Stored;
        }
        WriteCounter(*Id, "MID", MeasurementId);
        if (OwnTransaction) Database->Commit();
        return true;
    } catch (const std::exception& E) {
        try {
            // An open insert or edit is cancelled before the rollback. Tables never created,
            // because an earlier one failed to open, are null here.
            for (TVDBTable* Table : {Id.get(), Messung.get(), Messwert.get(), Anlagen.get(),
                                     Hcheck.get()})
                if (Table != nullptr && Table->Active() &&
                    (Table->State() == dsInsert || Table->State() == dsEdit))
                    Table->Cancel();
            if (OwnTransaction && Database->GetInTransaction()) Database->Rollback();
        } catch (const std::exception&) {
            // The error below is the one the user needs; a rollback that
            // fails leaves the file to the engine's own repair.
        }
        Result_.Error = E.what();
        // Rows counted before the error do not remain, so the count goes back to zero.
        Result_.Stored = 0;
        return false;
    }
}

}  // namespace

TMeasurementReadResult ReadMeasurements(const TMeasurementReadHooks& Hooks) {
    TMeasurementReadResult Result;
    if (Hooks.Link == nullptr || Hooks.Link->Busy()) return Result;
    if (!Hooks.Link->BeginTransfer(Hooks.TransferName, kFirstTransferSteps)) return Result;
    Result.Started = true;
    if (Hooks.SetBusy) Hooks.SetBusy(true);
    TMeasurementReader Reader(Hooks, Result);
    // The transfer can begin and still show a link error, in which case no command is sent.
    const bool Taken = !Hooks.Link->LinkError() && Reader.Exchange();
    // Reached after success and failure alike. The window stays busy until the tables are written
    // as well.
    Hooks.Link->EndTransfer();
    Hooks.Link->ClosePort();
    Result.Completed = Taken && Reader.Store();
    if (Hooks.SetBusy) Hooks.SetBusy(false);
    return Result;
}
