// Counts of the allocations a benchmark program makes: every operator new (replaced in this
// program) and every allocation of SQLite (through memory methods installed before it starts).
#pragma once

#include <cstdint>

namespace vl::bench {

uint64_t NewCalls();
uint64_t SqliteMallocs();
// Call first in main, before anything uses SQLite.
void CountSqliteMallocs();

}  // namespace vl::bench
