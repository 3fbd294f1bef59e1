// The engine's change counter of the table a dataset shows.
//
// The counter moves with every insert, update, delete and emptying of the
// table. In a multi-user database it is read afresh from the table's header
// on disk, so it also moves when another program on the same database file
// changed the table. A window takes it when it shows its rows and re-reads
// them when it has moved, before it acts on a row.
#pragma once

#include <cstdint>

class TVDBDataSet;

// The counter now; 0 while the dataset is closed or shows no stored table
// (a query's result). The header is read under the table's read lock, tried
// Tries times as a read waits for it (a timer's look tries once, so a
// window never stalls on it); when the lock cannot be had the counter stays
// as last known: nothing is known to have changed.
inline constexpr int32_t kChangeCounterReadTries = 2250;
int32_t TableChangeCounter(TVDBDataSet& DataSet, int32_t Tries = kChangeCounterReadTries);
