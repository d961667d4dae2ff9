// The output archive's table of tracked objects: its cost per object stays flat on address
// layouts that put many keys in one probe chain of a table keyed by the address's low bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <sstream>
#include <vector>

#include <tavro/archive/binary_woarchive.hpp>

#include "address_patterns.hpp"

namespace ar = tavro::archive;

namespace {

// The shortest of five saves of `count` objects, in seconds.
double fastest_save(const std::function<void(ar::binary_woarchive&, std::size_t)>& save,
                    std::size_t count) {
  double best = 1e9;
  for (int run = 0; run != 5; ++run) {
    std::wostringstream stream;
    ar::binary_woarchive out(stream);
    const auto start = std::chrono::steady_clock::now();
    save(out, count);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

// Sixteen times the objects may cost at most 100 times as long: a linear cost gives 16 (a
// little more as the table leaves the cache), one probe chain for all objects 256.
TEST(ObjectTable, SaveCostGrowsLinearlyOnHardAddressLayouts) {
  constexpr std::size_t small = 4096, large = 16 * small;
  const tavro_test::spaced_markers spaced(large);
  const std::vector<int> values(large);
  const std::vector<const int*> elements = tavro_test::pointers_to_each(values);

  struct layout {
    const char* name;
    std::function<void(ar::binary_woarchive&, std::size_t)> save;
  };
  const layout layouts[] = {
      {"objects 1 MiB apart",
       [&](ar::binary_woarchive& out, std::size_t count) {
         for (std::size_t i = 0; i != count; ++i) out << spaced.pointers()[i];
       }},
      {"consecutive ints",
       [&](ar::binary_woarchive& out, std::size_t count) {
         for (std::size_t i = 0; i != count; ++i) out << elements[i];
       }},
      {"recycled heap",
       [](ar::binary_woarchive& out, std::size_t count) {
         tavro_test::save_recycled_rounds(out, count);
       }},
  };
  for (const layout& l : layouts) {
    const double ratio = fastest_save(l.save, large) / fastest_save(l.save, small);
    EXPECT_LT(ratio, 100.0) << l.name;
  }
}
