// Makes a locale that is another one plus a facet, for an archive to imbue in its stream.
#pragma once

#include <locale>

namespace tavro {
namespace archive {

/// A new locale equal to `l` with `f` as its facet of that kind. The caller owns the returned
/// locale; the locale owns the facet.
template <class Facet>
std::locale* add_facet(const std::locale& l, Facet* f) {
  return new std::locale(l, f);
}

}  // namespace archive
}  // namespace tavro
