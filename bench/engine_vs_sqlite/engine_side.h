// Our side of the engine benchmark: the measurement table in a database
// file, driven through a cursor as the dataset components drive it.
#pragma once

#include <memory>

#include "bench/engine_vs_sqlite/bench_side.h"
#include "tests/vdbbed/bed_database.h"

// Mode: how the database files it makes are opened.
std::unique_ptr<TBenchSide> CreateEngineSide(TBedOpenMode Mode = TBedOpenMode::SingleUser);
