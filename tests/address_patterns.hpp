// Layouts of objects in memory that defeat a table of tracked objects keyed by a few bits of
// the address: objects exactly 1 MiB apart (as large allocations are placed), pointers to
// consecutive 4-byte elements, and a heap whose addresses come back round after round. Shared
// by the test of the output archive's cost per object and its benchmark.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/vector.hpp>

namespace tavro_test {

/// A tracked class that holds nothing: saving one never reads its memory.
struct marker {
  template <class Archive>
  void serialize(Archive&, const unsigned int) {}
};

/// A tracked class of one `int`, saved by value in vectors.
struct tracked_cell {
  int value = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & value;
  }
};

}  // namespace tavro_test

TAVRO_CLASS_TRACKING(tavro_test::marker, track_always)
TAVRO_CLASS_TRACKING(tavro_test::tracked_cell, track_always)

namespace tavro_test {

/// `count` markers exactly 1 MiB apart, in address space reserved for them and never touched.
class spaced_markers {
public:
  static constexpr std::size_t spacing = std::size_t{1} << 20;

  explicit spaced_markers(std::size_t count) : size_(count * spacing) {
    base_ = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base_ == MAP_FAILED) throw std::bad_alloc();
    for (std::size_t i = 0; i != count; ++i)
      pointers_.push_back(reinterpret_cast<const marker*>(static_cast<char*>(base_) + i * spacing));
  }
  ~spaced_markers() { munmap(base_, size_); }
  spaced_markers(const spaced_markers&) = delete;
  spaced_markers& operator=(const spaced_markers&) = delete;

  const std::vector<const marker*>& pointers() const { return pointers_; }

private:
  std::size_t size_;
  void* base_;
  std::vector<const marker*> pointers_;
};

/// Pointers to each element of `values`, in order.
inline std::vector<const int*> pointers_to_each(const std::vector<int>& values) {
  std::vector<const int*> pointers;
  pointers.reserve(values.size());
  for (const int& v : values) pointers.push_back(&v);
  return pointers;
}

/// Saves `count` tracked cells in rounds of `round` cells, each a temporary vector that dies
/// after its save: the next round's vector takes the same memory.
template <class Archive>
void save_recycled_rounds(Archive& ar, std::size_t count, std::size_t round = 1000) {
  for (std::size_t saved = 0; saved < count; saved += round)
    ar << std::vector<tracked_cell>(round);
}

}  // namespace tavro_test
