// The settings of a table's export to SQL text: what the script holds.
// The table owns one; nothing in the engine reads it yet.
#pragma once

class TVDBExportToSqlOptions {
public:
    void Assign(const TVDBExportToSqlOptions& Source) { *this = Source; }

    bool Structure = true;
    bool AddDropTable = true;
    bool BlobSettings = false;
    bool Data = false;
    bool FieldNamesInInserts = false;
};
