// `std::vector<T>`: the element count, then the elements ("item"); on the binary archives a
// vector of arithmetic values (other than bool) is one raw block. `std::vector<bool>` goes
// element by element, each a bool.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <tavro/serialization/detail/collections.hpp>
#include <tavro/serialization/detail/object_locator.hpp>
#include <tavro/serialization/detail/pointer_relocator.hpp>

namespace tavro {
namespace serialization {
namespace detail {

template <class Archive, class T, class Allocator>
void save_vector(Archive& ar, const std::vector<T, Allocator>& v) {
  save_count(ar, v.size());
  if constexpr (std::is_same<T, bool>::value) {
    for (const bool item : v) ar << make_nvp("item", item);
  } else {
    save_array_data(ar, v.data(), v.size());
  }
}

/// Whether a vector relocates its elements by copying them (their move may throw): a copy may
/// build the objects in storage an element owns anew, elsewhere.
template <class T>
constexpr bool grows_by_copying() {
  return !std::is_nothrow_move_constructible<T>::value && std::is_copy_constructible<T>::value;
}

/// Makes the pointers loaded into the first `loaded` elements of `v` that point where those
/// elements lived before `v` grew (`from`) point where they live now. Costs nothing when no
/// pointer to an object loaded by value was loaded since `pointer_mark`.
template <class Archive, class T, class Allocator>
void follow_elements(Archive& ar, std::vector<T, Allocator>& v, std::size_t pointer_mark,
                     const void* from, std::size_t loaded) {
  if (ar.pointers_to_values() == pointer_mark) return;
  pointer_relocator relocate(from, loaded * sizeof(T), v.data());
  for (std::size_t i = 0; i != loaded; ++i) relocate << v[i];
}

/// Doubles the room of a vector whose elements it must copy, keeping the old elements alive
/// until the archive knows where the tracked objects loaded into them (since `mark`) now live.
template <class Archive, class T, class Allocator>
void grow_following_copies(Archive& ar, std::vector<T, Allocator>& v, std::size_t mark,
                           std::size_t pointer_mark) {
  std::vector<T, Allocator> bigger(v.get_allocator());
  bigger.reserve(2 * v.capacity());
  for (const T& item : v) bigger.push_back(item);
  std::vector<const void*> from, to;
  object_locator old_objects(from), new_objects(to);
  for (const T& item : v) old_objects << item;
  for (const T& item : bigger) new_objects << item;
  ar.relocate_tracked_objects(mark, from, to);
  follow_elements(ar, bigger, pointer_mark, v.data(), v.size());
  v.swap(bigger);
}

template <class Archive, class T, class Allocator>
void load_vector(Archive& ar, std::vector<T, Allocator>& v) {
  const std::size_t count = load_count(ar);
  v.clear();
  const std::size_t trusted = trusted_count<T>(ar, count);
  if constexpr (std::is_same<T, bool>::value) {
    v.reserve(trusted);
    for (std::size_t i = 0; i != count; ++i) {
      bool item = false;
      ar >> make_nvp("item", item);
      v.push_back(item);
    }
  } else if constexpr (use_array_optimization<Archive>::value && is_raw_block_element<T>::value) {
    // Blocks that double in size from what may be trusted: memory stays within twice what has
    // arrived. One block when the stream shows all the data present.
    for (std::size_t done = 0, block = trusted; done < count; block *= 2) {
      const std::size_t n = std::min(block, count - done);
      v.resize(done + n);
      try {
        ar.load_binary(v.data() + done, n * sizeof(T));
      } catch (...) {
        v.resize(done);
        throw;
      }
      done += n;
    }
  } else {
    v.reserve(trusted);
    const std::size_t mark = ar.tracked_object_count();
    const std::size_t pointer_mark = ar.pointers_to_values();
    element_progress<T, Archive> progress(ar);
    for (std::size_t i = 0; i != count; ++i) {
      if constexpr (may_hold_tracked_objects<T>() && grows_by_copying<T>()) {
        if (v.size() == v.capacity() && ar.tracked_object_count() != mark)
          grow_following_copies(ar, v, mark, pointer_mark);
      }
      const auto old_data = reinterpret_cast<std::uintptr_t>(v.data());
      const std::size_t old_size = v.size();
      v.emplace_back();
      if constexpr (may_hold_tracked_objects<T>()) {
        if (reinterpret_cast<std::uintptr_t>(v.data()) != old_data && old_size != 0) {
          report_move(ar, mark, old_data, old_size * sizeof(T), v.data());
          // Pointers loaded into the elements moved with them; what they point to, too.
          follow_elements(ar, v, pointer_mark, reinterpret_cast<const void*>(old_data),
                          old_size);
        }
      }
      try {
        ar >> make_nvp("item", v.back());
        progress.loaded();
      } catch (...) {
        v.pop_back();
        throw;
      }
    }
  }
}

}  // namespace detail

/// Saves or loads a `std::vector` as its `count`, then each `item` (on the binary archives, a
/// vector of numbers as one raw block).
template <class Archive, class T, class Allocator>
void serialize(Archive& ar, std::vector<T, Allocator>& v, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_vector(ar, v);
  } else {
    detail::load_vector(ar, v);
  }
}

}  // namespace serialization
}  // namespace tavro
