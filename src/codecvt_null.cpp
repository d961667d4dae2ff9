#include <tavro/archive/codecvt_null.hpp>

#include <algorithm>
#include <cstring>  // std::memcpy: the external bytes need not be aligned for wchar_t

namespace tavro {
namespace archive {

namespace {
constexpr std::ptrdiff_t unit_size = sizeof(wchar_t);
}

codecvt_null<wchar_t>::~codecvt_null() = default;

// Both directions copy as many whole units as fit in one go. A conversion stops with `ok` when
// the input is used up or (on input) the output is full, and with `partial` when what is left
// is less than one unit's worth.
std::codecvt_base::result codecvt_null<wchar_t>::do_out(
    state_type&, const intern_type* first1, const intern_type* last1, const intern_type*& next1,
    extern_type* first2, extern_type* last2, extern_type*& next2) const {
  const std::ptrdiff_t units = std::min<std::ptrdiff_t>(last1 - first1, (last2 - first2) / unit_size);
  if (units > 0) std::memcpy(first2, first1, static_cast<std::size_t>(units * unit_size));
  next1 = first1 + units;
  next2 = first2 + units * unit_size;
  return next1 == last1 ? ok : partial;
}

std::codecvt_base::result codecvt_null<wchar_t>::do_in(
    state_type&, const extern_type* first1, const extern_type* last1, const extern_type*& next1,
    intern_type* first2, intern_type* last2, intern_type*& next2) const {
  const std::ptrdiff_t units = std::min<std::ptrdiff_t>((last1 - first1) / unit_size, last2 - first2);
  if (units > 0) std::memcpy(first2, first1, static_cast<std::size_t>(units * unit_size));
  next1 = first1 + units * unit_size;
  next2 = first2 + units;
  return next2 == last2 || next1 == last1 ? ok : partial;
}

int codecvt_null<wchar_t>::do_encoding() const noexcept { return unit_size; }

int codecvt_null<wchar_t>::do_max_length() const noexcept { return do_encoding(); }

int codecvt_null<wchar_t>::do_length(state_type&, const extern_type* first,
                                     const extern_type* last, std::size_t max) const {
  const std::size_t units = static_cast<std::size_t>(last - first) / unit_size;
  return static_cast<int>((units < max ? units : max) * unit_size);
}

}  // namespace archive
}  // namespace tavro
