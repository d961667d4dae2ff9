// Readers of the tags and string values as the XML writer writes them: plain loops that take
// exactly what the grammar's rules take for those shapes, and step aside for any other text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>  // four wide units at a time, on every x86-64
#endif

namespace tavro {
namespace archive {
namespace plain_markup {

#if defined(__SSE2__)
// The units of a text four at a time, as one register each where wchar_t has four bytes.
inline __m128i load_four(const wchar_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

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

// The value of a decimal digit, or 10 or more for any other unit.
inline std::uint32_t digit_value(wchar_t c) {
  return static_cast<std::uint32_t>(c) - std::uint32_t{L'0'};  // negative values become large
}

// Calls step(0), step(1), ... while each returns true: a loop unrolled.
template <class Step, std::size_t... at>
inline void unrolled(Step step, std::index_sequence<at...>) {
  static_cast<void>((step(at) && ...));
}

// Reads one to nine decimal digits followed by `quote`: a value that cannot overflow. One past
// the quote, or null for any other text.
inline const wchar_t* read_small_number(const wchar_t* p, const wchar_t* last, wchar_t quote,
                                        std::uint32_t& value) {
  std::uint32_t n = 0;
  std::ptrdiff_t count = 0;
  if (last - p > 9) {
    // Nine digits and the unit after them lie in range: no test of the bounds per digit. A
    // tenth digit is then refused as no quote.
    unrolled(
        [&](std::ptrdiff_t at) {
          const std::uint32_t digit = digit_value(p[at]);
          if (digit >= 10) return false;
          n = n * 10 + digit;
          count = at + 1;
          return true;
        },
        std::make_index_sequence<9>());
  } else {
    for (std::uint32_t digit; count != last - p && (digit = digit_value(p[count])) < 10; ++count)
      n = n * 10 + digit;
    if (count == last - p) return nullptr;
  }
  if (count == 0 || p[count] != quote) return nullptr;
  value = n;
  return p + count + 1;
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

// The bookkeeping attributes.
enum class attribute { class_id, class_id_reference, object_id, object_reference, class_name,
                       tracking_level, version, other };

// Whether the units at `p`, at least as many as those of `name` before its terminator, are
// those units. Inline, as the length is known here: four units at a time, the last four
// overlapping the ones before when the length is no multiple of four.
template <std::size_t size>
inline bool same_units(const wchar_t* p, const wchar_t (&name)[size]) {
  constexpr std::size_t length = size - 1;
#if defined(__SSE2__)
  if constexpr (sizeof(wchar_t) == 4 && length >= 4) {
    const auto differ = [&](std::size_t at) {
      return _mm_xor_si128(load_four(p + at), load_four(name + at));
    };
    __m128i bits = differ(length - 4);
    for (std::size_t at = 0; at + 4 < length; at += 4) bits = _mm_or_si128(bits, differ(at));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(bits, _mm_setzero_si128())) == 0xFFFF;
  }
#endif
  std::uint32_t bits = 0;
  for (std::size_t at = 0; at != length; ++at)
    bits |= static_cast<std::uint32_t>(p[at]) ^ static_cast<std::uint32_t>(name[at]);
  return bits == 0;
}

// Reads the rest of a start tag from the end of its name, in [p, last):
// bookkeeping attributes, each once, as name="value" or name='value' after white space, with
// numbers of up to nine digits (a class id may have a minus sign) and a class name of ASCII
// without references, then ">" or "/>". One past the tag, with `tag` filled; null for any
// other text, which the rules then read.
inline const wchar_t* read_attributes(const wchar_t* p, const wchar_t* last, start_tag& tag) {
  unsigned seen = 0;
  // A class id is read as its magnitude and sign, and set once the whole tag is read.
  std::uint32_t class_id = 0;
  bool negative = false;
  const auto read = [&](const wchar_t* end) {
    tag.class_id =
        negative ? -static_cast<std::int32_t>(class_id) : static_cast<std::int32_t>(class_id);
    return end;
  };
  for (;;) {
    const wchar_t* const before_space = p;
    while (p != last && is_space(*p)) ++p;
    if (p == last) return nullptr;
    if (*p == L'>') return read(p + 1);
    if (*p == L'/') {
      if (last - p < 2 || p[1] != L'>') return nullptr;
      tag.empty_element = true;
      return read(p + 2);
    }
    if (p == before_space) return nullptr;  // attributes stand apart
    // Which of ours the attribute is, by its whole name and "=", stepped over. Names that share
    // a start are told apart by one character first, so that each costs one whole comparison;
    // the shortest of each start is in range for that character.
    attribute which = attribute::other;
    const auto named = [&](const auto& name_and_equals, attribute name) {
      constexpr std::ptrdiff_t length = sizeof name_and_equals / sizeof(wchar_t) - 1;
      if (last - p < length || !same_units(p, name_and_equals)) return;
      p += length;
      which = name;
    };
    switch (*p) {
      case L'c':
        if (last - p < 9) return nullptr;
        if (p[6] == L'n') {
          named(L"class_name=", attribute::class_name);
        } else if (p[8] == L'=') {
          named(L"class_id=", attribute::class_id);
        } else {
          named(L"class_id_reference=", attribute::class_id_reference);
        }
        break;
      case L'o':
        if (last - p < 10) return nullptr;
        if (p[7] == L'i') {
          named(L"object_id=", attribute::object_id);
        } else {
          named(L"object_reference=", attribute::object_reference);
        }
        break;
      case L't':
        named(L"tracking_level=", attribute::tracking_level);
        break;
      case L'v':
        named(L"version=", attribute::version);
        break;
      default:
        break;
    }
    if (which == attribute::other) return nullptr;
    if (last - p < 2 || (*p != L'"' && *p != L'\'')) return nullptr;
    const unsigned bit = 1u << static_cast<unsigned>(which);
    if ((seen & bit) != 0) return nullptr;
    seen |= bit;
    const wchar_t quote = *p++;
    if (which == attribute::class_name) {
      tag.class_name_first = p;
      while (p != last && *p != quote) {
        if (*p < 0x20 || *p >= 0x7F || *p == L'&') return nullptr;
        ++p;
      }
      if (p == last) return nullptr;
      tag.class_name_last = p++;
      continue;
    }
    // A number: one place to read it, which keeps the digit loop inline.
    std::uint32_t* number = &tag.version;
    bool* has = &tag.has_version;
    switch (which) {
      case attribute::class_id:
      case attribute::class_id_reference:
        negative = *p == L'-';
        p += negative ? 1 : 0;
        number = &class_id;
        has = &tag.has_class_id;
        break;
      case attribute::object_id:
      case attribute::object_reference:
        if (*p != L'_') return nullptr;
        ++p;
        number = &tag.object_id;
        has = &tag.has_object_id;
        break;
      case attribute::tracking_level:
        number = &tag.tracking_level;
        has = &tag.has_tracking_level;
        break;
      default:  // the version
        break;
    }
    p = read_small_number(p, last, quote, *number);
    if (p == nullptr) return nullptr;
    *has = true;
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
// The units of `units` that are "&" or `special`, with all bits set.
inline __m128i special_units(__m128i units, __m128i ampersand, __m128i special) {
  return _mm_or_si128(_mm_cmpeq_epi32(units, ampersand), _mm_cmpeq_epi32(units, special));
}
#endif

// Finds the "<" that ends a plain string value in [p, last), passing over the text once: null
// when the text before it is not plain ("&", or a carriage return where line ends are
// normalised), when there is no "<" in the range, or when it opens a comment or processing
// instruction or is the range's last character, which tells neither.
inline const wchar_t* find_plain_text_end(const wchar_t* p, const wchar_t* last,
                                          bool normalize_line_ends) {
  const wchar_t special = second_special(normalize_line_ends);
  const wchar_t* end = nullptr;
#if defined(__SSE2__)
  if constexpr (sizeof(wchar_t) == 4) {
    const __m128i less = _mm_set1_epi32(L'<');
    const __m128i ampersand = _mm_set1_epi32(L'&');
    const __m128i other = _mm_set1_epi32(special);
    for (; last - p >= 4; p += 4) {
      const __m128i units = load_four(p);
      const int stops = _mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi32(units, less), special_units(units, ampersand, other)));
      if (stops != 0) {
        end = p + __builtin_ctz(static_cast<unsigned>(stops)) / 4;
        break;
      }
    }
  }
#endif
  if (end == nullptr) {
    end = p;
    while (end != last && *end != L'<' && !is_special(*end, special)) ++end;
  }
  if (last - end < 2 || *end != L'<' || end[1] == L'!' || end[1] == L'?') return nullptr;
  return end;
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
