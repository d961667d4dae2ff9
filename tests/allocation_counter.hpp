// Records the largest single allocation made through operator new, so that tests can show that
// memory follows the data present in a stream rather than a length stored in it. Link
// allocation_counter.cpp into the test to use it.
#pragma once

#include <cstddef>

namespace tavro_test {
/// The largest allocation since it was last set to 0.
std::size_t& largest_allocation();
}  // namespace tavro_test
