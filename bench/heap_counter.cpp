// The replaced operators live in a unit of their own, so that the compiler never sees the
// malloc/free pair through inlining.
#include "heap_counter.hpp"

#include <malloc.h>  // malloc_usable_size: the size of a block being freed

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};
}  // namespace

namespace tavro_bench {
std::size_t heap_in_use() { return in_use.load(); }
std::size_t heap_peak() { return peak.load(); }
void reset_heap_peak() { peak = in_use.load(); }
}  // namespace tavro_bench

// Every allocation of the program is counted, the standard library's and cereal's included.
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = in_use += malloc_usable_size(p);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  in_use -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
