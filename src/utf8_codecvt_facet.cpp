// utf8_codecvt_facet: wide characters to and from the 31-bit UTF-8 of RFC 2279.
#include <tavro/detail/utf8_codecvt_facet.hpp>

#include <cstdint>
#include <cstring>  // std::memcpy: eight bytes of any alignment as one word

#if defined(__SSE2__)
#include <emmintrin.h>  // sixteen bytes at a time, on every x86-64
#if defined(__GNUC__)
#include <immintrin.h>  // byte shuffles and 64-byte vectors, in the code for processors with them
#endif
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

#if defined(__SSE2__)
// The sixteen bytes of `bytes` widened to sixteen units at `to`.
inline void store_widened(wchar_t* to, __m128i bytes) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_unpacklo_epi8(bytes, zero);
  const __m128i high = _mm_unpackhi_epi8(bytes, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(low, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(low, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpacklo_epi16(high, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), _mm_unpackhi_epi16(high, zero));
}

#endif

// Copies the ASCII bytes that begin [from, end) to `to` and returns the first other byte, or
// `end`: sixteen bytes at a time, then eight, then one. `to` must have room for every byte of
// the range: each block is stored whole, so the units after the ASCII ones (after `to_next`,
// where the conversion stops there) may hold the widened bytes that followed. Storing only
// the ASCII ones, a loop of varying length, measured as slow as the byte loop on mixed text.
inline const unsigned char* widen_ascii(const unsigned char* from, const unsigned char* end,
                                        wchar_t*& to) {
#if defined(__SSE2__)
  while (end - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    store_widened(to, bytes);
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

#if defined(__SSE2__) && defined(__GNUC__)  // clang too

// One bit per byte of `bytes`: those below `bound`, both compared as signed bytes.
inline unsigned below(__m128i bytes, signed char bound) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(bound))));
}

// The classes of sixteen bytes, a bit for each: the bytes that the lead bytes call for, up to
// three past the block, with `carried`, those that the block before calls for; the last byte
// of each character; and whether the block is sound: the called bytes are its continuation
// bytes, and no lead byte calls for more than three.
struct block_classes {
  unsigned called;
  unsigned ends;
  bool sound;
};

inline block_classes classify_block(__m128i bytes, unsigned non_ascii, unsigned carried) {
  // As signed bytes: 0x80-0xBF are below -64, 0xC0-0xDF below -32, 0xE0-0xEF below -16,
  // 0xF0-0xF7 below -8; ASCII is not negative.
  const unsigned continuation = below(bytes, -64);
  const unsigned lead = non_ascii & ~continuation;
  const unsigned three_or_more = non_ascii & ~below(bytes, -32);
  const unsigned four_or_more = non_ascii & ~below(bytes, -16);
  const unsigned longer = non_ascii & ~below(bytes, -8);
  const unsigned called = carried | lead << 1 | three_or_more << 2 | four_or_more << 3;
  return {called, ~(called >> 1) & 0xffffu, (((called & 0xffffu) ^ continuation) | longer) == 0};
}

// For each pattern of character ends among eight bytes (the bytes that no continuation byte
// follows), the characters that end there: how many, and the byte shuffles that put each in a
// 32-bit lane, its last byte lowest, from a source that begins four bytes earlier. A character
// after another in the eight bytes takes the bytes since that one's end, the first takes the
// four bytes up to its end, to be cut to its length at run time.
struct chunk_layout {
  alignas(16) unsigned char shuffle[2][16];
  unsigned char characters;
};

struct chunk_layouts {
  chunk_layout pattern[256];
  // Lane 0 cut to a length of 0 to 4 bytes, the other lanes kept whole.
  alignas(16) unsigned char first_length[5][16];
};

constexpr chunk_layouts make_chunk_layouts() {
  chunk_layouts layouts{};
  for (unsigned ends = 0; ends != 256; ++ends) {
    chunk_layout& layout = layouts.pattern[ends];
    for (auto& half : layout.shuffle)
      for (auto& byte : half) byte = 0x80;  // a zero
    unsigned character = 0, previous_end = 0;
    for (unsigned end = 0; end != 8; ++end) {
      if ((ends >> end & 1u) == 0) continue;
      // Sound text has at most four bytes to a character; longer gaps never reach here.
      const unsigned length = character == 0 ? 4 : end - previous_end;
      for (unsigned k = 0; k != 4 && k != length; ++k)
        layout.shuffle[character / 4][character % 4 * 4 + k] =
            static_cast<unsigned char>(end + 4 - k);
      ++character;
      previous_end = end;
    }
    layout.characters = static_cast<unsigned char>(character);
  }
  for (unsigned length = 0; length != 5; ++length)
    for (unsigned byte = 0; byte != 16; ++byte)
      layouts.first_length[length][byte] = byte >= 4 || byte < length ? 0xff : 0x00;
  return layouts;
}

