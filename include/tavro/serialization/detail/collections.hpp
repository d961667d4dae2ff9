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
}  // namespace archive

namespace serialization {
namespace detail {

/// A stored element count is untrusted. A loader makes room at once for at most as many
/// elements as fit in twice the bytes that the archive's stream holds ready to read (a string
/// stream: all it holds), and at least 64 KiB worth; beyond that, room grows with the elements
/// that actually arrive. So a count of 2^40 in a short file costs little memory.
template <class T, class Archive, class Access = archive::load_access>
std::size_t trusted_count(Archive& ar, std::size_t count) {
  const std::size_t present = Access::characters_available(ar) * sizeof(wchar_t);
  const std::size_t room = std::max<std::size_t>(64 * 1024, 2 * present);
  return std::min(count, std::max<std::size_t>(1, room / sizeof(T)));
}

/// A container's element count, named "count" (XML: `<count>3</count>`).
template <class Archive>
void save_count(Archive& ar, std::size_t count) {
  ar << make_nvp("count", count);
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

/// Tells the archive that `size` bytes loaded at `from` (since tracked object `mark`) now live
/// at `to`. Costs nothing when no tracked object was loaded since the mark.
template <class Archive>
void report_move(Archive& ar, std::size_t mark, std::uintptr_t from, std::size_t size,
                 const void* to) {
  if (ar.tracked_object_count() != mark)
    ar.relocate_tracked_objects(mark, reinterpret_cast<const void*>(from), size, to);
}

/// Loads one element named `name` into a fresh T and hands it to `insert`, which moves it into
/// the container and returns its new address (null when the container dropped it).
template <class T, class Archive, class Insert>
void load_and_insert(Archive& ar, const char* name, Insert insert) {
  T item{};
  const std::size_t mark = ar.tracked_object_count();
  ar >> make_nvp(name, item);
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(&item);
  const T* placed = insert(std::move(item));
  if (may_hold_tracked_objects<T>() && placed != nullptr)
    report_move(ar, mark, from, sizeof(T), placed);
}

/// The elements of a contiguous run, one "item" each; one raw block where the archive allows.
template <class Archive, class T>
void save_array_data(Archive& ar, const T* data, std::size_t count) {
  if constexpr (use_array_optimization<Archive>::value && is_raw_block_element<T>::value) {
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
  for (std::size_t i = 0; i != count; ++i) {
    s.emplace_back();
    try {
      ar >> make_nvp("item", s.back());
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

/// Loads a map's elements, each into a fresh key and value moved into place: on failure the map
/// holds the elements before it. `place(key, value)` inserts them and returns the element, or
/// null when the map dropped it (a repeated key of a unique map).
template <class Archive, class Map, class Place>
void load_map(Archive& ar, Map& m, Place place) {
  using K = typename Map::key_type;
  using V = typename Map::mapped_type;
  const std::size_t count = load_count(ar);
  m.clear();
  reserve_room(m, trusted_count<typename Map::value_type>(ar, count), 0);
  for (std::size_t i = 0; i != count; ++i) {
    K key{};
    V value{};
    const std::size_t mark = ar.tracked_object_count();
    key_value<K, V> item(key, value);
    ar >> make_nvp("item", item);
    const auto key_from = reinterpret_cast<std::uintptr_t>(&key);
    const auto value_from = reinterpret_cast<std::uintptr_t>(&value);
    const auto* placed = place(m, std::move(key), std::move(value));
    if (placed != nullptr) {
      if (may_hold_tracked_objects<K>()) report_move(ar, mark, key_from, sizeof(K), &placed->first);
      if (may_hold_tracked_objects<V>())
        report_move(ar, mark, value_from, sizeof(V), &placed->second);
    }
  }
}

/// Loads a set's elements, each into a fresh value moved into place.
template <class Archive, class Set, class Place>
void load_set(Archive& ar, Set& s, Place place) {
  using K = typename Set::value_type;
  const std::size_t count = load_count(ar);
  s.clear();
  reserve_room(s, trusted_count<K>(ar, count), 0);
  for (std::size_t i = 0; i != count; ++i)
    load_and_insert<K>(ar, "item", [&](K&& key) { return place(s, std::move(key)); });
}

}  // namespace detail
}  // namespace serialization
}  // namespace tavro
