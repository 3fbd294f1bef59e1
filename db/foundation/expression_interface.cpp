// The installed query-language services, and the clear failure without them.
#include "db/foundation/expression_interface.h"

#include <atomic>

#include "db/foundation/VDBExcept.h"

namespace {

// A bare pointer that is never deleted here, so the installed object must outlive its use. The
// atomic covers swapping the pointer, not calls on the object.
std::atomic<TVDBExpressionServices*> InstalledServices{nullptr};

TVDBExpressionServices& Services() {
    TVDBExpressionServices* Services = InstalledServices.load();
    if (!Services) {
        throw EVDBException(
            VDBError::ExpressionServicesMissing,
            "SQL expressions are not available: the query language is not installed");
    }
    return *Services;
}

}  // namespace

void InstallExpressionServices(TVDBExpressionServices* Services) {
    InstalledServices.store(Services);
}

// The answer is a snapshot: if nullptr is installed afterwards, the next call through Services()
// still throws.
bool ExpressionServicesInstalled() {
    return InstalledServices.load() != nullptr;
}

std::unique_ptr<TVDBExpression> CreateExpression() {
    return Services().CreateExpression();
}

bool IsDefaultValueExpression(const TVDBVariant& Value) {
    return Services().IsDefaultValueExpression(Value);
}