constexpr chunk_layouts chunk_layout_table = make_chunk_layouts();

// Decodes the characters that end among the eight bytes of a chunk, whose value bits (0x7F of
// ASCII, 0x3F of a byte that continues a sequence, 0x1F, 0x0F, 0x07 of the lead bytes of two,
// three and four) `source` holds from four bytes before it: shuffled into lanes, then each
// lane's bytes weighed by 1, 64, 4096 and 262144 and summed. `ends` has a bit for each end in
// the chunk, `ends_before` for each in the eight bytes before it (the first character's start
// follows the last of those).
__attribute__((target("ssse3"))) inline void decode_chunk(__m128i source, unsigned ends,
                                                          unsigned ends_before, wchar_t*& to) {
  const chunk_layout& layout = chunk_layout_table.pattern[ends];
  const unsigned first_length = static_cast<unsigned>(__builtin_ctz(ends)) + 8 -
                                (31u - static_cast<unsigned>(__builtin_clz(ends_before)));
  const __m128i first_cut = _mm_load_si128(reinterpret_cast<const __m128i*>(
      chunk_layout_table.first_length[first_length < 4 ? first_length : 4]));
  const __m128i weights_of_bytes = _mm_set1_epi16(0x4001);       // 1 and 64
  const __m128i weights_of_pairs = _mm_set1_epi32(0x10000001);   // 1 and 4096
  const __m128i low = _mm_and_si128(
      _mm_shuffle_epi8(source, _mm_load_si128(reinterpret_cast<const __m128i*>(layout.shuffle[0]))),
      first_cut);
  const __m128i high =
      _mm_shuffle_epi8(source, _mm_load_si128(reinterpret_cast<const __m128i*>(layout.shuffle[1])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_madd_epi16(_mm_maddubs_epi16(low, weights_of_bytes), weights_of_pairs));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4),
                   _mm_madd_epi16(_mm_maddubs_epi16(high, weights_of_bytes), weights_of_pairs));
  to += layout.characters;
}

// Decodes whole blocks of sixteen bytes from `from`, which begins a character, while a block's
// reads and writes stay in range and its bytes are ASCII or sound sequences of two to four
// bytes, and returns where the first character not decoded begins. The blocks follow each
// other whatever they hold, so that the next one's classes need not wait on the last one's
// characters: the bytes that the lead bytes of a block call for carry over to the next, and
// a character that reaches into the next block is decoded with it.
__attribute__((target("ssse3"))) const unsigned char* decode_blocks(const unsigned char* from,
                                                                    const unsigned char* from_end,
                                                                    wchar_t*& to,
                                                                    wchar_t* to_end) {
  const unsigned char* resume = from;
  wchar_t* out = to;
  __m128i previous = _mm_setzero_si128();  // the value bits of the block before
  unsigned carried = 0;                    // the first bytes that the block before calls for
  unsigned ends_before = 0x80;             // as though a character ended just before `from`
  // The value bits of each byte, by its top four bits.
  const __m128i value_bits = _mm_setr_epi8(0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x3f,
                                           0x3f, 0x3f, 0x3f, 0x1f, 0x1f, 0x0f, 0x07);
  while (from_end - from >= 16 && to_end - out >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const unsigned non_ascii = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if ((non_ascii | carried) == 0) {
      store_widened(out, bytes);
      out += 16;
      from += 16;
      resume = from;
      previous = bytes;
      ends_before = 0x80;
      continue;
    }
    const block_classes classes = classify_block(bytes, non_ascii, carried);
    // Damage or a longer sequence: the steps after the blocks take it from `resume`.
    if (!classes.sound) break;
    carried = classes.called >> 16;
    const unsigned ends = classes.ends;

    const __m128i top = _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0f));
    const __m128i values = _mm_and_si128(bytes, _mm_shuffle_epi8(value_bits, top));
    decode_chunk(_mm_alignr_epi8(values, previous, 12), ends & 0xffu, ends_before, out);
    decode_chunk(_mm_srli_si128(values, 4), ends >> 8, ends & 0xffu, out);
    resume = from + 32 - __builtin_clz(ends);  // after the block's last end
    previous = values;
    ends_before = ends >> 8;
    from += 16;
  }
  to = out;
  return resume;
}

