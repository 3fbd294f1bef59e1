// The sample database's content, the same on every run.
#include "tests/vdbbed/sample_database.h"

#include <stdexcept>

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "tests/vdbbed/bed_database.h"
#include "tests/vdbbed/measurement_table.h"

namespace {

// The numbers follow the order of the fields in DefineAttachmentTable.
enum TAttachmentField : int32_t { afID, afTakenAt, afTitle, afPicture };

// Pictures of a measurement: a primary key and the newest first.
void DefineAttachmentTable(TVDBCursor& Cursor) {
    AddBedField(Cursor, "ID", adtAutoInc);
    AddBedField(Cursor, "TakenAt", adtInteger);
    AddBedField(Cursor, "Title", adtString, 30);
    AddBedField(Cursor, "Picture", adtBlob);
    AddBedIndex(Cursor, "ByID", true, {{"ID"}});
    AddBedIndex(Cursor, "NewestFirst", false, {{"TakenAt", true}});
}

std::string Picture(int32_t Seed, int32_t Size) {
    std::string Data(static_cast<size_t>(Size), '\0');
    for (int32_t I = 0; I < Size; ++I)
        Data[static_cast<size_t>(I)] = static_cast<char>(I * 7 + Seed);
    return Data;
}

// Turns a refused change into an exception, which leaves WriteSampleDatabase before the running
// transaction is committed.
void Require(bool Done, const char* What) {
    if (!Done) throw std::runtime_error(std::string("sample database: ") + What);
}

}  // namespace

TSampleCounts WriteSampleDatabase(const std::string& Path) {
    TSampleCounts Counts;
    auto Database = CreateDiskBedDatabase(Path);
    auto Measurements = Database->CreateTable("Measurement", DefineMeasurementTable);
    auto Attachments = Database->CreateTable("Attachment", DefineAttachmentTable);

    Database->StartTransaction();
    // The row's ID is 0, so PutMeasurementRow leaves the field to the autoincrement. Starting at
    // seed 1 in an empty table makes ID and seed agree, and the sample test relies on that when it
    // rebuilds a row from its ID.
    for (int64_t Seed = 1; Seed <= 200; ++Seed) {
        const TMeasurementRow Row = MeasurementRow(Seed);
        Measurements->BeginInsert();
        PutMeasurementRow(Measurements->Cursor(), Row, Measurements->Cursor().RecordBuffer);
        Measurements->WriteBlob(mfMemo, Row.Memo);
        Require(Measurements->Post(), "measurement refused");
    }
    Database->Commit(true);
    Counts.Measurements = 200;

    Database->StartTransaction();
    for (int32_t I = 0; I < 24; ++I) {
        TTestCursor& C = Attachments->Cursor();
        Attachments->BeginInsert();
        TVDBVariant TakenAt, Title;
        // 37 and 24 share no factor, so each value from 1000 to 1023 occurs once but out of order:
        // 1000, 1013, 1002, 1015. The index order therefore differs from the order of insertion.
        TakenAt.SetAsInteger(1000 + (I * 37) % 24);
        C.SetFieldValue(TakenAt, afTakenAt, nullptr, true);
        Title.SetAsString("Flue gas path " + std::to_string(I));
        C.SetFieldValue(Title, afTitle, nullptr, true);
        // Every third one large, spread over pages; the others share pages.
        const int32_t Size = I % 3 == 0 ? 20000 + I * 1500 : 100 + I * 150;
        Attachments->WriteBlob(afPicture, Picture(I, Size));
        Require(Attachments->Post(), "attachment refused");
    }
    Database->Commit(true);
    Counts.Attachments = 24;

    // Some records go: every seventh measurement and four attachments.
    Database->StartTransaction();
    Measurements->UseIndex("");
    Measurements->First();
    int64_t Number = 0;
    while (Measurements->Next()) {
        // Number counts the records this walk visits. The sample test expects 175 measurements to
        // remain, which is 25 deletes, so a change to the walk or the step must be matched there.
        if (++Number % 7 != 0) continue;
        Require(Measurements->Delete(), "measurement delete refused");
        --Counts.Measurements;
    }
    Attachments->UseIndex("NewestFirst");
    Attachments->First();
    for (int I = 0; I < 4 && Attachments->Next(); ++I) {
        Require(Attachments->Delete(), "attachment delete refused");
        --Counts.Attachments;
    }
    Database->Commit(true);

    // An edit: a longer memo on every tenth measurement left.
    Database->StartTransaction();
    Measurements->UseIndex("ByID");
    Measurements->First();
    // The counter is shared with the delete pass and must start again. With 175 records left, 17
    // get the long memo.
    Number = 0;
    while (Measurements->Next()) {
        if (++Number % 10 != 0) continue;
        Measurements->BeginEdit();
        // The sample test recognises an edited record by exactly this text. The edit leaves the ID
        // alone, so the walk along "ByID" is not disturbed.
        Measurements->WriteBlob(mfMemo, std::string(6000, 'm'));
        Require(Measurements->PostEdit(), "measurement update refused");
    }
    Database->Commit(true);
    return Counts;
}
