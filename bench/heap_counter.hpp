// Counts the heap a program holds, through a replaced global operator new and delete, so that a
// benchmark can report the peak heap of one run. Link heap_counter.cpp into the program.
// Counting is on only while `report_peak_heap` runs its function: the timed runs pay one
// test of a flag per allocation, nothing more.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace tavro_bench {

/// Counts from zero from now on.
void start_heap_count();
/// Stops counting; returns the most bytes held at once, beyond what was held at the start.
std::size_t stop_heap_count();
/// The bytes held now beyond what was held at the start, while counting.
std::size_t held_heap_count();

/// malloc, realloc and free that the counter sees, for C libraries that take allocation
/// functions of their own.
void* counted_allocate(std::size_t size);
void* counted_reallocate(void* p, std::size_t size);
void counted_free(void* p);

/// Runs `run` once, outside the timing, and reports the most heap it held at once beyond what
/// was in use before it, as the counter "peak_heap_KiB".
template <class Run>
void report_peak_heap(benchmark::State& state, Run run) {
  start_heap_count();
  run();
  state.counters["peak_heap_KiB"] = static_cast<double>(stop_heap_count()) / 1024.0;
}

}  // namespace tavro_bench