// Counts, as do_length's walk does from `from` (where a character begins), the characters
// that end within blocks of sixteen bytes of ASCII and sound sequences of two to four bytes,
// while they come to no more than `max_limit` in all; returns where the walk goes on, with
// `taken` counted up. A character that reaches past a block begins the next one.
const unsigned char* measure_blocks(const unsigned char* from, const unsigned char* from_end,
                                    std::size_t& taken, std::size_t max_limit) {
  while (from_end - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const block_classes classes =
        classify_block(bytes, static_cast<unsigned>(_mm_movemask_epi8(bytes)), 0);
    if (!classes.sound) break;
    // Never none: the first character ends within four bytes.
    const unsigned ends = classes.ends;
    const auto count = static_cast<std::size_t>(__builtin_popcount(ends));
    if (ends == 0 || count > max_limit - taken) break;
    taken += count;
    from += 32 - __builtin_clz(ends);  // after the block's last end
  }
  return from;
}

// The constants of decode_wide_blocks.
struct wide_block_tables {
  // For each of the four groups of sixteen positions in a block of 64 bytes, the byte indexes
  // that gather the four bytes up to each position into its 32-bit lane, its own byte lowest,
  // from the 128 bytes of the block before and the block.
  alignas(64) unsigned char group[4][64];
  // The value bits of each byte by its top four bits, in each 16-byte lane.
  alignas(64) unsigned char value_bits[64];
};

constexpr wide_block_tables make_wide_block_tables() {
  wide_block_tables made{};
  for (unsigned group = 0; group != 4; ++group)
    for (unsigned byte = 0; byte != 64; ++byte)
      made.group[group][byte] = static_cast<unsigned char>(64 + group * 16 + byte / 4 - byte % 4);
  for (unsigned byte = 0; byte != 64; ++byte) {
    const unsigned top = byte % 16;
    made.value_bits[byte] =
        top < 8 ? 0x7f : top < 12 ? 0x3f : top < 14 ? 0x1f : top < 15 ? 0x0f : 0x07;
  }
  return made;
}

constexpr wide_block_tables wide_block_table = make_wide_block_tables();

