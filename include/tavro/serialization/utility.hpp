// `std::pair<A, B>`: its "first" and then its "second", loaded in place.
#pragma once

#include <utility>

#include <tavro/serialization/nvp.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::pair` as `first` and `second`.
template <class Archive, class A, class B>
void serialize(Archive& ar, std::pair<A, B>& p, const unsigned int) {
  ar & make_nvp("first", p.first);
  ar & make_nvp("second", p.second);
}

}  // namespace serialization
}  // namespace tavro
