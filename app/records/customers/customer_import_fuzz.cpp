// Fuzz target: random bytes as the customer CSV file, through the register's
// import up to what it stores: either the one error that stops the import
// (no row), or a row for every line, each of fifteen fields that hold no
// control character but a tab and no more than their line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/records/customers/csv_import.h"
#include "app/records/customers/customer_import.h"

namespace {

void Expect(bool Condition) {
    if (!Condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    tcsvimport Reader(';');
    Reader.LoadText(std::string(reinterpret_cast<const char*>(Data), Size));
    const TCustomerImportRows Import = CustomerImportRows(Reader, "kunden.csv");
    if (!Import.Error.empty()) {
        Expect(Import.Rows.empty());
        return 0;
    }
    Expect(Import.Rows.size() == static_cast<size_t>(Reader.LineCount()));
    for (size_t Line = 0; Line < Import.Rows.size(); ++Line) {
        size_t Bytes = 0;
        for (const std::string& Field : Import.Rows[Line]) {
            for (unsigned char C : Field) Expect(C >= 32 ? C != 127 : C == '\t');
            Bytes += Field.size();
        }
        Expect(Bytes <= Reader.Lines[Line].size());
    }
    return 0;
}
