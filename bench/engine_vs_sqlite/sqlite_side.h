// The SQLite side of the engine benchmark.
#pragma once

#include <memory>

#include "bench/engine_vs_sqlite/bench_side.h"

std::unique_ptr<TBenchSide> CreateSqliteSide();
