// The installed LASTAUTOINC service.
#include "db/expr/last_autoinc.h"

#include <atomic>

#include "db/foundation/errors/exception.h"

namespace {

// One slot for the whole process, null until a service is installed; the atomic covers only the
// pointer, not the lifetime of what it points to.
std::atomic<TVDBLastAutoincService*> InstalledService{nullptr};

}  // namespace

void InstallLastAutoincService(TVDBLastAutoincService* Service) {
    // Replaces whichever service was there before, without deleting it.
    InstalledService.store(Service);
}

std::unique_ptr<TVDBLastAutoincTable> OpenLastAutoincTable(const std::string& DatabaseName,
                                                           const std::string& TableName,
                                                           bool InMemory,
                                                           const std::string& FieldName) {
    // Read once, so the null test and the call below use the same pointer even if another thread
    // installs or uninstalls in between.
    TVDBLastAutoincService* Service = InstalledService.load();
    if (!Service) {
        throw EVDBException(VDBError::LastAutoincServiceMissing,
                            "LASTAUTOINC needs the table service, which is not installed");
    }
    return Service->OpenTable(DatabaseName, TableName, InMemory, FieldName);
}
