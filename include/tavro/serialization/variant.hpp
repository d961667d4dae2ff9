// `std::variant<T...>`: the "index" of the alternative held, then that alternative as "value".
// A failed load leaves the variant as it was; an index beyond the alternatives is
// `stream_error`. A variant that is valueless by exception cannot be saved
// (`std::bad_variant_access`).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {
namespace detail {

template <std::size_t I, class Archive, class Variant>
void load_alternative(Archive& ar, Variant& v) {
  ar >> make_nvp("value", v.template emplace<I>());
}
template <std::size_t I, class Variant>
void put_back(Variant& v, Variant& old) {
  v.template emplace<I>(std::move(*std::get_if<I>(&old)));
}

// The alternative is loaded in place, so that it never moves once loaded (tracked objects in
// it stay where the archive recorded them); the old value waits aside and comes back on
// failure.
template <class Archive, class Variant, std::size_t... I>
void load_variant(Archive& ar, Variant& v, std::size_t index, std::index_sequence<I...>) {
  using loader = void (*)(Archive&, Variant&);
  static constexpr loader loaders[] = {&load_alternative<I, Archive, Variant>...};
  using restorer = void (*)(Variant&, Variant&);
  static constexpr restorer restorers[] = {&put_back<I, Variant>...};
  Variant old = std::move(v);
  try {
    loaders[index](ar, v);
  } catch (...) {
    if (!old.valueless_by_exception()) restorers[old.index()](v, old);
    throw;
  }
}

}  // namespace detail

/// Saves or loads a `std::variant` as the `index` of its alternative, then its `value`.
template <class Archive, class... T>
void serialize(Archive& ar, std::variant<T...>& v, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    if (v.valueless_by_exception()) throw std::bad_variant_access();
    const unsigned int index = static_cast<unsigned int>(v.index());
    archive::detail::save_copy(ar, "index", index);
    std::visit([&](const auto& value) { ar << make_nvp("value", value); }, v);
  } else {
    unsigned int index = 0;
    ar >> make_nvp("index", index);
    if (index >= sizeof...(T))
      ar.throw_load_error(archive::archive_exception::stream_error,
                          "variant index " + std::to_string(index) + " of a variant of " +
                              std::to_string(sizeof...(T)) + " alternatives");
    detail::load_variant(ar, v, index, std::index_sequence_for<T...>());
  }
}

}  // namespace serialization
}  // namespace tavro
