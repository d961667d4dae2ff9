// `std::complex<T>`: its "real" and then its "imag" part.
#pragma once

#include <complex>

#include <tavro/serialization/nvp.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::complex` as `real` and `imag`.
template <class Archive, class T>
void serialize(Archive& ar, std::complex<T>& c, const unsigned int) {
  T real = c.real();
  T imag = c.imag();
  ar & make_nvp("real", real);
  ar & make_nvp("imag", imag);
  if constexpr (!Archive::is_saving::value) c = std::complex<T>(real, imag);
}

}  // namespace serialization
}  // namespace tavro
