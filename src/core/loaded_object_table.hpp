// The tracked objects of an input archive, by object id: what a later reference to each needs
// (where it lives, its class, who holds it, and its shared owner), in 20 bytes an object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "object_holder.hpp"

namespace tavro {
namespace archive {
namespace detail {

/// Records the objects of a load in the order of their ids, in chunks that never move: a
/// growing archive copies no record, and holds at most one chunk it does not use. An object
/// owned by shared pointers keeps its owner in the place of its address (the owner points to
/// it); every other object keeps its address. Class id and holder share one word.
class loaded_object_table {
  static constexpr unsigned int holder_bits = 3;
  static constexpr std::uint32_t holder_mask = (1u << holder_bits) - 1;
  static_assert(static_cast<unsigned int>(object_holder::shared) <= holder_mask, "");

  // Room for the object's owner or, for an object not owned by shared pointers, its address.
  struct slot {
    alignas(std::shared_ptr<void>) unsigned char room[sizeof(std::shared_ptr<void>)];
    std::shared_ptr<void>& owner() {
      return *std::launder(reinterpret_cast<std::shared_ptr<void>*>(room));
    }
    std::uintptr_t& address() { return *std::launder(reinterpret_cast<std::uintptr_t*>(room)); }
  };
  static_assert(sizeof(std::uintptr_t) <= sizeof(slot) && alignof(std::uintptr_t) <= alignof(slot),
                "");

public:
  /// The highest class id the table can record.
  static constexpr int max_class_id = static_cast<int>((~std::uint32_t{0}) >> holder_bits);

  loaded_object_table() = default;
  loaded_object_table(const loaded_object_table&) = delete;
  loaded_object_table& operator=(const loaded_object_table&) = delete;
  /// Releases the owners of the shared objects, in the order of their ids.
  ~loaded_object_table() {
    for (std::size_t id = 0; id != size_; ++id) (*this)[id].clear();
    for (std::size_t c = 0; c != chunks_.size(); ++c) ::operator delete(chunks_[c]);
  }

  /// The record of one object.
  class record {
  public:
    /// Where the object lives; 0 once it is forgotten.
    std::uintptr_t address() const {
      return held() == object_holder::shared
                 ? reinterpret_cast<std::uintptr_t>(slot_->owner().get())
                 : slot_->address();
    }
    int class_id() const { return static_cast<int>(*tag_ >> holder_bits); }
    object_holder held() const { return static_cast<object_holder>(*tag_ & holder_mask); }
    /// The object's shared owner; only for an object held as `shared`.
    const std::shared_ptr<void>& owner() const { return slot_->owner(); }

    /// Records a new holder other than `shared`, for an object not held as `shared`.
    void hold(object_holder held) {
      *tag_ = (*tag_ & ~holder_mask) | static_cast<std::uint32_t>(held);
    }
    /// Puts an object not held as `shared` under `owner`, which points to it.
    void share(std::shared_ptr<void> owner) {
      ::new (slot_->room) std::shared_ptr<void>(std::move(owner));
      hold(object_holder::shared);
    }
    /// Records that an object not held as `shared` now lives at `address`.
    void move_to(std::uintptr_t address) { slot_->address() = address; }
    /// Forgets where the object lives, releasing its owner: nothing may refer to it any more.
    void forget() {
      if (held() == object_holder::shared) {
        slot_->owner().reset();
      } else {
        slot_->address() = 0;
      }
    }

  private:
    friend class loaded_object_table;
    record(slot* s, std::uint32_t* tag) : slot_(s), tag_(tag) {}
    void clear() {
      if (held() == object_holder::shared) slot_->owner().~shared_ptr();
    }
    slot* slot_;
    std::uint32_t* tag_;
  };

  std::size_t size() const { return size_; }
  /// The record of the object with id `id` (less than `size()`).
  record operator[](std::size_t id) {
    const place p = locate(id);
    slot* const slots = static_cast<slot*>(chunks_[p.chunk]);
    auto* const tags = reinterpret_cast<std::uint32_t*>(slots + p.capacity);
    return record(slots + p.offset, tags + p.offset);
  }

  /// Records the next object, at `address`, held as `held` (not `shared`). Throws
  /// `std::bad_alloc`, recording nothing.
  void add(void* address, int class_id, object_holder held) {
    const record r = next();
    ::new (r.slot_->room) std::uintptr_t(reinterpret_cast<std::uintptr_t>(address));
    *r.tag_ = tag(class_id, held);
    advance();
  }
  /// Records the next object, owned by `owner` (which points to it). Throws `std::bad_alloc`,
  /// recording nothing and leaving `owner` as it was.
  void add_shared(std::shared_ptr<void>&& owner, int class_id) {
    const record r = next();
    ::new (r.slot_->room) std::shared_ptr<void>(std::move(owner));
    *r.tag_ = tag(class_id, object_holder::shared);
    advance();
  }

private:
  // The first chunks double from 64 records up to 1024, so that a small archive allocates
  // little; the rest hold 1024 each.
  static constexpr std::size_t first_capacity = 64;
  static constexpr std::size_t full_capacity = 1024;
  static constexpr std::size_t growing_chunks = 5;  // 64, 64, 128, 256, 512: 1024 records

  struct place {
    std::size_t chunk, offset, capacity;
  };
  static place locate(std::size_t id) {
    if (id >= full_capacity)
      return {growing_chunks - 1 + id / full_capacity, id % full_capacity, full_capacity};
    std::size_t chunk = 0, start = 0, capacity = first_capacity;
    while (id >= start + capacity) {
      start += capacity;
      capacity = start;
      ++chunk;
    }
    return {chunk, id - start, capacity};
  }

  static std::uint32_t tag(int class_id, object_holder held) {
    return (static_cast<std::uint32_t>(class_id) << holder_bits) | static_cast<std::uint32_t>(held);
  }

  // The place of the next record, in a new chunk when the last one is full.
  record next() {
    if (next_slot_ == chunk_end_) {
      const place p = locate(size_);
      chunks_.reserve(chunks_.size() + 1);  // first: a failure here leaks no chunk
      chunks_.push_back(::operator new(p.capacity * (sizeof(slot) + sizeof(std::uint32_t))));
      next_slot_ = static_cast<slot*>(chunks_.back());
      chunk_end_ = next_slot_ + p.capacity;
      next_tag_ = reinterpret_cast<std::uint32_t*>(chunk_end_);
    }
    return record(next_slot_, next_tag_);
  }
  void advance() {
    ++next_slot_;
    ++next_tag_;
    ++size_;
  }

  // Each chunk holds its slots, then its tags (class id and holder) in the same order.
  std::vector<void*> chunks_;
  std::size_t size_ = 0;
  // Where the next record goes in the last chunk, and where that chunk's slots end.
  slot* next_slot_ = nullptr;
  slot* chunk_end_ = nullptr;
  std::uint32_t* next_tag_ = nullptr;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
