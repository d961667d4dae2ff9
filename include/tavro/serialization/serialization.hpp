// How the library finds the serialization of a class: a free `serialize` found by
// argument-dependent lookup if there is one, otherwise the class's members (see access.hpp).
// Also `split_free`, for classes serialized by a pair of free save/load functions.
#pragma once

#include <tavro/serialization/access.hpp>
#include <tavro/serialization/detail/global_scope.hpp>

namespace tavro {
namespace serialization {

/// The version handed to `serialize` by the library. Being of this namespace, it makes
/// argument-dependent lookup search here too, so that overloads for standard library types
/// declared in this namespace after this header are found; it converts to the `unsigned int`
/// every `serialize` takes.
struct version_argument {
  /// The version.
  unsigned int value;
  /// The version, as `serialize` takes it.
  operator unsigned int() const { return value; }
};

/// The fallback for classes without a free `serialize`: calls the member (through `access`).
/// A free `serialize(Archive&, T&, const unsigned int)` for a particular T is more specialised
/// and wins.
template <class Archive, class T>
void serialize(Archive& ar, T& t, const unsigned int version) {
  access::serialize(ar, t, version);
}

/// Calls the serialization of t: the entry point of every class branch of the library.
template <class Archive, class T>
void serialize_adl(Archive& ar, T& t, const unsigned int version) {
  serialize(ar, t, version_argument{version});
}

/// For a class serialized by free functions `save(Archive&, const T&, const unsigned int)` and
/// `load(Archive&, T&, const unsigned int)`: call it from the class's free `serialize`, or let
/// `TAVRO_SERIALIZATION_SPLIT_FREE(T)` write that `serialize`.
template <class Archive, class T>
void split_free(Archive& ar, T& t, const unsigned int version) {
  if constexpr (Archive::is_saving::value) {
    save(ar, static_cast<const T&>(t), version_argument{version});
  } else {
    load(ar, t, version_argument{version});
  }
}

}  // namespace serialization
}  // namespace tavro

/// Writes the free `serialize` of class T that calls its free `save` and `load` (declared in
/// T's namespace). Use it at global scope.
#define TAVRO_SERIALIZATION_SPLIT_FREE(T)                                          \
  TAVRO_DETAIL_REQUIRE_GLOBAL_SCOPE("TAVRO_SERIALIZATION_SPLIT_FREE")              \
  namespace tavro {                                                                \
  namespace serialization {                                                        \
  template <class Archive>                                                         \
  void serialize(Archive& ar, T& t, const unsigned int version) {                  \
    ::tavro::serialization::split_free(ar, t, version);                            \
  }                                                                                \
  }                                                                                \
  }
