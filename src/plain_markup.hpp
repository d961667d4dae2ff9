// Readers of the tags and string values as the XML writer writes them: plain loops that take
// exactly what the grammar's rules take for those shapes, and step aside for any other text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>  // four wide units at a time, on every x86-64
#endif

namespace tavro {
namespace archive {
namespace plain_markup {

// One test of a bit in place of four comparisons.
inline bool is_space(wchar_t c) {
  constexpr std::uint64_t spaces = (1ull << ' ') | (1ull << '\n') | (1ull << '\t') | (1ull << '\r');
  const auto code = static_cast<std::uint32_t>(c);  // negative values become large
  return code <= ' ' && ((spaces >> code) & 1u) != 0;
}

// The ASCII characters of names: bit 0 those that begin one, bit 1 those that continue it.
struct ascii_name_table {
  unsigned char classes[128] = {};

  constexpr ascii_name_table() {
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] = classes[c + ('a' - 'A')] = 3;
    for (int c = '0'; c <= '9'; ++c) classes[c] = 2;
    classes[int{'_'}] = classes[int{':'}] = 3;
    classes[int{'.'}] = classes[int{'-'}] = 2;
  }
};
inline constexpr ascii_name_table ascii_names{};

// The class of `c` in the table; 0 beyond ASCII.
inline unsigned name_class(wchar_t c) {
  const auto code = static_cast<std::uint32_t>(c);  // negative values become large
  return code < 128 ? ascii_names.classes[code] : 0u;
}

// Reads an ASCII name from `p`: the first character after it, which is in [p, last) and is
// no character of a name, or null when there is no such name.
inline const wchar_t* read_name(const wchar_t* p, const wchar_t* last) {
  if (p == last || (name_class(*p) & 1) == 0) return nullptr;
  do {
    ++p;
  } while (p != last && (name_class(*p) & 2) != 0);
  // A character beyond ASCII may continue the name.
  return p == last || static_cast<std::uint32_t>(*p) >= 128 ? nullptr : p;
}

// Reads the name of a tag: one followed by white space, ">" or "/".
inline const wchar_t* read_tag_name(const wchar_t* p, const wchar_t* last) {
  p = read_name(p, last);
  return p != nullptr && (*p == L'>' || is_space(*p) || *p == L'/') ? p : nullptr;
}

// Reads one to nine decimal digits followed by `quote`: a value that cannot overflow. One past
// the quote, or null for any other text.
inline const wchar_t* read_small_number(const wchar_t* p, const wchar_t* last, wchar_t quote,
                                        std::uint32_t& value) {
  const wchar_t* const first = p;
  // A tenth digit stops the loop as the quote would, and is then refused as no quote.
  const wchar_t* const limit = last - p > 9 ? p + 9 : last;
  std::uint32_t n = 0;
  for (std::uint32_t digit; p != limit && (digit = static_cast<std::uint32_t>(*p - L'0')) < 10;
       ++p)
    n = n * 10 + digit;
  if (p == first || p == last || *p != quote) return nullptr;
  value = n;
  return p + 1;
}

// What a start tag carries after its name, kept apart until the whole tag has been read.
struct start_tag {
  const wchar_t* class_name_first = nullptr;  // null when the tag has none
  const wchar_t* class_name_last = nullptr;
  std::int32_t class_id = 0;
  std::uint32_t object_id = 0, version = 0, tracking_level = 0;
  bool has_class_id = false, has_object_id = false, has_version = false,
       has_tracking_level = false, empty_element = false;
};

// The bookkeeping attributes, by whole name.
enum class attribute { class_id, class_id_reference, object_id, object_reference, class_name,
                       tracking_level, version, other };

// Which of ours is the attribute at `p`, its whole name followed by "=", which `equals` is set
// to; `other` when it is none of them.
inline attribute attribute_at(const wchar_t* p, const wchar_t* last, const wchar_t*& equals) {
  const auto named = [&](const wchar_t* name_and_equals, std::size_t length) {
    if (last - p < static_cast<std::ptrdiff_t>(length) ||
        std::char_traits<wchar_t>::compare(p, name_and_equals, length) != 0)
      return false;
    equals = p + length - 1;
    return true;
  };
  // Names that share a start are told apart by one character first, so that each attribute
  // costs one whole comparison; the shortest of each start is in range for that character.
  switch (*p) {
    case L'c':
      if (last - p < 9) break;
      if (p[6] == L'n') return named(L"class_name=", 11) ? attribute::class_name : attribute::other;
      if (p[8] == L'=') return named(L"class_id=", 9) ? attribute::class_id : attribute::other;
      return named(L"class_id_reference=", 19) ? attribute::class_id_reference : attribute::other;
    case L'o':
      if (last - p < 10) break;
      if (p[7] == L'i') return named(L"object_id=", 10) ? attribute::object_id : attribute::other;
      return named(L"object_reference=", 17) ? attribute::object_reference : attribute::other;
    case L't':
      if (named(L"tracking_level=", 15)) return attribute::tracking_level;
      break;
    case L'v':
      if (named(L"version=", 8)) return attribute::version;
      break;
    default:
      break;
  }
  return attribute::other;
}

// Reads the rest of a start tag from the end of its name, in [p, last):
// bookkeeping attributes, each once, as name="value" or name='value' after white space, with
// numbers of up to nine digits (a class id may have a minus sign) and a class name of ASCII
// without references, then ">" or "/>". One past the tag, with `tag` filled; null for any
// other text, which the rules then read.
inline const wchar_t* read_attributes(const wchar_t* p, const wchar_t* last, start_tag& tag) {
  unsigned seen = 0;
  for (;;) {
    const wchar_t* const before_space = p;
    while (p != last && is_space(*p)) ++p;
    if (p == last) return nullptr;
    if (*p == L'>') return p + 1;
    if (*p == L'/') {
      if (last - p < 2 || p[1] != L'>') return nullptr;
      tag.empty_element = true;
      return p + 2;
    }
    if (p == before_space) return nullptr;  // attributes stand apart
    const wchar_t* equals = nullptr;
    const attribute which = attribute_at(p, last, equals);
    if (which == attribute::other) return nullptr;
    p = equals;
    if (last - p < 3 || (p[1] != L'"' && p[1] != L'\'')) return nullptr;
    const unsigned bit = 1u << static_cast<unsigned>(which);
    if ((seen & bit) != 0) return nullptr;
    seen |= bit;
    const wchar_t quote = p[1];
    p += 2;
    switch (which) {
      case attribute::class_id:
      case attribute::class_id_reference: {
        const bool negative = *p == L'-';
        std::uint32_t n = 0;
        p = read_small_number(p + (negative ? 1 : 0), last, quote, n);
        if (p == nullptr) return nullptr;
        tag.class_id = negative ? -static_cast<std::int32_t>(n) : static_cast<std::int32_t>(n);
        tag.has_class_id = true;
        break;
      }
      case attribute::object_id:
      case attribute::object_reference:
        if (*p != L'_') return nullptr;
        p = read_small_number(p + 1, last, quote, tag.object_id);
        if (p == nullptr) return nullptr;
        tag.has_object_id = true;
        break;
      case attribute::tracking_level:
        p = read_small_number(p, last, quote, tag.tracking_level);
        if (p == nullptr) return nullptr;
        tag.has_tracking_level = true;
        break;
      case attribute::version:
        p = read_small_number(p, last, quote, tag.version);
        if (p == nullptr) return nullptr;
        tag.has_version = true;
        break;
      default:  // the class name
        tag.class_name_first = p;
        while (p != last && *p != quote) {
          if (*p < 0x20 || *p >= 0x7F || *p == L'&') return nullptr;
          ++p;
        }
        if (p == last) return nullptr;
        tag.class_name_last = p++;
        break;
    }
  }
}

// Reads `name` at `p` in [p, last), where it must be an ASCII name: one past it, or null when
// the text there is another, or `name` is empty, goes beyond ASCII or is no name. What follows
// is the caller's to check.
[[gnu::always_inline]] inline const wchar_t* read_expected_name(const wchar_t* p,
                                                                 const wchar_t* last,
                                                                 const char* name) {
  // A unit equal to the byte, which must be ASCII of the class `wanted`.
  const auto matches = [&](unsigned char c, unsigned wanted) {
    return p != last && static_cast<std::uint32_t>(*p) == c && c < 128 &&
           (ascii_names.classes[c] & wanted) != 0;
  };
  if (!matches(static_cast<unsigned char>(*name), 1)) return nullptr;
  for (++p, ++name; *name != '\0'; ++p, ++name)
    if (!matches(static_cast<unsigned char>(*name), 2)) return nullptr;
  return p;
}

// Reads a start tag's name at its "<" in [p, last): `name` where it is not null, any ASCII name
// otherwise, followed by white space, ">" or "/", which the result points to; null for any
// other text.
[[gnu::always_inline]] inline const wchar_t* read_start_tag_name(const wchar_t* p,
                                                                  const wchar_t* last,
                                                                  const char* name) {
  if (p == last || *p != L'<') return nullptr;
  if (name == nullptr) return read_tag_name(p + 1, last);
  p = read_expected_name(p + 1, last, name);
  return p != nullptr && p != last && (*p == L'>' || is_space(*p) || *p == L'/') ? p : nullptr;
}

// Reads an end tag at its "<" in [p, last): "</", `name` where it is not null or else any ASCII
// name, white space and ">". One past the ">", with the name ending at `name_last`; null for
// any other text.
[[gnu::always_inline]] inline const wchar_t* read_end_tag(const wchar_t* p, const wchar_t* last,
                                                           const char* name,
                                                           const wchar_t*& name_last) {
  if (last - p < 2 || p[0] != L'<' || p[1] != L'/') return nullptr;
  p = name == nullptr ? read_tag_name(p + 2, last) : read_expected_name(p + 2, last, name);
  if (p == nullptr) return nullptr;
  name_last = p;
  while (p != last && is_space(*p)) ++p;
  if (p == last || *p != L'>') return nullptr;
  return p + 1;
}

// Finds the "<" that ends a string value in [p, last): null when there is none in the range, or
// when it opens a comment or processing instruction or is the range's last character, which
// tells neither.
inline const wchar_t* find_text_end(const wchar_t* p, const wchar_t* last) {
  const wchar_t* const end =
      std::char_traits<wchar_t>::find(p, static_cast<std::size_t>(last - p), L'<');
  if (end == nullptr || last - end < 2 || end[1] == L'!' || end[1] == L'?') return nullptr;
  return end;
}

// The character that makes a text other than plain beside "&": a carriage return where line
// ends are normalised, and otherwise "&" again.
inline wchar_t second_special(bool normalize_line_ends) {
  return normalize_line_ends ? L'\r' : L'&';
}

// Whether `c` is "&" or `special`: one of the characters that make a text other than plain.
inline bool is_special(wchar_t c, wchar_t special) { return (c == L'&') | (c == special); }

#if defined(__SSE2__)
// The units of a text four at a time, as one register each where wchar_t has four bytes.
inline __m128i load_four(const wchar_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The units of `units` that are "&" or `special`, with all bits set.
inline __m128i special_units(__m128i units, __m128i ampersand, __m128i special) {
  return _mm_or_si128(_mm_cmpeq_epi32(units, ampersand), _mm_cmpeq_epi32(units, special));
}
#endif

// Whether [p, last) is plain text: no "&", and no carriage return where line ends are
// normalised.
inline bool is_plain_text(const wchar_t* p, const wchar_t* last, bool normalize_line_ends) {
  const wchar_t special = second_special(normalize_line_ends);
#if defined(__SSE2__)
  if constexpr (sizeof(wchar_t) == 4) {
    const __m128i ampersand = _mm_set1_epi32(L'&');
    const __m128i other = _mm_set1_epi32(special);
    __m128i found = _mm_setzero_si128();
    for (; last - p >= 4; p += 4) {
      found = _mm_or_si128(found, special_units(load_four(p), ampersand, other));
    }
    if (_mm_movemask_epi8(found) != 0) return false;
  }
#endif
  bool found = false;
  for (; p != last; ++p) found |= is_special(*p, special);
  return !found;
}

// Copies the `length` units at `p` to `out` as bytes, and tells whether they are plain text
// of ASCII only, which the copy then is. Eight units at a time, the last eight overlapping
// the ones before when the length is no multiple of eight; shorter texts one by one.
inline bool narrow_plain_ascii(const wchar_t* p, std::size_t length, bool normalize_line_ends,
                               char* out) {
  const wchar_t special = second_special(normalize_line_ends);
#if defined(__SSE2__)
  if constexpr (sizeof(wchar_t) == 4) {
    if (length >= 8) {
      const __m128i ampersand = _mm_set1_epi32(L'&');
      const __m128i other = _mm_set1_epi32(special);
      __m128i bits = _mm_setzero_si128();
      __m128i found = _mm_setzero_si128();
      const auto eight = [&](std::size_t at) {
        const __m128i low = load_four(p + at);
        const __m128i high = load_four(p + at + 4);
        bits = _mm_or_si128(bits, _mm_or_si128(low, high));
        found = _mm_or_si128(found, _mm_or_si128(special_units(low, ampersand, other),
                                                 special_units(high, ampersand, other)));
        // Saturating packs keep every ASCII unit as it is; the others are refused below.
        const __m128i words = _mm_packs_epi32(low, high);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(words, words));
      };
      std::size_t at = 0;
      for (; length - at >= 8; at += 8) eight(at);
      if (at != length) eight(length - 8);
      // A unit beyond ASCII, or negative, has a bit set above the seventh.
      const __m128i refused = _mm_or_si128(found, _mm_andnot_si128(_mm_set1_epi32(0x7F), bits));
      return _mm_movemask_epi8(_mm_cmpeq_epi32(refused, _mm_setzero_si128())) == 0xFFFF;
    }
  }
#endif
  std::uint32_t bits = 0;
  bool found = false;
  for (std::size_t i = 0; i != length; ++i) {
    const wchar_t c = p[i];
    bits |= static_cast<std::uint32_t>(c);
    found |= is_special(c, special);
    out[i] = static_cast<char>(c);
  }
  return bits < 0x80 && !found;
}

}  // namespace plain_markup
}  // namespace archive
}  // namespace tavro
