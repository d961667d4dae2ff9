// utf8_codecvt_facet: wide characters to and from the 31-bit UTF-8 of RFC 2279.
#include <tavro/detail/utf8_codecvt_facet.hpp>

#include <cstdint>
#include <cstring>  // std::memcpy: eight bytes of any alignment as one word

#if defined(__SSE2__)
#include <emmintrin.h>  // sixteen bytes at a time, on every x86-64
#endif

namespace tavro {
namespace archive {
namespace detail {

namespace {

// Indexed by the number of continuation bytes: added to the top bits of a value to form its
// lead byte on output, subtracted from the lead byte on input.
constexpr unsigned char octet1_modifier_table[] = {0x00, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};

// 0x80-0xBF: a byte that continues a sequence.
constexpr bool continues(unsigned char octet) { return (octet & 0xc0) == 0x80; }

// Copies the ASCII bytes that begin [from, end) to `to` and returns the first other byte, or
// `end`: sixteen bytes at a time, then eight, then one. `to` must have room for every byte of
// the range: each block is stored whole, so the units after the ASCII ones (after `to_next`,
// where the conversion stops there) may hold the widened bytes that followed. Storing only
// the ASCII ones, a loop of varying length, measured as slow as the byte loop on mixed text.
inline const unsigned char* widen_ascii(const unsigned char* from, const unsigned char* end,
                                        wchar_t*& to) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (end - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpacklo_epi16(high, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), _mm_unpackhi_epi16(high, zero));
    // A set top bit marks each byte that is not ASCII.
    const unsigned others = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (others != 0) {
      const int ascii = __builtin_ctz(others);
      to += ascii;
      return from + ascii;
    }
    from += 16;
    to += 16;
  }
#endif
  while (end - from >= 8) {
    std::uint64_t eight;
    std::memcpy(&eight, from, 8);
    if ((eight & 0x8080808080808080u) != 0) break;
    for (int i = 0; i != 8; ++i) to[i] = static_cast<wchar_t>(from[i]);
    from += 8;
    to += 8;
  }
  while (from != end && *from < 0x80) *to++ = static_cast<wchar_t>(*from++);
  return from;
}

}  // namespace

utf8_codecvt_facet::utf8_codecvt_facet(std::size_t no_locale_manage)
    : std::codecvt<wchar_t, char, std::mbstate_t>(no_locale_manage) {}

utf8_codecvt_facet::~utf8_codecvt_facet() = default;

unsigned int utf8_codecvt_facet::get_octet_count(unsigned char lead_octet) {
  if (lead_octet <= 0x7f) return 1;
  // 0x80-0xBF cannot lead; counting it as the start of a 6-byte sequence is what do_length
  // does with a stray continuation byte.
  if (0xc0 <= lead_octet && lead_octet <= 0xdf) return 2;
  if (0xe0 <= lead_octet && lead_octet <= 0xef) return 3;
  if (0xf0 <= lead_octet && lead_octet <= 0xf7) return 4;
  if (0xf8 <= lead_octet && lead_octet <= 0xfb) return 5;
  return 6;
}

unsigned int utf8_codecvt_facet::get_cont_octet_out_count(wchar_t word) {
  const auto value = static_cast<std::int32_t>(word);
  if (value <= 0x7f) return 0;
  if (value <= 0x7ff) return 1;
  if (value <= 0xffff) return 2;
  if (value <= 0x1fffff) return 3;
  if (value <= 0x3ffffff) return 4;
  return 5;
}

static_assert(sizeof(wchar_t) == 4, "utf8_codecvt_facet is written for a 32-bit wchar_t");

std::codecvt_base::result utf8_codecvt_facet::do_out(
    state_type& /*state*/, const intern_type* from, const intern_type* from_end,
    const intern_type*& from_next, extern_type* to, extern_type* to_end,
    extern_type*& to_next) const {
  while (from != from_end && to != to_end) {
    const std::ptrdiff_t room = to_end - to;
    const intern_type* const run_end = from_end - from < room ? from_end : from + room;
    // Runs of ASCII, the bulk of most text, skip the general steps. (Testing eight units at a
    // time measured slower on mixed text, whose ASCII runs are short.)
    while (from != run_end && static_cast<std::uint32_t>(*from) < 0x80)
      *to++ = static_cast<extern_type>(*from++);
    if (from == run_end) continue;

    if (!encodes(*from)) {
      // No sequence stands for it: writing any byte in its place would forge another
      // character (its low byte could be a "<").
      from_next = from;
      to_next = to;
      return error;
    }
    const auto value = static_cast<std::uint32_t>(*from);
    const unsigned int cont_octet_count = get_cont_octet_out_count(*from);
    if (static_cast<std::size_t>(to_end - to) <= cont_octet_count) {
      // Not room for the whole sequence: the character is not consumed and none of its bytes
      // count as written.
      from_next = from;
      to_next = to;
      return partial;
    }
    unsigned int shift_exponent = 6 * cont_octet_count;
    *to++ = static_cast<extern_type>(octet1_modifier_table[cont_octet_count] +
                                     (value >> shift_exponent));
    while (shift_exponent != 0) {
      shift_exponent -= 6;
      *to++ = static_cast<extern_type>(0x80 + ((value >> shift_exponent) & 0x3f));
    }
    ++from;
  }
  from_next = from;
  to_next = to;
  return from == from_end ? ok : partial;
}

std::codecvt_base::result utf8_codecvt_facet::do_unshift(state_type& /*state*/, extern_type* to,
                                                         extern_type* /*to_end*/,
                                                         extern_type*& to_next) const {
  to_next = to;
  return ok;
}

std::codecvt_base::result utf8_codecvt_facet::do_in(
    state_type& /*state*/, const extern_type* from_chars, const extern_type* from_end_chars,
    const extern_type*& from_next, intern_type* to, intern_type* to_end,
    intern_type*& to_next) const {
  auto from = reinterpret_cast<const unsigned char*>(from_chars);
  const auto from_end = reinterpret_cast<const unsigned char*>(from_end_chars);
  const auto report = [&](const unsigned char* at, result r) {
    from_next = reinterpret_cast<const extern_type*>(at);
    to_next = to;
    return r;
  };

  while (from != from_end && to != to_end) {
    const std::ptrdiff_t room = to_end - to;
    const unsigned char* const run_end = from_end - from < room ? from_end : from + room;
    // Runs of ASCII in blocks (markup and most text); a sequence that follows another goes
    // straight to the steps below.
    if (*from < 0x80) {
      from = widen_ascii(from, run_end, to);
      if (from == run_end) continue;
    }

    // Whole, sound sequences of two to four bytes (every Unicode character) in one step; the
    // general steps below take the longer ones and everything damaged or cut off, and give
    // these the same values.
    const std::ptrdiff_t left = from_end - from;
    const unsigned lead_byte = from[0];
    if (lead_byte >= 0xc0 && lead_byte <= 0xdf && left >= 2 && continues(from[1])) {
      *to++ = static_cast<intern_type>((lead_byte & 0x1fu) << 6 | (from[1] & 0x3fu));
      from += 2;
      continue;
    }
    if (lead_byte >= 0xe0 && lead_byte <= 0xef && left >= 3 && continues(from[1]) &&
        continues(from[2])) {
      *to++ = static_cast<intern_type>((lead_byte & 0x0fu) << 12 | (from[1] & 0x3fu) << 6 |
                                       (from[2] & 0x3fu));
      from += 3;
      continue;
    }
    if (lead_byte >= 0xf0 && lead_byte <= 0xf7 && left >= 4 && continues(from[1]) &&
        continues(from[2]) && continues(from[3])) {
      *to++ = static_cast<intern_type>((lead_byte & 0x07u) << 18 | (from[1] & 0x3fu) << 12 |
                                       (from[2] & 0x3fu) << 6 | (from[3] & 0x3fu));
      from += 4;
      continue;
    }

    // A damaged sequence stops the conversion at its first byte, so that a stream reports
    // it there instead of resuming in the middle and losing its bytes.
    const unsigned char* const lead = from;
    if (invalid_leading_octet(*lead)) return report(lead, error);
    const unsigned int cont_octet_count = get_cont_octet_count(*lead);
    const bool cut_off = static_cast<std::size_t>(from_end - lead) <= cont_octet_count;
    const unsigned char* const sequence_end = cut_off ? from_end : lead + cont_octet_count + 1;
    std::uint32_t ucs_result = *lead - octet1_modifier_table[cont_octet_count];
    for (const unsigned char* octet = lead + 1; octet != sequence_end; ++octet) {
      if (invalid_continuing_octet(*octet)) return report(lead, error);
      ucs_result = ucs_result * 64 + (*octet - 0x80u);
    }
    if (cut_off) return report(lead, partial);  // the rest may follow
    from = sequence_end;
    *to++ = static_cast<intern_type>(ucs_result);
  }
  return report(from, from == from_end ? ok : partial);
}

int utf8_codecvt_facet::do_encoding() const noexcept { return 0; }

bool utf8_codecvt_facet::do_always_noconv() const noexcept { return false; }

int utf8_codecvt_facet::do_length(state_type& /*state*/, const extern_type* from_chars,
                                  const extern_type* from_end_chars,
                                  std::size_t max_limit) const {
  auto from = reinterpret_cast<const unsigned char*>(from_chars);
  const auto from_end = reinterpret_cast<const unsigned char*>(from_end_chars);
  const unsigned char* next = from;
  for (std::size_t taken = 0; taken < max_limit && next != from_end; ++taken) {
    const unsigned int length = get_octet_count(*next);
    if (static_cast<std::size_t>(from_end - next) < length) break;  // an incomplete last one
    next += length;
  }
  return static_cast<int>(next - from);
}

int utf8_codecvt_facet::do_max_length() const noexcept { return 6; }

}  // namespace detail
}  // namespace archive
}  // namespace tavro
