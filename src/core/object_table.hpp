// The tracked objects of an output archive, by address and class id: an open-addressing table,
// since a graph of many shared objects asks for each object at every reference, and a node per
// object would cost an allocation each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavro {
namespace archive {
namespace detail {

/// Maps (address, class id) to an object id, with linear probing.
class object_table {
public:
  static constexpr unsigned int absent = ~0u;

  /// The object id recorded for the key, or `absent`.
  unsigned int find(std::uintptr_t address, int class_id) const {
    if (slots_.empty()) return absent;
    for (std::size_t i = start(address, class_id);; i = (i + 1) & mask()) {
      const slot& s = slots_[i];
      if (s.id == empty) return absent;
      if (s.id != erased && s.address == address && s.class_id == class_id) return s.id;
    }
  }
  /// Records a key that is not in the table.
  void insert(std::uintptr_t address, int class_id, unsigned int id) {
    if ((used_ + 1) * 2 > slots_.size()) rebuild(slots_.empty() ? 64 : slots_.size() * 2);
    std::size_t i = start(address, class_id);
    while (slots_[i].id != empty) i = (i + 1) & mask();
    slots_[i] = {address, class_id, id};
    ++used_;
  }
  /// Forgets the key if it is recorded with `id`.
  void erase(std::uintptr_t address, int class_id, unsigned int id) {
    if (slots_.empty()) return;
    for (std::size_t i = start(address, class_id);; i = (i + 1) & mask()) {
      slot& s = slots_[i];
      if (s.id == empty) return;
      if (s.id == id && s.address == address && s.class_id == class_id) {
        s.id = erased;  // stays used: probes for later keys must pass it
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

  std::size_t mask() const { return slots_.size() - 1; }
  // Objects saved one after the other lie close in memory: their slots stay close too, and the
  // parts of one object (one address, several classes) lie side by side.
  std::size_t start(std::uintptr_t address, int class_id) const {
    return ((address >> 3) + static_cast<std::size_t>(class_id)) & mask();
  }
  void rebuild(std::size_t size) {
    std::vector<slot> old(size, slot{0, 0, empty});
    old.swap(slots_);
    used_ = 0;
    for (const slot& s : old)
      if (s.id != empty && s.id != erased) insert(s.address, s.class_id, s.id);
  }

  std::vector<slot> slots_;  // a power of two in size, at most half used
  std::size_t used_ = 0;     // live and erased slots
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
