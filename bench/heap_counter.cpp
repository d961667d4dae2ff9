// The replaced operators live in a unit of their own, so that the compiler never sees the
// malloc/free pair through inlining.
#include "heap_counter.hpp"

#include <malloc.h>  // malloc_usable_size: the size of a block being freed

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
// Benchmarks run on one thread. Signed: blocks allocated before the count began may be freed
// during it.
bool counting = false;
std::ptrdiff_t held = 0;
std::ptrdiff_t peak = 0;

void count_allocation(void* p) {
  if (!counting) return;
  held += static_cast<std::ptrdiff_t>(malloc_usable_size(p));
  peak = std::max(peak, held);
}
void count_free(void* p) {
  if (counting) held -= static_cast<std::ptrdiff_t>(malloc_usable_size(p));
}
}  // namespace

namespace tavro_bench {
void start_heap_count() {
  held = 0;
  peak = 0;
  counting = true;
}
std::size_t stop_heap_count() {
  counting = false;
  return static_cast<std::size_t>(peak);
}

std::size_t held_heap_count() { return static_cast<std::size_t>(std::max<std::ptrdiff_t>(held, 0)); }

void* counted_allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) count_allocation(p);
  return p;
}
void* counted_reallocate(void* p, std::size_t size) {
  if (p == nullptr) return counted_allocate(size);
  const std::size_t old_size = malloc_usable_size(p);
  void* q = std::realloc(p, size == 0 ? 1 : size);
  if (q == nullptr) return nullptr;  // p is still allocated
  if (counting) held -= static_cast<std::ptrdiff_t>(old_size);
  count_allocation(q);
  return q;
}
void counted_free(void* p) {
  if (p == nullptr) return;
  count_free(p);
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
