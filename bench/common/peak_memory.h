// The peak resident memory of a piece of work, measured in a child process
// of its own so that nothing the caller touched before or after counts, and
// two pieces of work measured one after the other do not share a peak.
#pragma once

#include <functional>

namespace paired {

// Runs Work in a forked child and answers the child's peak resident set in
// MiB (wait4's ru_maxrss). The child starts with the caller's resident
// pages, so the caller should hold little when it asks. Answers -1 when
// the child could not be made or Work did not end normally.
double PeakResidentMiB(const std::function<void()>& Work);

}  // namespace paired
