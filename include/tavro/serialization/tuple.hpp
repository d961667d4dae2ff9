// `std::tuple<T...>`: its elements in order, each named "element", loaded in place.
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

#include <tavro/serialization/nvp.hpp>

namespace tavro {
namespace serialization {
namespace detail {
template <class Archive, class Tuple, std::size_t... I>
void serialize_elements(Archive& ar, Tuple& t, std::index_sequence<I...>) {
  (ar & ... & make_nvp("element", std::get<I>(t)));
}
}  // namespace detail

/// Saves or loads a `std::tuple` as each `element`.
template <class Archive, class... T>
void serialize(Archive& ar, std::tuple<T...>& t, const unsigned int) {
  detail::serialize_elements(ar, t, std::index_sequence_for<T...>());
}

}  // namespace serialization
}  // namespace tavro
