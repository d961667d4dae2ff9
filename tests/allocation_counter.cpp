// Replaces the global operator new and delete of the test program that links it; kept in a
// unit of its own so that the compiler never sees the malloc/free pair through inlining.
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace tavro_test {
std::size_t& largest_allocation() {
  static std::size_t largest = 0;
  return largest;
}
}  // namespace tavro_test

void* operator new(std::size_t size) {
  if (size > tavro_test::largest_allocation()) tavro_test::largest_allocation() = size;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
