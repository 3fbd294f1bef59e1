// TVDBExportToSqlOptions: what an export of a table as SQL text would
// write. The table component keeps one for its stored form; no operation
// of the engine reads it.
#pragma once

class TVDBExportToSqlOptions {
public:
    // The five choices of Source; the type admits no other source.
    void Assign(const TVDBExportToSqlOptions& Source) { *this = Source; }

    bool Structure = true;
    bool AddDropTable = true;
    bool BlobSettings = false;
    bool Data = false;
    bool FieldNamesInInserts = false;
};
