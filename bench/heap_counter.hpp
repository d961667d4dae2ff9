// Counts the heap a program holds, through a replaced global operator new and delete, so that a
// benchmark can report the peak heap of one run. Link heap_counter.cpp into the program.
#pragma once

#include <cstddef>

namespace tavro_bench {

/// Bytes allocated through operator new or `counted_allocate` and not yet freed.
std::size_t heap_in_use();
/// The largest `heap_in_use()` since the last `reset_heap_peak()`.
std::size_t heap_peak();
void reset_heap_peak();

/// malloc, realloc and free that the counter sees, for C libraries that take allocation
/// functions of their own.
void* counted_allocate(std::size_t size);
void* counted_reallocate(void* p, std::size_t size);
void counted_free(void* p);

}  // namespace tavro_bench
