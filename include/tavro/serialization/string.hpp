// The standard strings. `std::string` and `std::wstring` are primitive values that every
// archive writes itself (the binary archives as a length and the characters, the text archives
// as a length and the characters, the XML archives as escaped character content).
// `std::u16string`, `std::u32string` and, under C++20, `std::u8string` are stored by code unit
// on the binary and text archives (every string comes back unchanged) and as their characters
// on the XML archives, surrogate pairs joined, whatever the C library's locale.
#pragma once

#include <string>

#include <tavro/serialization/detail/unicode_text.hpp>
#include <tavro/serialization/level.hpp>

static_assert(tavro::serialization::implementation_level<std::string>::value ==
                      tavro::serialization::primitive_type &&
                  tavro::serialization::implementation_level<std::wstring>::value ==
                      tavro::serialization::primitive_type,
              "strings are primitive values of every archive");

namespace tavro {
namespace serialization {
namespace detail {

template <class CharT>
struct is_unicode_code_unit : std::false_type {};
template <>
struct is_unicode_code_unit<char16_t> : std::true_type {};
template <>
struct is_unicode_code_unit<char32_t> : std::true_type {};
#if defined(__cpp_char8_t)
template <>
struct is_unicode_code_unit<char8_t> : std::true_type {};
#endif

}  // namespace detail

// Values, like the other strings: no class information, never tracked.
template <>
struct implementation_level<std::u16string>
    : std::integral_constant<level_type, object_serializable> {};
template <>
struct implementation_level<std::u32string>
    : std::integral_constant<level_type, object_serializable> {};
#if defined(__cpp_char8_t)
template <>
struct implementation_level<std::u8string>
    : std::integral_constant<level_type, object_serializable> {};
#endif

/// Saves or loads a `std::u16string`, `std::u32string` or `std::u8string`: in XML as its
/// characters, in the binary and text archives by code unit.
template <class Archive, class CharT,
          std::enable_if_t<detail::is_unicode_code_unit<CharT>::value, int> = 0>
void serialize(Archive& ar, std::basic_string<CharT>& s, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_unicode_text(ar, s);
  } else {
    detail::load_unicode_text(ar, s);
  }
}

}  // namespace serialization
}  // namespace tavro
