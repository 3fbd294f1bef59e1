// A subquery's kept values, charged to the result budget while they are
// held.
#include <cstdint>
#include <functional>

#include "db/expr/subquery_interface.h"
#include "db/storage/databases/result_budget.h"

namespace {

// What keeping Value takes: its slot in the column and in the ordered copy
// an IN makes of it, the value itself and its data where that does not sit
// inside the value.
int64_t KeptBytes(const TVDBVariant& Value) {
    const auto* Data = static_cast<const unsigned char*>(Value.GetDataPointer());
    const auto* Self = reinterpret_cast<const unsigned char*>(&Value);
    const std::less<const unsigned char*> Before;
    const bool Inside = Data != nullptr && !Before(Data, Self) && Before(Data, Self + sizeof Value);
    const int64_t Slots = 2 * static_cast<int64_t>(sizeof(void*));
    const int64_t Own = static_cast<int64_t>(sizeof(TVDBVariant));
    return Slots + Own + (Data == nullptr || Inside ? 0 : int64_t{Value.GetDataSize()});
}

}  // namespace

TVDBSubqueryResult::~TVDBSubqueryResult() {
    TVDBResultBudget::Release(Charged);
}

void TVDBSubqueryResult::KeepInFirstColumn(std::unique_ptr<TVDBVariant> Value) {
    const int64_t Bytes = KeptBytes(*Value);
    TVDBResultBudget::Charge(Bytes);
    Charged += Bytes;
    try {
        FirstColumn.push_back(std::move(Value));
    } catch (...) {
        TVDBResultBudget::Release(Bytes);
        Charged -= Bytes;
        throw;
    }
}
