// The tracked objects of an input archive, by object id: what a later reference to each needs
// (where it lives, its class, who holds it, and its shared owner), in 12 bytes an object, 20
// where shared objects are.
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

/// Records the objects of a load in the order of their ids, in chunks that never grow: a
/// growing archive copies no record to grow, and has unused room in its last chunk only. An object
/// owned by shared pointers keeps its owner in the place of its address (the owner points to
/// it); every other object keeps its address. A chunk makes room for owners (16 bytes a
/// record instead of 8) once an object in it comes under shared owners, copying its records
/// once; the records of a chunk with room for owners never move. Class id and holder share
/// one word.
class loaded_object_table {
  static constexpr unsigned int holder_bits = 3;
  static constexpr std::uint32_t holder_mask = (1u << holder_bits) - 1;
  static_assert(static_cast<unsigned int>(object_holder::shared) <= holder_mask, "");

  using owner_type = std::shared_ptr<void>;
  static constexpr std::size_t narrow = sizeof(std::uintptr_t);  // an address
  static constexpr std::size_t wide = sizeof(owner_type);         // an owner, or an address
  static_assert(narrow <= wide && wide % alignof(owner_type) == 0 &&
                    alignof(owner_type) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                "");

  static owner_type& owner_at(unsigned char* room) {
    return *std::launder(reinterpret_cast<owner_type*>(room));
  }
  static std::uintptr_t& address_at(unsigned char* room) {
    return *std::launder(reinterpret_cast<std::uintptr_t*>(room));
  }

public:
  /// The highest class id the table can record.
  static constexpr int max_class_id = static_cast<int>((~std::uint32_t{0}) >> holder_bits);

  loaded_object_table() = default;
  loaded_object_table(const loaded_object_table&) = delete;
  loaded_object_table& operator=(const loaded_object_table&) = delete;
  /// Releases the owners of the shared objects, in the order of their ids.
  ~loaded_object_table() {
    for (std::size_t id = 0; id != size_; ++id) {
      const record r = (*this)[id];
      if (r.held() == object_holder::shared) owner_at(r.room_).~owner_type();
    }
    for (const chunk& c : chunks_) ::operator delete(c.tags);
  }

  /// The record of one object. A record of an object not held as `shared` is valid until the
  /// next `share` or `add_shared`; that of a shared object while the table lives.
  class record {
  public:
    /// Where the object lives; 0 once it is forgotten.
    std::uintptr_t address() const {
      return held() == object_holder::shared
                 ? reinterpret_cast<std::uintptr_t>(owner_at(room_).get())
                 : address_at(room_);
    }
    int class_id() const { return static_cast<int>(*tag_ >> holder_bits); }
    object_holder held() const { return static_cast<object_holder>(*tag_ & holder_mask); }
    /// The object's shared owner; only for an object held as `shared`.
    const owner_type& owner() const { return owner_at(room_); }

    /// Records a new holder other than `shared`, for an object not held as `shared`.
    void hold(object_holder held) {
      *tag_ = (*tag_ & ~holder_mask) | static_cast<std::uint32_t>(held);
    }
    /// Puts an object not held as `shared` under `owner`, which points to it, once the table
    /// has made room for it (`make_room_for_owner`).
    void share(owner_type owner) {
      ::new (room_) owner_type(std::move(owner));
      hold(object_holder::shared);
    }
    /// Records that an object not held as `shared` now lives at `address`.
    void move_to(std::uintptr_t address) { address_at(room_) = address; }
    /// Forgets where the object lives, releasing its owner: nothing may refer to it any more.
    void forget() {
      if (held() == object_holder::shared) {
        owner_at(room_).reset();
      } else {
        address_at(room_) = 0;
      }
    }

  private:
    friend class loaded_object_table;
    record(unsigned char* room, std::uint32_t* tag) : room_(room), tag_(tag) {}
    unsigned char* room_;
    std::uint32_t* tag_;
  };

  std::size_t size() const { return size_; }
  /// The record of the object with id `id` (less than `size()`).
  record operator[](std::size_t id) {
    const place p = locate(id);
    return chunks_[p.chunk].at(p.offset);
  }

  /// Records the next object, at `address`, held as `held` (not `shared`). Throws
  /// `std::bad_alloc`, recording nothing.
  void add(void* address, int class_id, object_holder held) {
    const record r = next(narrow);
    ::new (r.room_) std::uintptr_t(reinterpret_cast<std::uintptr_t>(address));
    *r.tag_ = tag(class_id, held);
    ++size_;
  }
  /// Records the next object, owned by `owner` (which points to it). Throws `std::bad_alloc`,
  /// recording nothing and leaving `owner` as it was.
  void add_shared(owner_type&& owner, int class_id) {
    const record r = next(wide);
    ::new (r.room_) owner_type(std::move(owner));
    *r.tag_ = tag(class_id, object_holder::shared);
    ++size_;
  }
  /// Makes room for an owner in the record of the object with id `id`, for `record::share`.
  /// Throws `std::bad_alloc`, changing nothing.
  void make_room_for_owner(std::size_t id) { make_wide(chunks_[locate(id).chunk]); }

private:
  // The first chunks double from 64 records up to 1024, so that a small archive allocates
  // little; the rest hold 1024 each.
  static constexpr std::size_t first_capacity = 64;
  static constexpr std::size_t full_capacity = 1024;
  static constexpr std::size_t growing_chunks = 5;  // 64, 64, 128, 256, 512: 1024 records

  // One allocation: the tags (class id and holder) of its records, then their rooms, each
  // `width` bytes.
  struct chunk {
    std::uint32_t* tags;
    std::size_t capacity;
    std::size_t width;
    record at(std::size_t offset) const {
      auto* const rooms = reinterpret_cast<unsigned char*>(tags + capacity);
      return record(rooms + offset * width, tags + offset);
    }
  };
  static std::uint32_t* allocate(std::size_t capacity, std::size_t width) {
    return static_cast<std::uint32_t*>(
        ::operator new(capacity * (sizeof(std::uint32_t) + width)));
  }
  // Gives the records of `c` room for owners; none of them is shared yet.
  void make_wide(chunk& c) {
    if (c.width == wide) return;
    chunk widened{allocate(c.capacity, wide), c.capacity, wide};
    const std::size_t used = c.tags == chunks_.back().tags ? size_ - first_id_of_last_ : c.capacity;
    for (std::size_t i = 0; i != used; ++i) {
      const record from = c.at(i), to = widened.at(i);
      *to.tag_ = *from.tag_;
      ::new (to.room_) std::uintptr_t(address_at(from.room_));
    }
    ::operator delete(c.tags);
    c = widened;
  }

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

  // The place of the next record, with rooms of at least `width` bytes: in a new chunk of that
  // width when the last one is full.
  record next(std::size_t width) {
    if (chunks_.empty() || size_ - first_id_of_last_ == chunks_.back().capacity) {
      const place p = locate(size_);
      chunks_.reserve(chunks_.size() + 1);  // first: a failure here leaks no chunk
      chunks_.push_back({allocate(p.capacity, width), p.capacity, width});
      first_id_of_last_ = size_;
    } else if (width == wide) {
      make_wide(chunks_.back());
    }
    return chunks_.back().at(size_ - first_id_of_last_);
  }

  std::vector<chunk> chunks_;
  std::size_t size_ = 0;
  std::size_t first_id_of_last_ = 0;  // the id of the first record in the last chunk
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
