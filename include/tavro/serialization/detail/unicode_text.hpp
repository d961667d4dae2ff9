// What the headers of standard text types share: how each archive stores a string of Unicode
// code units (the XML archives as characters, the others by code unit) and the conversions
// between UTF-8, UTF-16, UTF-32 and wide characters, done here so that they never depend on
// the C library's locale.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <type_traits>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/detail/iserializer.hpp>
#include <tavro/archive/detail/oserializer.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/serialization/array_optimization.hpp>

namespace tavro {
namespace archive {
template <class Archive>
class basic_xml_oarchive;
template <class Archive>
class basic_xml_iarchive;
}  // namespace archive

namespace serialization {
namespace detail {

/// Whether Archive is one of the XML archives, which store text as characters.
template <class Archive>
constexpr bool is_xml_archive() {
  return std::is_base_of<archive::basic_xml_oarchive<Archive>, Archive>::value ||
         std::is_base_of<archive::basic_xml_iarchive<Archive>, Archive>::value;
}

/// Whether `c` is a Unicode scalar value: a code point that is not a surrogate.
constexpr bool is_scalar_value(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

/// Appends code point `c` (a scalar value) to `s` in the encoding of its code unit type:
/// UTF-8 for `char` and `char8_t`, UTF-16 for `char16_t` (and a 16-bit `wchar_t`), UTF-32
/// otherwise.
template <class CharT>
void append_code_point(std::basic_string<CharT>& s, char32_t c) {
  if constexpr (sizeof(CharT) == 1) {
    if (c < 0x80) {
      s += static_cast<CharT>(c);
    } else if (c < 0x800) {
      s += static_cast<CharT>(0xC0 | (c >> 6));
      s += static_cast<CharT>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<CharT>(0xE0 | (c >> 12));
      s += static_cast<CharT>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<CharT>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<CharT>(0xF0 | (c >> 18));
      s += static_cast<CharT>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<CharT>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<CharT>(0x80 | (c & 0x3F));
    }
  } else if constexpr (sizeof(CharT) == 2) {
    if (c < 0x10000) {
      s += static_cast<CharT>(c);
    } else {
      s += static_cast<CharT>(0xD800 + ((c - 0x10000) >> 10));
      s += static_cast<CharT>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  } else {
    s += static_cast<CharT>(c);
  }
}

/// Reads the code point that starts at `s[i]` in the encoding of CharT (as above) and moves
/// `i` past it. Returns false, with `i` unspecified, for anything that is not a whole scalar
/// value in its shortest form: a stray or missing continuation byte, an overlong form, a lone
/// surrogate, a value above 0x10FFFF.
template <class CharT>
bool next_code_point(const std::basic_string<CharT>& s, std::size_t& i, char32_t& c) {
  using unit_type = std::make_unsigned_t<CharT>;
  const auto unit = [&](std::size_t at) {
    return static_cast<char32_t>(static_cast<unit_type>(s[at]));
  };
  const char32_t first = unit(i++);
  if constexpr (sizeof(CharT) == 1) {
    std::size_t continuation;
    char32_t smallest;
    if (first < 0x80) {
      c = first;
      return true;
    } else if ((first & 0xE0) == 0xC0) {
      continuation = 1;
      smallest = 0x80;
      c = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
      continuation = 2;
      smallest = 0x800;
      c = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
      continuation = 3;
      smallest = 0x10000;
      c = first & 0x07;
    } else {
      return false;
    }
    if (s.size() - i < continuation) return false;
    for (; continuation != 0; --continuation) {
      const char32_t next = unit(i++);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    return c >= smallest && is_scalar_value(c);
  } else if constexpr (sizeof(CharT) == 2) {
    c = first;
    if (first < 0xD800 || first > 0xDFFF) return true;
    if (first > 0xDBFF || i == s.size()) return false;  // a trail first, or a lead alone
    const char32_t trail = unit(i++);
    if (trail < 0xDC00 || trail > 0xDFFF) return false;
    c = 0x10000 + ((first - 0xD800) << 10) + (trail - 0xDC00);
    return true;
  } else {
    c = first;
    return is_scalar_value(c);
  }
}

/// `s` re-encoded in the code units of To. Returns false, leaving `out` unspecified, when `s`
/// is not valid text of its encoding.
template <class To, class From>
bool convert_text(const std::basic_string<From>& s, std::basic_string<To>& out) {
  out.clear();
  out.reserve(s.size());
  char32_t c = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (!next_code_point(s, i, c)) return false;
    append_code_point(out, c);
  }
  return true;
}

/// Saves the text `s` (code units of UTF-8, UTF-16 or UTF-32) as the value that stands where
/// it is named: on the XML archives as its characters, so that any XML tool reads it (text
/// that is not valid Unicode throws `dataflow_exception` with `invalid_conversion` before
/// anything is written); on the binary archives as its length and code units in their native
/// bytes; on the others as its length and one wide character per code unit, as a
/// `std::wstring`. Every string of code units comes back unchanged from the last two.
template <class Archive, class CharT>
void save_unicode_text(Archive& ar, const std::basic_string<CharT>& s) {
  if constexpr (is_xml_archive<Archive>()) {
    std::wstring characters;
    if (!convert_text(s, characters))
      throw archive::iterators::dataflow_exception(
          archive::iterators::dataflow_exception::invalid_conversion);
    archive::save(ar, characters);
  } else if constexpr (use_array_optimization<Archive>::value) {
    archive::save(ar, s.size());
    ar.save_binary(s.data(), s.size() * sizeof(CharT));
  } else {
    static_assert(sizeof(CharT) <= sizeof(wchar_t), "a code unit must fit in a wide character");
    std::wstring units(s.size(), L'\0');
    for (std::size_t i = 0; i != s.size(); ++i)
      units[i] = static_cast<wchar_t>(static_cast<std::make_unsigned_t<CharT>>(s[i]));
    archive::save(ar, units);
  }
}

/// Loads what `save_unicode_text` saved into `s`. Characters that the encoding of CharT cannot
/// hold, and code units out of its range, are `stream_error`; `s` then keeps its value.
template <class Archive, class CharT>
void load_unicode_text(Archive& ar, std::basic_string<CharT>& s) {
  std::basic_string<CharT> loaded;
  if constexpr (is_xml_archive<Archive>()) {
    std::wstring characters;
    archive::load(ar, characters);
    if (!convert_text(characters, loaded))
      throw archive::archive_exception(archive::archive_exception::stream_error);
  } else if constexpr (use_array_optimization<Archive>::value) {
    std::size_t length = 0;
    archive::load(ar, length);
    ar.load_characters(loaded, length);
  } else {
    std::wstring units;
    archive::load(ar, units);
    loaded.resize(units.size());
    for (std::size_t i = 0; i != units.size(); ++i) {
      const auto unit = static_cast<std::make_unsigned_t<wchar_t>>(units[i]);
      if constexpr (sizeof(CharT) < sizeof(wchar_t)) {
        if (unit > std::numeric_limits<std::make_unsigned_t<CharT>>::max())
          throw archive::archive_exception(archive::archive_exception::stream_error);
      }
      loaded[i] = static_cast<CharT>(unit);
    }
  }
  s.swap(loaded);
}

}  // namespace detail
}  // namespace serialization
}  // namespace tavro