// Decodes whole blocks of 64 bytes as decode_blocks does blocks of sixteen. Each position's
// lane takes the bytes of its character up to it (its own, then those before it back to the
// lead byte, at most three), every lane is decoded as though a character ended there, and the
// lanes where characters do end are packed together: no table walk for each pattern of ends.
__attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt"))) const unsigned char*
decode_wide_blocks(const unsigned char* from, const unsigned char* from_end, wchar_t*& to,
                   wchar_t* to_end) {
  const unsigned char* resume = from;
  wchar_t* out = to;
  __m512i previous = _mm512_setzero_si512();  // the value bits of the block before
  std::uint64_t continued_before = 0;         // the bytes of the block before that continue
  std::uint64_t carried = 0;                  // the first bytes that the block before calls for
  const __m512i value_bits = _mm512_load_si512(wide_block_table.value_bits);
  const __m512i weights_of_bytes = _mm512_set1_epi16(0x4001);      // 1 and 64
  const __m512i weights_of_pairs = _mm512_set1_epi32(0x10000001);  // 1 and 4096
  // The unmasked forms of some of the 32-bit operations trip GCC 12's warning about the
  // undefined vector its headers pass them; the masked forms with every lane are the same.
  const __mmask16 every_lane = 0xffff;
  __m512i gather[4];
  for (int group = 0; group != 4; ++group)
    gather[group] = _mm512_load_si512(wide_block_table.group[group]);
  while (from_end - from >= 64 && to_end - out >= 64) {
    const __m512i bytes = _mm512_loadu_si512(from);
    const std::uint64_t non_ascii = _mm512_movepi8_mask(bytes);
    // An ASCII block is widened whole; the state it leaves is that of a block of characters of
    // one byte.
    std::uint64_t continuation = 0, carries = 0, ends = ~std::uint64_t{0};
    __m512i values = bytes;
    if ((non_ascii | carried) == 0) {
      for (int group = 0; group != 4; ++group) {
        const __m128i sixteen =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * group));
        _mm512_storeu_si512(out + 16 * group, _mm512_maskz_cvtepu8_epi32(every_lane, sixteen));
      }
      out += 64;
    } else {
      // The classes of decode_blocks, a bit for each of the 64 bytes.
      continuation = _mm512_cmplt_epi8_mask(bytes, _mm512_set1_epi8(-64));
      const std::uint64_t lead = non_ascii & ~continuation;
      const std::uint64_t three_or_more =
          _mm512_mask_cmpge_epi8_mask(non_ascii, bytes, _mm512_set1_epi8(-32));
      const std::uint64_t four_or_more =
          _mm512_mask_cmpge_epi8_mask(non_ascii, bytes, _mm512_set1_epi8(-16));
      const std::uint64_t longer =
          _mm512_mask_cmpge_epi8_mask(non_ascii, bytes, _mm512_set1_epi8(-8));
      const std::uint64_t called = carried | lead << 1 | three_or_more << 2 | four_or_more << 3;
      if (((called ^ continuation) | longer) != 0) break;
      carries = lead >> 63 | three_or_more >> 62 | four_or_more >> 61;
      ends = ~(continuation >> 1 | carries << 63);
      const __m512i top = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), _mm512_set1_epi8(0x0f));
      values = _mm512_and_si512(bytes, _mm512_shuffle_epi8(value_bits, top));
      // Whether the bytes one, two and three before a position belong to its character, and
      // from that, for each position, the bits of its lane's four bytes above its character's.
      const std::uint64_t back1 = continuation;
      const std::uint64_t back2 = back1 & (continuation << 1 | continued_before >> 63);
      const std::uint64_t back3 = back2 & (continuation << 2 | continued_before >> 62);
      const __m512i eight = _mm512_set1_epi8(8);
      __m512i foreign_bits = _mm512_set1_epi8(24);
      foreign_bits = _mm512_mask_sub_epi8(foreign_bits, back1, foreign_bits, eight);
      foreign_bits = _mm512_mask_sub_epi8(foreign_bits, back2, foreign_bits, eight);
      foreign_bits = _mm512_mask_sub_epi8(foreign_bits, back3, foreign_bits, eight);
      for (int group = 0; group != 4; ++group) {
        const unsigned shift = 16u * static_cast<unsigned>(group);
        // Each lane's count in its lowest byte (the gather's first byte in each lane is the
        // lane's own position), the lane's bytes of other characters shifted out.
        const __m512i lane_foreign_bits =
            _mm512_maskz_permutexvar_epi8(0x1111111111111111u, gather[group], foreign_bits);
        const __m512i lanes = _mm512_maskz_srlv_epi32(
            every_lane,
            _mm512_maskz_sllv_epi32(every_lane,
                                    _mm512_permutex2var_epi8(previous, gather[group], values),
                                    lane_foreign_bits),
            lane_foreign_bits);
        const __m512i decoded =
            _mm512_madd_epi16(_mm512_maddubs_epi16(lanes, weights_of_bytes), weights_of_pairs);
        const auto ends_here = static_cast<__mmask16>(ends >> shift);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(ends_here, decoded));
        out += __builtin_popcount(ends_here);
      }
    }
    resume = from + 64 - __builtin_clzll(ends);  // after the block's last end
    previous = values;
    continued_before = continuation;
    carried = carries;
    from += 64;
  }
  to = out;
  return resume;
}

// Whether the processor running this has the 64-byte byte shuffles of decode_wide_blocks.
bool has_avx512_byte_shuffles() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vbmi") != 0 &&
           __builtin_cpu_supports("popcnt") != 0;
  }();
  return has;
}

// Whether the processor running this has SSSE3's byte shuffles; baseline x86-64 has only SSE2.
bool has_ssse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}
#endif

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
#if defined(__SSE2__) && defined(__GNUC__)
  const bool blocks = has_ssse3();
  const bool wide_blocks = has_avx512_byte_shuffles();
#endif

  while (from != from_end && to != to_end) {
#if defined(__SSE2__) && defined(__GNUC__)
    // Where the processor shuffles bytes, blocks of 64 (with 64-byte shuffles), then of
    // sixteen; the steps below take the rest and whatever a block leaves (damage, 5- and
    // 6-byte sequences, the last bytes).
    if (wide_blocks) {
      from = decode_wide_blocks(from, from_end, to, to_end);
      if (from == from_end || to == to_end) break;
    }
    if (blocks) {
      from = decode_blocks(from, from_end, to, to_end);
      if (from == from_end || to == to_end) break;
    }
#endif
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
  std::size_t taken = 0;
#if defined(__SSE2__) && defined(__GNUC__)
  // Blocks first: a file buffer measures what it has read whenever its locale changes, as
  // when an archive puts the stream's own back.
  next = measure_blocks(next, from_end, taken, max_limit);
#endif
  for (; taken < max_limit && next != from_end; ++taken) {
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
