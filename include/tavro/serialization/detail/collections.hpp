// What every container header shares: the element count, the element names, the raw-block fast
// path, and the loading rules for untrusted input (memory grows with the elements actually
// read; a container that fails part way holds only fully loaded elements).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <tavro/serialization/array_optimization.hpp>
#include <tavro/serialization/level.hpp>
#include <tavro/serialization/nvp.hpp>

namespace tavro {
namespace archive {
class load_access;
namespace detail {
template <class Archive, class T>
void save_copy(Archive& ar, const char* name, const T& value);
template <class Archive, class T>
void note_primitive_values(Archive& ar, const T* address, std::size_t count);
}  // namespace detail
}  // namespace archive

namespace serialization {
namespace detail {

/// A stored element count is untrusted. A loader makes room at once for at most as many
/// elements as fit in twice the bytes of the wide characters that the archive's stream holds
/// ready to read (a string stream: all it holds; a file: as many as it has bytes left), and at
/// least 64 KiB worth; beyond that, room grows with the elements that actually arrive. So a
/// count of 2^40 in a short file costs little memory.
template <class T, class Archive, class Access = archive::load_access>
std::size_t trusted_count(Archive& ar, std::size_t count) {
  const auto trusted = [&](std::size_t characters) {
    constexpr std::size_t bytes_per_character = 2 * sizeof(wchar_t);
    const std::size_t room =
        characters > SIZE_MAX / bytes_per_character
            ? SIZE_MAX
            : std::max<std::size_t>(64 * 1024, bytes_per_character * characters);
    return std::min(count, std::max<std::size_t>(1, room / sizeof(T)));
  };
  const std::size_t shown = trusted(Access::characters_available(ar));
  if (shown == count) return count;
  return std::max(shown, trusted(Access::characters_left(ar)));
}

/// A container's element count, named "count" (XML: `<count>3</count>`).
template <class Archive>
void save_count(Archive& ar, std::size_t count) {
  archive::detail::save_copy(ar, "count", count);
}
template <class Archive>
std::size_t load_count(Archive& ar) {
  std::size_t count = 0;
  ar >> make_nvp("count", count);
  return count;
}

/// Whether a T may contain tracked objects, whose recorded addresses must follow it when a
/// loader moves it. Primitive values never do.
template <class T>
constexpr bool may_hold_tracked_objects() {
  return std::is_class<T>::value && implementation_level<T>::value != primitive_type;
}

/// Watches the elements of a container load: one that read nothing from the archive (an
/// object of an empty class) is charged to the archive's allowance for such elements, so that
/// a count as large as a file likes of elements that cost no input still ends. Only class
/// values can read nothing; a primitive value always reads something.
template <class T, class Archive, class Access = archive::load_access>
class element_progress {
public:
  explicit element_progress(Archive& ar) : ar_(ar), position_(Access::input_position(ar)) {}
  /// Called after each element has loaded.
  void loaded() {
    if constexpr (may_hold_tracked_objects<T>()) {
      const void* const now = Access::input_position(ar_);
      if (now == position_ && now != nullptr) ar_.charge_unread_element(sizeof(T));
      position_ = now;
    }
  }

private:
  Archive& ar_;
  const void* position_;
};

/// Tells the archive that `size` bytes loaded at `from` (since tracked object `mark`) now live
/// at `to`. Costs nothing when no tracked object was loaded since the mark.
template <class Archive>
void report_move(Archive& ar, std::size_t mark, std::uintptr_t from, std::size_t size,
                 const void* to) {
  if (ar.tracked_object_count() != mark)
    ar.relocate_tracked_objects(mark, reinterpret_cast<const void*>(from), size, to);
}

/// The elements of a contiguous run, one "item" each; one raw block where the archive allows.
template <class Archive, class T>
void save_array_data(Archive& ar, const T* data, std::size_t count) {
  if constexpr (use_array_optimization<Archive>::value && is_raw_block_element<T>::value) {
    archive::detail::note_primitive_values(ar, data, count);
    if (count != 0) ar.save_binary(data, count * sizeof(T));
  } else {
    for (std::size_t i = 0; i != count; ++i) ar << make_nvp("item", data[i]);
  }
}
/// Loads `count` elements into existing storage, in place.
template <class Archive, class T>
void load_array_data(Archive& ar, T* data, std::size_t count) {
  if constexpr (use_array_optimization<Archive>::value && is_raw_block_element<T>::value) {
    if (count != 0) ar.load_binary(data, count * sizeof(T));
  } else {
    for (std::size_t i = 0; i != count; ++i) ar >> make_nvp("item", data[i]);
  }
}

/// Count, then every element as "item".
template <class Archive, class Range>
void save_range(Archive& ar, const Range& range, std::size_t count) {
  save_count(ar, count);
  for (const auto& item : range) ar << make_nvp("item", item);
}

/// Appends `count` elements to a sequence that does not move its elements when it grows
/// (deque, list): each is loaded in place and removed again if its load fails.
template <class Archive, class Sequence>
void load_back(Archive& ar, Sequence& s, std::size_t count) {
  element_progress<typename Sequence::value_type, Archive> progress(ar);
  for (std::size_t i = 0; i != count; ++i) {
    s.emplace_back();
    try {
      ar >> make_nvp("item", s.back());
      progress.loaded();
    } catch (...) {
      s.pop_back();
      throw;
    }
  }
}

/// One element of a map, named parts: `<item><key>..</key><value>..</value></item>`.
template <class K, class V>
class key_value {
public:
  key_value(K& key, V& value) : key_(&key), value_(&value) {}

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & make_nvp("key", *key_);
    ar & make_nvp("value", *value_);
  }

private:
  K* key_;
  V* value_;
};

}  // namespace detail

// A handle, like a named value: no class information, no tracking.
template <class K, class V>
struct is_wrapper<detail::key_value<K, V>> : std::true_type {};
template <class K, class V>
struct implementation_level<detail::key_value<K, V>>
    : std::integral_constant<level_type, object_serializable> {};
template <class K, class V>
struct tracking_level<detail::key_value<K, V>>
    : std::integral_constant<tracking_level_type, track_never> {};

namespace detail {

/// Count, then each element of a map as "item" with "key" and "value".
template <class Archive, class Map>
void save_map(Archive& ar, const Map& m) {
  save_count(ar, m.size());
  for (const auto& element : m) {
    const key_value<const typename Map::key_type, const typename Map::mapped_type> item(
        element.first, element.second);
    ar << make_nvp("item", item);
  }
}

/// Makes room in hashed containers (which have `reserve`) for `count` elements.
template <class Container>
auto reserve_room(Container& c, std::size_t count, int) -> decltype(c.reserve(count), void()) {
  c.reserve(count);
}
template <class Container>
void reserve_room(Container&, std::size_t, long) {}

/// An empty container with the comparison (or hash and equality) and allocator of `c`, whose
/// nodes `c` can take.
template <class Container>
auto empty_like(const Container& c, int) -> decltype(Container(c.key_comp(), c.get_allocator())) {
  return Container(c.key_comp(), c.get_allocator());
}
template <class Container>
Container empty_like(const Container& c, long) {
  return Container(0, c.hash_function(), c.key_eq(), c.get_allocator());
}

/// Loads the element in a node: a map's as "item" with "key" and "value", a set's as "item".
template <class Archive, class Node>
auto load_element(Archive& ar, Node& node, int) -> decltype(node.mapped(), void()) {
  using K = std::remove_reference_t<decltype(node.key())>;
  using V = std::remove_reference_t<decltype(node.mapped())>;
  const key_value<K, V> item(node.key(), node.mapped());
  ar >> make_nvp("item", item);
}
template <class Archive, class Node>
void load_element(Archive& ar, Node& node, long) {
  ar >> make_nvp("item", node.value());
}

/// Loads the elements of an associative container (map, set, hashed or not, unique or not).
/// Each is loaded straight into a node of its own, which is then linked in: an element never
/// moves once loaded, so every tracked object in it (in its own bytes or in storage it owns)
/// stays where the archive recorded it, whatever the element's copy or move would do. On
/// failure the container holds the elements before. `insert(c, previous, node)` links the node
/// in, given the position of the element inserted before it, and returns its position (a
/// unique container drops a repeated key).
template <class Archive, class Container, class Insert>
void load_associative(Archive& ar, Container& c, Insert insert) {
  const std::size_t count = load_count(ar);
  c.clear();
  reserve_room(c, trusted_count<typename Container::value_type>(ar, count), 0);
  Container scratch = empty_like(c, 0);
  auto previous = c.end();
  element_progress<typename Container::value_type, Archive> progress(ar);
  for (std::size_t i = 0; i != count; ++i) {
    scratch.emplace();
    auto node = scratch.extract(scratch.begin());
    const std::size_t mark = ar.tracked_object_count();
    load_element(ar, node, 0);
    progress.loaded();
    previous = insert(c, previous, std::move(node));
    // A repeated key (a damaged archive) leaves the element in its node, which dies here.
    if (!node.empty() && ar.tracked_object_count() != mark) ar.forget_tracked_objects(mark);
  }
}

}  // namespace detail
}  // namespace serialization
}  // namespace tavro
