// Counts the heap a program holds, through a replaced global operator new and delete, so that a
// benchmark can report the peak heap of one run. Link heap_counter.cpp into the program.
#pragma once

#include <cstddef>

namespace tavro_bench {

/// Bytes allocated through operator new and not yet freed.
std::size_t heap_in_use();
/// The largest `heap_in_use()` since the last `reset_heap_peak()`.
std::size_t heap_peak();
void reset_heap_peak();

}  // namespace tavro_bench
