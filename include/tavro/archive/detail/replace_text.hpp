// Replaces a string's text by characters read where they lie, at the least cost: in the room
// the string has, or in a string made anew at once.
#pragma once

#include <cstddef>

namespace tavro {
namespace archive {
namespace detail {

/// Makes `s` the `length` characters at `first`. A string with room enough keeps it; one that
/// needs more is built anew at its exact size, which costs less than the general replacement
/// of `assign()`.
template <class String>
void replace_text(String& s, const typename String::value_type* first, std::size_t length) {
  if (length <= s.capacity()) {
    s.assign(first, length);
  } else {
    s = String(first, length, s.get_allocator());
  }
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
