// The budget of bytes held by the TEMP tables of the process.
#include "db/storage/databases/result_budget.h"

#include <atomic>

#include "db/foundation/errors/exception.h"

namespace {
// Keeps process-wide counts that Charge raises and Release lowers, with Peak following the highest
// value of Held. Relaxed order is enough, as no other data is published through them.
std::atomic<int64_t> Limit{TVDBResultBudget::DefaultLimit};
std::atomic<int64_t> Held{0};
std::atomic<int64_t> Peak{0};
}  // namespace

void TVDBResultBudget::SetLimit(int64_t NewLimit) {
    Limit.store(NewLimit, std::memory_order_relaxed);
}

int64_t TVDBResultBudget::GetLimit() {
    return Limit.load(std::memory_order_relaxed);
}

int64_t TVDBResultBudget::GetHeld() {
    return Held.load(std::memory_order_relaxed);
}

int64_t TVDBResultBudget::GetPeak() {
    return Peak.load(std::memory_order_relaxed);
}

void TVDBResultBudget::ResetPeak() {
    Peak.store(GetHeld(), std::memory_order_relaxed);
}

namespace {

[[noreturn]] void RaiseExceeded(int64_t Most) {
    throw EVDBException::CreateFmt(
        VDBError::ResultLimitExceeded,
        "The statement's result rows exceed the limit of %d MB held at once",
        static_cast<int>(Most / (1024 * 1024)));
}

}  // namespace

// Takes a double so that an estimate beyond the int64_t range can still be compared.
void TVDBResultBudget::CheckRoom(double Bytes) {
    const int64_t Most = GetLimit();
    if (Most > 0 && static_cast<double>(GetHeld()) + Bytes > static_cast<double>(Most)) {
        RaiseExceeded(Most);
    }
}

void TVDBResultBudget::Charge(int64_t Bytes) {
    const int64_t Most = GetLimit();
    // Adds first and checks after, so two threads cannot both pass on the same old count. With
    // limit 100 and 90 held, a charge of 20 gives 110, is taken back and throws.
    const int64_t Now = Held.fetch_add(Bytes, std::memory_order_relaxed) + Bytes;
    if (Most > 0 && Now > Most) {
        Held.fetch_sub(Bytes, std::memory_order_relaxed);
        RaiseExceeded(Most);
    }
    int64_t Before = Peak.load(std::memory_order_relaxed);
    // A failed exchange reloads Before, so the loop ends once Peak is at least Now.
    while (Now > Before && !Peak.compare_exchange_weak(Before, Now, std::memory_order_relaxed)) {
    }
}

void TVDBResultBudget::Release(int64_t Bytes) noexcept {
    Held.fetch_sub(Bytes, std::memory_order_relaxed);
}
