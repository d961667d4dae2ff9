// `std::complex<T>`: its "real" and then its "imag" part.
#pragma once

#include <complex>

#include <tavro/archive/detail/oserializer.hpp>  // save_copy
#include <tavro/serialization/nvp.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::complex` as `real` and `imag`.
template <class Archive, class T>
void serialize(Archive& ar, std::complex<T>& c, const unsigned int) {
  T real = c.real();
  T imag = c.imag();
  if constexpr (Archive::is_saving::value) {
    archive::detail::save_copy(ar, "real", real);
    archive::detail::save_copy(ar, "imag", imag);
  } else {
    ar & make_nvp("real", real);
    ar & make_nvp("imag", imag);
    c = std::complex<T>(real, imag);
  }
}

}  // namespace serialization
}  // namespace tavro
