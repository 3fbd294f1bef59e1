// LASTAUTOINC(table, field): the last auto-increment value a table handed
// out. Reading it means opening a table component, which lives above this
// library; the dataset components install the service at start-up. Until
// then an expression naming LASTAUTOINC fails with 30609 instead of
// answering with a made-up number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace VDBError {
// Raised by the service when the opened table has no such field.
inline constexpr int32_t LastAutoincFieldNotFound = 30337;
// Our own code: LASTAUTOINC used before the table service was installed.
inline constexpr int32_t LastAutoincServiceMissing = 30609;
}  // namespace VDBError

// One opened table, read-only; closed when destroyed.
class TVDBLastAutoincTable {
public:
    virtual ~TVDBLastAutoincTable() = default;
    // The advanced data type of the field whose counter is read.
    virtual uint8_t GetFieldType() const = 0;
    virtual int64_t GetLastAutoincValue() = 0;
};

class TVDBLastAutoincService {
public:
    virtual ~TVDBLastAutoincService() = default;
    // Opens TableName of DatabaseName (of the memory database when InMemory)
    // for FieldName; raises 30337 "Field '%s' not found" when the table has
    // no such field. Open errors of the table pass through.
    virtual std::unique_ptr<TVDBLastAutoincTable> OpenTable(const std::string& DatabaseName,
                                                            const std::string& TableName,
                                                            bool InMemory,
                                                            const std::string& FieldName) = 0;
};

// Service stays owned by the caller and must outlive every use; nil
// uninstalls.
void InstallLastAutoincService(TVDBLastAutoincService* Service);
// Through the installed service; 30609 when none is.
std::unique_ptr<TVDBLastAutoincTable> OpenLastAutoincTable(const std::string& DatabaseName,
                                                           const std::string& TableName,
                                                           bool InMemory,
                                                           const std::string& FieldName);
