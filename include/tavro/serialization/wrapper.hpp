// Wrappers: small handles that stand for storage elsewhere (a named value, a raw block). They
// may be loaded as temporaries, `ar >> make_nvp("n", n)`, since what they change is not
// themselves.
#pragma once

#include <type_traits>

namespace tavro {
namespace serialization {

/// True for handle types that may be loaded through a const reference or as a temporary.
template <class T>
struct is_wrapper : std::false_type {};
template <class T>
struct is_wrapper<const T> : is_wrapper<T> {};

}  // namespace serialization
}  // namespace tavro
