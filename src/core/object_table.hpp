// The tracked objects of an output archive, by address and class id: an open-addressing table,
// since a graph of many shared objects asks for each object at every reference, and a node per
// object would cost an allocation each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace tavro {
namespace archive {
namespace detail {

/// Maps (address, class id) to an object id, with linear probing in a table of prime size.
class object_table {
public:
  static constexpr unsigned int absent = ~0u;

  /// The object id recorded for the key, or `absent`.
  unsigned int find(std::uintptr_t address, int class_id) const {
    if (slots_.empty()) return absent;
    for (std::size_t i = start(address, class_id);; i = next(i)) {
      const slot& s = slots_[i];
      if (s.id == empty) return absent;
      if (s.id != erased && s.address == address && s.class_id == class_id) return s.id;
    }
  }
  /// Records a key that is not in the table.
  void insert(std::uintptr_t address, int class_id, unsigned int id) {
    if ((used_ + 1) * 2 > slots_.size()) rebuild(live_ + 1);
    std::size_t i = start(address, class_id);
    while (slots_[i].id != empty && slots_[i].id != erased) i = next(i);
    if (slots_[i].id == empty) ++used_;  // an erased slot is taken over: the key is not here
    slots_[i] = {address, class_id, id};
    ++live_;
  }
  /// Forgets the key if it is recorded with `id`.
  void erase(std::uintptr_t address, int class_id, unsigned int id) {
    if (slots_.empty()) return;
    for (std::size_t i = start(address, class_id);; i = next(i)) {
      slot& s = slots_[i];
      if (s.id == empty) return;
      if (s.id == id && s.address == address && s.class_id == class_id) {
        s.id = erased;  // stays used: probes for later keys must pass it
        --live_;
        return;
      }
    }
  }

private:
  static constexpr unsigned int empty = absent;
  static constexpr unsigned int erased = absent - 1;  // object ids never reach it

  struct slot {
    std::uintptr_t address;
    int class_id;
    unsigned int id;
  };

  std::size_t next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  // The whole key modulo a prime: addresses a power of two apart (large allocations) or a few
  // bytes apart (the elements of an array) all reach different slots, and objects that lie
  // close together in memory get slots close together, which keeps a large table in cache.
  std::size_t start(std::uintptr_t address, int class_id) const {
    const std::uint64_t key = static_cast<std::uint64_t>(address) +
                              static_cast<std::uint64_t>(static_cast<unsigned int>(class_id)) *
                                  0x9e3779b97f4a7c15ULL;
    return static_cast<std::size_t>(key % slots_.size());
  }
  // Sized by the live keys alone: erased ones are dropped, so a table whose objects come and go
  // (temporaries saved round after round) keeps its size.
  void rebuild(std::size_t live) {
    // The largest prime below each power of two from 2^6.
    static constexpr std::uint64_t primes[] = {
        61, 127, 251, 509, 1021, 2039, 4093, 8191, 16381, 32749, 65521, 131071, 262139, 524287,
        1048573, 2097143, 4194301, 8388593, 16777213, 33554393, 67108859, 134217689, 268435399,
        536870909, 1073741789, 2147483647, 4294967291, 8589934583, 17179869143, 34359738337,
        68719476731, 137438953447, 274877906899, 549755813881, 1099511627689};
    const std::uint64_t* size = primes;
    while (size + 1 != std::end(primes) && *size < live * 4) ++size;
    std::vector<slot> old(static_cast<std::size_t>(*size), slot{0, 0, empty});
    old.swap(slots_);
    used_ = 0;
    live_ = 0;
    for (const slot& s : old)
      if (s.id != empty && s.id != erased) insert(s.address, s.class_id, s.id);
  }

  std::vector<slot> slots_;  // at most half used
  std::size_t used_ = 0;     // live and erased slots
  std::size_t live_ = 0;     // live slots
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
