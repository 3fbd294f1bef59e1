// The table component's maintenance of the stored table: placeholders that
// refuse until the operations are built.
#include <stdexcept>

#include "db/components/vdb_table.h"

namespace {

// Because this is marked [[noreturn]], the bool methods below can end on the call without a return
// statement; a version that could come back would leave them running off their end, which is
// undefined behaviour.
[[noreturn]] void NotBuiltYet(const char* Operation) {
    // The first operand is made a std::string because two C strings cannot be joined with +.
    // RenameTable, for one, ends in the text "RenameTable: not built yet".
    throw std::logic_error(std::string(Operation) + ": not built yet");
}

}  // namespace

void TVDBTable::CreateTable() {
    NotBuiltYet("CreateTable");
}

void TVDBTable::DeleteTable() {
    NotBuiltYet("DeleteTable");
}

void TVDBTable::EmptyTable() {
    NotBuiltYet("EmptyTable");
}

void TVDBTable::RenameTable(const std::string&) {
    NotBuiltYet("RenameTable");
}

void TVDBTable::RenameField(const std::string&, const std::string&) {
    NotBuiltYet("RenameField");
}

void TVDBTable::AddIndex(const std::string&, const std::string&, const std::string&,
                         const std::string&, TIndexOptions) {
    NotBuiltYet("AddIndex");
}

void TVDBTable::DeleteIndex(const std::string&) {
    NotBuiltYet("DeleteIndex");
}

void TVDBTable::RepairTable() {
    NotBuiltYet("RepairTable");
}

// The refusal reaches the caller as an exception, not as a false result, and the std::string
// reference is left as it was passed in.
bool TVDBTable::ImportTable(TDataSet&, std::string&, const TIndexDefs*) {
    NotBuiltYet("ImportTable");
}

bool TVDBTable::CopyTable(const std::string&, std::string&, bool&, const std::string&,
                          const std::string&, bool, bool, bool, int, int) {
    NotBuiltYet("CopyTable");
}

// A caller that only tests the bool would miss this outcome: std::logic_error has to be caught.
bool TVDBTable::RestructureTable(std::string&) {
    NotBuiltYet("RestructureTable");
}

bool TVDBTable::CopyDataSetRecords(TComponent*, TDataSet&, TDataSet&, std::string&, bool&, bool,
                                   bool, const TVDBProgressEvent&, int, int) {
    NotBuiltYet("CopyDataSetRecords");
}

// The Do methods throw like the operations themselves, so calling one ends the caller's work at
// that point.
void TVDBTable::DoBeforeCopy() {
    NotBuiltYet("DoBeforeCopy");
}

void TVDBTable::DoCopyProgress(TComponent&, int, bool&) {
    NotBuiltYet("DoCopyProgress");
}

void TVDBTable::DoAfterCopy() {
    NotBuiltYet("DoAfterCopy");
}

void TVDBTable::DoBeforeImport() {
    NotBuiltYet("DoBeforeImport");
}

void TVDBTable::DoImportProgress(TComponent&, int, bool&) {
    NotBuiltYet("DoImportProgress");
}

void TVDBTable::DoAfterImport() {
    NotBuiltYet("DoAfterImport");
}

void TVDBTable::DoBeforeRestructure() {
    NotBuiltYet("DoBeforeRestructure");
}

void TVDBTable::DoRestructureProgress(TComponent&, int, bool&) {
    NotBuiltYet("DoRestructureProgress");
}

void TVDBTable::DoAfterRestructure() {
    NotBuiltYet("DoAfterRestructure");
}
