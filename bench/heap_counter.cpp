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

void count_allocation(void* p) {
  const std::size_t now = in_use += malloc_usable_size(p);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}
}  // namespace

namespace tavro_bench {
std::size_t heap_in_use() { return in_use.load(); }
std::size_t heap_peak() { return peak.load(); }
void reset_heap_peak() { peak = in_use.load(); }

void* counted_allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) count_allocation(p);
  return p;
}
void* counted_reallocate(void* p, std::size_t size) {
  const std::size_t old_size = p == nullptr ? 0 : malloc_usable_size(p);
  void* q = std::realloc(p, size == 0 ? 1 : size);
  if (q == nullptr) return nullptr;  // p is still allocated, and still counted
  in_use -= old_size;
  count_allocation(q);
  return q;
}
void counted_free(void* p) {
  if (p == nullptr) return;
  in_use -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace tavro_bench

// Every allocation of the program is counted, the standard library's and cereal's included.
void* operator new(std::size_t size) {
  void* p = tavro_bench::counted_allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { tavro_bench::counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
