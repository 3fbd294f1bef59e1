/*
 * Keeps one process-wide pointer to the installed services and forwards each request for a
 * processor to them. The pointer is atomic and a request loads it once, so the services it tests
 * are the ones it uses, even if another thread installs others meanwhile.
 */
#include "db/components/datasets/sql_processor_interface.h"

#include <atomic>

#include "db/foundation/errors/exception.h"

namespace {
std::atomic<TVDBSQLProcessorServices*> InstalledServices{nullptr};
}  // namespace

void InstallSQLProcessorServices(TVDBSQLProcessorServices* Services) {
    InstalledServices.store(Services);
}

bool SQLProcessorServicesInstalled() { return InstalledServices.load() != nullptr; }

std::unique_ptr<TVDBSQLStatementProcessor> CreateSQLProcessor(TVDBDataSet* DataSet) {
    TVDBSQLProcessorServices* Services = InstalledServices.load();
    if (Services == nullptr) {
        throw EVDBException(VDBError::SQLProcessorMissing,
                            "The SQL statement processor is not available");
    }
    return Services->CreateProcessor(DataSet);
}
