// The UTF-8 facet: its byte sequences and result codes, agreement with
// glibc's iconv over every Unicode scalar value with input and output cut into awkward pieces,
// the 5- and 6-byte forms above U+10FFFF, a file round trip through wide file streams, and
// damaged input, which stops stream buffers and the archives reading UTF-8 where it begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <iconv.h>
#include <unistd.h>  // getpid

#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/detail/utf8_codecvt_facet.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>

using tavro::archive::detail::utf8_codecvt_facet;
using codecvt_type = std::codecvt<wchar_t, char, std::mbstate_t>;

static_assert(sizeof(wchar_t) == 4, "the facet and these tests are written for a 32-bit wchar_t");

namespace {

class Utf8Facet : public ::testing::Test {
protected:
  // Owned by the locale (reference count 0), as the XML archives install it.
  std::locale locale{std::locale::classic(), new utf8_codecvt_facet};
  const codecvt_type& facet = std::use_facet<codecvt_type>(locale);
  std::mbstate_t state{};

  std::string out(const std::wstring& text, codecvt_type::result expected = codecvt_type::ok) {
    std::string bytes(6 * text.size(), '\0');
    const wchar_t* from_next = nullptr;
    char* to_next = nullptr;
    EXPECT_EQ(facet.out(state, text.data(), text.data() + text.size(), from_next, &bytes[0],
                        &bytes[0] + bytes.size(), to_next),
              expected);
    EXPECT_EQ(from_next, text.data() + text.size());
    bytes.resize(static_cast<std::size_t>(to_next - bytes.data()));
    return bytes;
  }

  std::wstring in(const std::string& bytes) {
    std::wstring text(bytes.size(), L'\0');
    const char* from_next = nullptr;
    wchar_t* to_next = nullptr;
    EXPECT_EQ(facet.in(state, bytes.data(), bytes.data() + bytes.size(), from_next, &text[0],
                       &text[0] + text.size(), to_next),
              codecvt_type::ok);
    EXPECT_EQ(from_next, bytes.data() + bytes.size());
    text.resize(static_cast<std::size_t>(to_next - text.data()));
    return text;
  }
};

struct encoded {
  std::uint32_t value;
  const char* bytes;
};

// The encodings of each length, and the 5- and 6-byte forms beyond Unicode.
const encoded known_sequences[] = {
    {0x41, "\x41"},
    {0x80, "\xc2\x80"},
    {0xe9, "\xc3\xa9"},
    {0x7ff, "\xdf\xbf"},
    {0x800, "\xe0\xa0\x80"},
    {0x20ac, "\xe2\x82\xac"},
    {0xffff, "\xef\xbf\xbf"},
    {0x10000, "\xf0\x90\x80\x80"},
    {0x10ffff, "\xf4\x8f\xbf\xbf"},
    {0x1fffff, "\xf7\xbf\xbf\xbf"},
    {0x200000, "\xf8\x88\x80\x80\x80"},
    {0x3ffffff, "\xfb\xbf\xbf\xbf\xbf"},
    {0x4000000, "\xfc\x84\x80\x80\x80\x80"},
    {0x7fffffff, "\xfd\xbf\xbf\xbf\xbf\xbf"},
};

}  // namespace

TEST_F(Utf8Facet, EncodesAndDecodesSequencesOfEveryLength) {
  for (const encoded& e : known_sequences) {
    const std::wstring text(1, static_cast<wchar_t>(e.value));
    EXPECT_EQ(out(text), e.bytes) << std::hex << e.value;
    EXPECT_EQ(in(e.bytes), text) << std::hex << e.value;
  }
  EXPECT_EQ(out(std::wstring(1, L'\0')), std::string(1, '\0'));
  EXPECT_EQ(in(std::string(1, '\0')), std::wstring(1, L'\0'));
}

TEST_F(Utf8Facet, AcceptsOverlongFormsAndSurrogatesArithmetically) {
  EXPECT_EQ(in("\xc0\x80"), std::wstring(1, L'\0'));
  EXPECT_EQ(in("\xe0\x81\x81"), L"A");
  EXPECT_EQ(out(std::wstring(1, static_cast<wchar_t>(0xd800))), "\xed\xa0\x80");
  EXPECT_EQ(in("\xed\xa0\x80"), std::wstring(1, static_cast<wchar_t>(0xd800)));
}

// A negative wchar_t has no sequence; its low byte could be a "<" or a quote.
TEST_F(Utf8Facet, RefusesANegativeValueWritingNothingForIt) {
  EXPECT_FALSE(utf8_codecvt_facet::encodes(static_cast<wchar_t>(-1)));
  EXPECT_TRUE(utf8_codecvt_facet::encodes(static_cast<wchar_t>(0x7fffffff)));
  for (const std::uint32_t unit : {0xffffffffu, 0x80000000u, 0x8000003cu, 0xffffff41u}) {
    const wchar_t text[] = {L'a', L'\u00e9', static_cast<wchar_t>(unit), L'b'};
    char bytes[16];
    std::memset(bytes, '#', sizeof bytes);
    const wchar_t* from_next = nullptr;
    char* to_next = nullptr;
    EXPECT_EQ(facet.out(state, text, text + 4, from_next, bytes, bytes + sizeof bytes, to_next),
              codecvt_type::error)
        << std::hex << unit;
    EXPECT_EQ(from_next, text + 2);
    EXPECT_EQ(std::string(bytes, to_next), "a\xc3\xa9");
    EXPECT_EQ(std::string(to_next, bytes + sizeof bytes), std::string(13, '#'));
  }
}

// Long ASCII runs go in blocks: a refused unit or byte at any place in one stops the conversion
// there. Encoding writes nothing beyond what it converted.
TEST_F(Utf8Facet, StopsAtARefusedUnitAnywhereInALongRun) {
  for (std::size_t at = 0; at != 40; ++at) {
    std::wstring text(40, L'a');
    text[at] = static_cast<wchar_t>(0xffffff3c);  // negative, its low byte a "<"
    char bytes[48];
    std::memset(bytes, '#', sizeof bytes);
    const wchar_t* from_next = nullptr;
    char* to_next = nullptr;
    EXPECT_EQ(facet.out(state, text.data(), text.data() + text.size(), from_next, bytes,
                        bytes + sizeof bytes, to_next),
              codecvt_type::error);
    EXPECT_EQ(from_next, text.data() + at);
    EXPECT_EQ(std::string(bytes, to_next), std::string(at, 'a'));
    EXPECT_EQ(std::string(to_next, bytes + sizeof bytes), std::string(sizeof bytes - at, '#'));

    std::string damaged(40, 'a');
    damaged[at] = '\x80';
    wchar_t units[48];
    std::fill(units, units + 48, L'#');
    const char* in_next = nullptr;
    wchar_t* out_next = nullptr;
    EXPECT_EQ(facet.in(state, damaged.data(), damaged.data() + damaged.size(), in_next, units,
                       units + 48, out_next),
              codecvt_type::error);
    EXPECT_EQ(in_next, damaged.data() + at);
    EXPECT_EQ(std::wstring(units, out_next), std::wstring(at, L'a'));
  }
}

TEST_F(Utf8Facet, RoundTripsValuesAboveUnicodeInTheirFiveAndSixByteForms) {
  for (std::uint32_t value = 0x110000; value < 0x7fffffff - 1000003; value += 1000003) {
    const std::wstring text(1, static_cast<wchar_t>(value));
    const std::string bytes = out(text);
    const std::size_t length = value < 0x200000 ? 4 : value < 0x4000000 ? 5 : 6;
    EXPECT_EQ(bytes.size(), length) << std::hex << value;
    EXPECT_EQ(in(bytes), text) << std::hex << value;
  }
}

// A damaged sequence stops the input at its lead byte: a stream resuming from there must not
// skip the bytes of the sequence before the one that cannot continue it.
TEST_F(Utf8Facet, ReportsPartialAndErrorAtTheLeadByte) {
  const struct {
    const char* bytes;
    codecvt_type::result result;
    std::size_t from_next;        // index of the byte from_next points at
    const wchar_t* stored;        // what was stored before the stop
  } cases[] = {
      {"\xe2\x82", codecvt_type::partial, 0, L""},
      {"\x41\xe2\x82", codecvt_type::partial, 1, L"A"},
      {"\x41\xf0\x9f\x98", codecvt_type::partial, 1, L"A"},
      {"\xfc\x80\x80\x80\x80", codecvt_type::partial, 0, L""},
      {"\x80", codecvt_type::error, 0, L""},
      {"\xbf", codecvt_type::error, 0, L""},
      {"\xfe", codecvt_type::error, 0, L""},
      {"\xff", codecvt_type::error, 0, L""},
      {"\xc3\x41", codecvt_type::error, 0, L""},
      {"caf\xe9 au lait", codecvt_type::error, 3, L"caf"},  // a Latin-1 byte
      {"\xf0\x9f\x98<", codecvt_type::error, 0, L""},        // an emoji cut to 3 bytes
      {"a\xf0\x9f\x98\xf0\x9f\x98\x80", codecvt_type::error, 1, L"a"},
      {"a\xe2\x82\xc3", codecvt_type::error, 1, L"a"},     // refused before the input ends
      {"\xc3\xa9\xfd\xbf\xbf\xbf\xbf\x41", codecvt_type::error, 2, L"\u00e9"},
  };
  for (const auto& c : cases) {
    const std::size_t n = std::strlen(c.bytes);
    const std::unique_ptr<char[]> exact(new char[n]);  // read past it and ASan reports
    std::memcpy(exact.get(), c.bytes, n);
    wchar_t to[8] = {};
    const char* from_next = nullptr;
    wchar_t* to_next = nullptr;
    EXPECT_EQ(facet.in(state, exact.get(), exact.get() + n, from_next, to, to + 8, to_next),
              c.result)
        << "case " << (&c - cases);
    EXPECT_EQ(from_next, exact.get() + c.from_next) << "case " << (&c - cases);
    EXPECT_EQ(std::wstring(to, to_next), c.stored) << "case " << (&c - cases);
  }
}

TEST_F(Utf8Facet, StopsPartialWhenTheOutputIsFull) {
  const wchar_t euro[] = {0x20ac, 0x41};
  char bytes[4];
  const wchar_t* from_next;
  char* to_next;
  EXPECT_EQ(facet.out(state, euro, euro + 2, from_next, bytes, bytes + 2, to_next),
            codecvt_type::partial);
  EXPECT_EQ(from_next, euro);
  EXPECT_EQ(to_next, bytes);
  EXPECT_EQ(facet.out(state, euro, euro + 2, from_next, bytes, bytes + 3, to_next),
            codecvt_type::partial);
  EXPECT_EQ(from_next, euro + 1);
  EXPECT_EQ(to_next, bytes + 3);

  const char two[] = "\xc3\xa9\x41";
  wchar_t to[1];
  const char* in_next;
  wchar_t* out_next;
  EXPECT_EQ(facet.in(state, two, two + 3, in_next, to, to + 1, out_next), codecvt_type::partial);
  EXPECT_EQ(in_next, two + 2);
  EXPECT_EQ(out_next, to + 1);
  EXPECT_EQ(to[0], 0xe9);
}

namespace {

// What `in` must give, one sequence at a time by the byte rules alone: the values, and where
// and why it stopped.
struct decoding {
  std::wstring values;
  std::size_t stop;  // index of the byte from_next points at
  codecvt_type::result result;
};

decoding decode_slowly(const std::string& text, std::size_t room) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  decoding d{L"", 0, codecvt_type::ok};
  std::size_t at = 0;
  while (at != size) {
    if (d.values.size() == room) return {d.values, at, codecvt_type::partial};
    const unsigned lead = bytes[at];
    std::size_t length = 1;
    std::uint32_t value = lead;
    if (lead >= 0x80) {
      if (lead < 0xc0 || lead > 0xfd) return {d.values, at, codecvt_type::error};
      length = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf8 ? 4 : lead < 0xfc ? 5 : 6;
      value = lead & (0x7fu >> length);
      for (std::size_t i = 1; i != length && at + i != size; ++i) {
        if ((bytes[at + i] & 0xc0) != 0x80) return {d.values, at, codecvt_type::error};
        value = value << 6 | (bytes[at + i] & 0x3fu);
      }
      if (size - at < length) return {d.values, at, codecvt_type::partial};
    }
    d.values += static_cast<wchar_t>(value);
    at += length;
  }
  return {d.values, at, codecvt_type::ok};
}

// A small, fixed pseudo-random sequence: the same cases on every run.
class random_numbers {
public:
  explicit random_numbers(std::uint32_t seed) : seed_(seed) {}
  std::size_t below(std::size_t bound) {
    seed_ = seed_ * 1664525u + 1013904223u;
    return static_cast<std::size_t>(seed_ >> 8) % bound;
  }

private:
  std::uint32_t seed_;
};

// Decodes [from, from + size) into exactly `room` units of their own (read or written past,
// ASan reports) and checks the outcome against the byte rules.
void expect_decoded_as_the_rules_say(const codecvt_type& facet, const char* from,
                                     std::size_t size, std::size_t room,
                                     const std::string& trace) {
  const decoding expected = decode_slowly(std::string(from, size), room);
  const std::unique_ptr<wchar_t[]> to(new wchar_t[room == 0 ? 1 : room]);
  std::mbstate_t state{};
  const char* from_next = nullptr;
  wchar_t* to_next = nullptr;
  const auto result = facet.in(state, from, from + size, from_next, to.get(), to.get() + room,
                               to_next);
  ASSERT_EQ(result, expected.result) << trace;
  ASSERT_EQ(static_cast<std::size_t>(from_next - from), expected.stop) << trace;
  ASSERT_EQ(std::wstring(to.get(), to_next), expected.values) << trace;
}

}  // namespace

// Random mixes of ASCII runs, whole sequences of every length, stray, cut and foreign bytes,
// decoded whole into output windows of many sizes: the conversion's quick steps for ASCII
// and for sequences of two to four bytes must agree with the byte rules everywhere.
TEST_F(Utf8Facet, DecodesMixedAndDamagedBytesAsTheByteRulesSay) {
  const std::vector<std::string> pieces = {
      "a", "<value>", "0123456789abcdefghij", "\xc3\xa9", "\xdf\xbf", "\xe4\xb8\x96",
      "\xef\xbf\xbf", "\xf0\x9f\x98\x80", "\xf7\xbf\xbf\xbf", "\xf8\x88\x80\x80\x80",
      "\xfd\xbf\xbf\xbf\xbf\xbf", "\x80", "\xfe", "\xc3", "\xe4\xb8", "\xf0\x9f\x98",
      "\xc3\x41", "\xe4\x41\x80"};
  random_numbers random(20261221);
  for (int trial = 0; trial != 2000; ++trial) {
    std::string text;
    const std::size_t count = 1 + random.below(12);
    // Mostly sound pieces, so that damage falls at every distance from the start.
    for (std::size_t i = 0; i != count; ++i)
      text += pieces[random.below(i + 1 == count ? pieces.size() : 11)];
    const std::size_t room = 1 + random.below(text.size() + 1);
    const std::unique_ptr<char[]> exact(new char[text.size()]);  // read past it and ASan reports
    std::memcpy(exact.get(), text.data(), text.size());
    expect_decoded_as_the_rules_say(facet, exact.get(), text.size(), room,
                                    "trial " + std::to_string(trial));
  }
}

namespace {

// A long run of characters of every length in a random mix; two texts in three are damaged
// once anywhere: a foreign byte in place of one, or damage put between two characters.
std::string long_mixed_text(random_numbers& random, int trial) {
  static const std::vector<std::string> sound = {
      "a", "xyz", "<value>", "0123456789abcdefghij", "\xc3\xa9", "\xdf\xbf", "\xc2\x80",
      "\xe4\xb8\x96", "\xef\xbf\xbf", "\xe0\xa0\x80", "\xed\xa0\x80", "\xf0\x9f\x98\x80",
      "\xf4\x8f\xbf\xbf", "\xf7\xbf\xbf\xbf", "\xc0\x80", "\xf8\x88\x80\x80\x80",
      "\xfd\xbf\xbf\xbf\xbf\xbf", std::string(80, 'q')};
  // Weights: the 5- and 6-byte forms rarely, as the blocks leave them to the general steps;
  // now and then an ASCII run longer than the longest block, which a character may precede
  // across a block's end.
  static const std::vector<std::size_t> weights = {8, 4, 2, 1, 6, 3, 2, 6, 3,
                                                   2, 1, 5, 2, 1, 1, 1, 1, 1};
  static const std::vector<std::string> damage = {"\x80", "\xbf", "\xfe", "\xff", "\xc3",
                                                  "\xe4\xb8", "\xf0\x9f\x98", "\xfc\x80"};
  std::size_t total_weight = 0;
  for (const std::size_t w : weights) total_weight += w;
  std::string text;
  const std::size_t target = 40 + random.below(240);
  while (text.size() < target) {
    std::size_t pick = random.below(total_weight), piece = 0;
    while (pick >= weights[piece]) pick -= weights[piece++];
    text += sound[piece];
  }
  if (trial % 3 != 0) {
    const std::size_t at = random.below(text.size());
    if (trial % 3 == 1)
      text[at] = "\x80\xfe\x41\xc3\xe4"[random.below(5)];
    else
      text.insert(at, damage[random.below(damage.size())]);
  }
  return text;
}

// The bytes that length() takes for at most `max_limit` characters, by the byte rules: one
// lead byte at a time, its sequence's length (six for a byte that cannot lead), up to the
// last sequence that ends within the range.
std::size_t length_by_the_rules(const char* from, std::size_t size, std::size_t max_limit) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < max_limit && at != size; ++taken) {
    const auto lead = static_cast<unsigned char>(from[at]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xc0 ? 6
                               : lead < 0xe0 ? 2
                               : lead < 0xf0 ? 3
                               : lead < 0xf8 ? 4
                               : lead < 0xfc ? 5
                                             : 6;
    if (size - at < length) break;
    at += length;
  }
  return at;
}

}  // namespace

namespace {

// Calls `check(from, size, random, trace)` on sixty long mixed texts, each placed at every
// alignment in an allocation that ends where the text ends (read past it and ASan reports),
// until a check returns false.
template <class Check>
void check_long_mixed_texts(std::uint32_t seed, Check check) {
  random_numbers random(seed);
  for (int trial = 0; trial != 60; ++trial) {
    const std::string text = long_mixed_text(random, trial);
    for (std::size_t alignment = 0; alignment != 16; ++alignment) {
      const std::unique_ptr<char[]> buffer(new char[alignment + text.size()]);
      char* const from = buffer.get() + alignment;
      std::memcpy(from, text.data(), text.size());
      const std::string trace =
          "trial " + std::to_string(trial) + ", alignment " + std::to_string(alignment);
      if (!check(from, text.size(), random, trace)) return;
    }
  }
}

}  // namespace

// Long runs of characters of every length in random mixes, whole or damaged once anywhere,
// placed at every alignment and cut at every end of the input and of the output: the
// conversion's blocks must agree with the byte rules wherever a block begins or stops.
TEST_F(Utf8Facet, DecodesLongMixedTextsAsTheByteRulesSayAtEveryCut) {
  check_long_mixed_texts(20261222, [&](const char* from, std::size_t size,
                                       random_numbers& random, const std::string& trace) {
    for (std::size_t end = 0; end <= size; ++end) {
      const std::string at_end = trace + ", end " + std::to_string(end);
      expect_decoded_as_the_rules_say(facet, from, end, end, at_end);
      expect_decoded_as_the_rules_say(facet, from, end, random.below(end + 1),
                                      at_end + ", less room");
    }
    for (std::size_t room = 0; room <= size; ++room)
      expect_decoded_as_the_rules_say(facet, from, size, room,
                                      trace + ", room " + std::to_string(room));
    return !HasFatalFailure();
  });
}

// The same long texts measured at every end, with limits from none to as many characters as
// there are bytes: the count in blocks must agree with the byte rules.
TEST_F(Utf8Facet, MeasuresLongMixedTextsAsTheByteRulesSayAtEveryCut) {
  check_long_mixed_texts(20261223, [&](const char* from, std::size_t size,
                                       random_numbers& random, const std::string& trace) {
    for (std::size_t end = 0; end <= size; ++end) {
      for (const std::size_t max_limit : {std::size_t{0}, random.below(end + 1), end / 3, end}) {
        const auto measured =
            static_cast<std::size_t>(facet.length(state, from, from + end, max_limit));
        const std::size_t expected = length_by_the_rules(from, end, max_limit);
        if (measured != expected) {
          ADD_FAILURE() << trace << ", end " << end << ", at most " << max_limit << ": "
                        << measured << " bytes, not " << expected;
          return false;
        }
      }
    }
    return true;
  });
}

// A few sequences, whole or cut short, at every offset in a long ASCII text: wherever they
// fall across the end of a block, each character must take its own bytes and no others (lead
// bytes with value bits set show a byte lost or taken from a neighbour), and after a sequence
// cut short the block after, all ASCII, must not be taken as it would be after a whole one.
TEST_F(Utf8Facet, DecodesSequencesAtEveryOffsetInLongAsciiText) {
  for (const std::string sequence :
       {"\xc3\xa9", "\xe4\xb8\x96", "\xf4\x8f\xbf\xbf",
        "\xf7\xbf\xbf\xbf\xdf\xbf\xef\xbf\xbf\xc3\xa9", "\xc3", "\xe4\xb8", "\xf0\x9f\x98",
        "\xf0\x9f", "\xe4"}) {
    for (std::size_t offset = 0; offset != 200; ++offset) {
      const std::string text = std::string(offset, 'a') + sequence + std::string(200, 'b');
      const std::unique_ptr<char[]> exact(new char[text.size()]);
      std::memcpy(exact.get(), text.data(), text.size());
      expect_decoded_as_the_rules_say(facet, exact.get(), text.size(), text.size(),
                                      "offset " + std::to_string(offset));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(Utf8Facet, MeasuresWholeCharactersWithinTheRange) {
  const char bytes[] = "\x41\xc3\xa9\xe2\x82";
  const struct {
    std::size_t end;
    std::size_t max_limit;
    int length;
  } cases[] = {{5, 10, 3}, {5, 1, 1}, {5, 0, 0}, {5, 2, 3}, {2, 10, 1}, {0, 10, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(facet.length(state, bytes, bytes + c.end, c.max_limit), c.length)
        << c.end << " " << c.max_limit;
  // A stray continuation byte counts as the start of a six-byte character.
  const char stray[] = "\x80\x80\x80\x80\x80\x80\x41";
  EXPECT_EQ(facet.length(state, stray, stray + 7, 10), 7);
  EXPECT_EQ(facet.length(state, stray, stray + 5, 10), 0);
}

TEST_F(Utf8Facet, DescribesItselfAsAVariableLengthConversion) {
  EXPECT_EQ(facet.max_length(), 6);
  EXPECT_EQ(facet.encoding(), 0);
  EXPECT_FALSE(facet.always_noconv());
  char bytes[4];
  char* to_next = nullptr;
  EXPECT_EQ(facet.unshift(state, bytes, bytes + 4, to_next), codecvt_type::ok);
  EXPECT_EQ(to_next, bytes);
}

TEST(Utf8FacetOwnership, ANonZeroCountLeavesTheFacetToItsCreator) {
  utf8_codecvt_facet facet(1);
  { const std::locale locale(std::locale::classic(), &facet); }
  std::mbstate_t state{};
  const wchar_t text[] = L"\u00e9";
  char bytes[2];
  const wchar_t* from_next;
  char* to_next;
  EXPECT_EQ(facet.out(state, text, text + 1, from_next, bytes, bytes + 2, to_next),
            codecvt_type::ok);
}

// ---------------------------------------------------------------------------------------------
// Agreement with glibc's iconv, the independent converter.

namespace {

class iconv_converter {
public:
  iconv_converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~iconv_converter() {
    if (ok()) iconv_close(cd_);
  }
  iconv_converter(const iconv_converter&) = delete;
  iconv_converter& operator=(const iconv_converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole input; false if iconv refuses any of it.
  bool convert(const void* input, std::size_t size, std::string& output) {
    std::vector<char> in(static_cast<const char*>(input), static_cast<const char*>(input) + size);
    output.assign(size * 2 + 16, '\0');
    char* in_ptr = in.data();
    std::size_t in_left = size;
    char* out_ptr = &output[0];
    std::size_t out_left = output.size();
    if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1))
      return false;
    output.resize(output.size() - out_left);
    return in_left == 0;
  }

private:
  iconv_t cd_;
};

std::wstring every_scalar_value() {
  std::wstring text;
  text.reserve(0x110000 - 0x800);
  for (std::uint32_t c = 0; c <= 0x10ffff; ++c)
    if (c < 0xd800 || c > 0xdfff) text.push_back(static_cast<wchar_t>(c));
  return text;
}

// Wide input handed over `piece` characters at a time, into output windows of `piece` bytes,
// widened only when not even one character fits, as a stream buffer would retry.
std::string out_in_pieces(const codecvt_type& facet, const std::wstring& text, std::size_t piece) {
  std::string result;
  std::vector<char> window(4096 + 8);
  std::mbstate_t state{};
  for (std::size_t pos = 0; pos < text.size(); pos += piece) {
    const wchar_t* from = text.data() + pos;
    const wchar_t* const from_end = text.data() + std::min(text.size(), pos + piece);
    std::size_t room = piece;
    while (from != from_end) {
      const wchar_t* from_next = nullptr;
      char* to_next = nullptr;
      const auto r = facet.out(state, from, from_end, from_next, window.data(),
                               window.data() + room, to_next);
      if (r == codecvt_type::error) return result + "<error>";
      if (from_next == from) {
        if (to_next != window.data() || room >= window.size()) return result + "<stuck>";
        room *= 2;
        continue;
      }
      result.append(window.data(), to_next);
      from = from_next;
      room = piece;
    }
  }
  return result;
}

// Bytes arriving `piece` at a time; the bytes of a character cut by a piece wait for the next
// piece, and the output window holds `piece` wide characters.
std::wstring in_in_pieces(const codecvt_type& facet, const std::string& bytes, std::size_t piece) {
  std::wstring result;
  std::string pending;
  std::vector<wchar_t> window(piece);
  std::mbstate_t state{};
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t take = std::min(piece, bytes.size() - pos);
    pending.append(bytes, pos, take);
    pos += take;
    const char* from = pending.data();
    const char* const from_end = pending.data() + pending.size();
    while (from != from_end) {
      const char* from_next = nullptr;
      wchar_t* to_next = nullptr;
      const auto r = facet.in(state, from, from_end, from_next, window.data(),
                              window.data() + window.size(), to_next);
      if (r == codecvt_type::error) return result + L"<error>";
      result.append(window.data(), to_next);
      const bool progress = from_next != from;
      from = from_next;
      if (r == codecvt_type::partial && !progress) break;  // wait for the rest of a character
    }
    pending.erase(0, static_cast<std::size_t>(from - pending.data()));
  }
  if (!pending.empty()) result += L"<incomplete>";
  return result;
}

}  // namespace

class Utf8FacetAgainstIconv : public ::testing::TestWithParam<std::size_t> {
protected:
  static void SetUpTestSuite() {
    text_ = new std::wstring(every_scalar_value());
    reference_ = new std::string;
    iconv_converter to_utf8("UTF-8", "WCHAR_T");
    if (!to_utf8.ok() || !to_utf8.convert(text_->data(), text_->size() * sizeof(wchar_t),
                                          *reference_))
      reference_->clear();
  }
  static void TearDownTestSuite() {
    delete text_;
    delete reference_;
  }
  void SetUp() override {
    if (reference_->empty()) GTEST_SKIP() << "iconv cannot convert WCHAR_T to UTF-8 here";
  }

  std::locale locale_{std::locale::classic(), new utf8_codecvt_facet};
  const codecvt_type& facet_ = std::use_facet<codecvt_type>(locale_);
  static std::wstring* text_;
  static std::string* reference_;
};
std::wstring* Utf8FacetAgainstIconv::text_ = nullptr;
std::string* Utf8FacetAgainstIconv::reference_ = nullptr;

TEST_P(Utf8FacetAgainstIconv, EncodesEveryScalarValueAsIconvDoes) {
  const std::string bytes = out_in_pieces(facet_, *text_, GetParam());
  ASSERT_EQ(bytes.size(), reference_->size());
  EXPECT_TRUE(bytes == *reference_);
}

TEST_P(Utf8FacetAgainstIconv, DecodesIconvsEncodingOfEveryScalarValue) {
  const std::wstring decoded = in_in_pieces(facet_, *reference_, GetParam());
  ASSERT_EQ(decoded.size(), text_->size());
  EXPECT_TRUE(decoded == *text_);

  // And iconv reads the same text back from those bytes: both sides agree on both directions.
  iconv_converter from_utf8("WCHAR_T", "UTF-8");
  ASSERT_TRUE(from_utf8.ok());
  std::string wide_bytes;
  ASSERT_TRUE(from_utf8.convert(reference_->data(), reference_->size(), wide_bytes));
  ASSERT_EQ(wide_bytes.size(), text_->size() * sizeof(wchar_t));
  EXPECT_EQ(std::memcmp(wide_bytes.data(), text_->data(), wide_bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Pieces, Utf8FacetAgainstIconv, ::testing::Values(1, 2, 3, 7, 4096),
                         [](const auto& info) { return "of_" + std::to_string(info.param); });

// ---------------------------------------------------------------------------------------------
// A stream with the facet installed.

TEST(Utf8FacetStream, RoundTripsMixedTextThroughWideFileStreams) {
  std::wstring line = L"plain ASCII, caf\u00e9 cr\u00e8me br\u00fbl\u00e9e, "
                      L"\u6f22\u5b57\u304b\u306a\u4ea4\u3058\u308a, "
                      L"\U0001F600 \U0001D11E \U00010348\n";
  std::wstring text;
  while (text.size() < 40000) text += line;  // crosses many stream buffer boundaries
  const std::string path = ::testing::TempDir() + "tavro_utf8_round_trip_" +
                           std::to_string(::getpid()) + ".txt";
  const std::locale utf8(std::locale::classic(), new utf8_codecvt_facet);
  {
    std::wofstream file;
    file.imbue(utf8);
    file.open(path, std::ios::binary);
    ASSERT_TRUE(file.is_open());
    file << text;
    file.close();
    ASSERT_FALSE(file.fail());
  }
  std::ifstream raw(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  iconv_converter to_utf8("UTF-8", "WCHAR_T");
  std::string expected;
  ASSERT_TRUE(to_utf8.ok() && to_utf8.convert(text.data(), text.size() * sizeof(wchar_t),
                                              expected));
  EXPECT_TRUE(bytes == expected);

  std::wifstream file;
  file.imbue(utf8);
  file.open(path, std::ios::binary);
  const std::wstring back((std::istreambuf_iterator<wchar_t>(file)),
                          std::istreambuf_iterator<wchar_t>());
  EXPECT_EQ(back.size(), text.size());
  EXPECT_TRUE(back == text);
  file.close();
  std::remove(path.c_str());
}

// ---------------------------------------------------------------------------------------------
// Damaged UTF-8 read through stream buffers, and through the archives that read UTF-8.

namespace {

// A character of a saved file, and the damaged bytes put in place of its UTF-8 form.
struct damage {
  const char* name;
  const wchar_t* character;
  std::string intact;
  std::string damaged;
};
const damage damages[] = {
    {"a Latin-1 byte", L"\u00e9", "\xc3\xa9", "\xe9"},
    {"an emoji cut to 3 of its 4 bytes", L"\U0001F600", "\xf0\x9f\x98\x80", "\xf0\x9f\x98"},
};

// A scratch file of this process's own: ctest runs the tests of one suite in parallel.
std::string scratch_path(const char* name) {
  return ::testing::TempDir() + "tavro_utf8_" + name + "_" + std::to_string(::getpid());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::locale utf8_locale() { return std::locale(std::locale::classic(), new utf8_codecvt_facet); }

// Larger than the block a file buffer reads at once, so that damage before it is found with
// more of the file still to come.
const std::wstring filler(40000, L'f');

}  // namespace

// A file buffer delivers every character before the damaged sequence and none after it: for
// damage in its last block it reports the end of the file there, otherwise it throws.
TEST(Utf8FacetStream, AFileBufferStopsAtTheFirstDamagedSequence) {
  const std::string path = scratch_path("stops");
  for (const damage& d : damages) {
    for (const std::string& after : {std::string("def"), std::string(40000, 'f')}) {
      for (const std::string& before : {std::string(), std::string("abc")}) {
        SCOPED_TRACE(std::string(d.name) + ", " + std::to_string(before.size()) +
                     " bytes before, " + std::to_string(after.size()) + " after");
        write_file(path, before + d.damaged + after);
        std::wifstream file;
        file.imbue(utf8_locale());
        file.open(path, std::ios::binary);
        std::wstring delivered;
        try {
          for (std::wint_t c; (c = file.rdbuf()->sbumpc()) != WEOF;)
            delivered += static_cast<wchar_t>(c);
        } catch (const std::ios_base::failure&) {
        }
        EXPECT_EQ(delivered, std::wstring(before.begin(), before.end()));
      }
    }
  }
  std::remove(path.c_str());
}

namespace {

// What loading a document came to: how many values arrived, and the exception that ended it.
struct load_outcome {
  int loaded = 0;
  std::string error;
  bool operator==(const load_outcome& other) const {
    return loaded == other.loaded && error == other.error;
  }
};

std::ostream& operator<<(std::ostream& os, const load_outcome& outcome) {
  return os << outcome.loaded << " values, then "
            << (outcome.error.empty() ? "no error" : outcome.error);
}

template <class Load>
load_outcome outcome_of(Load load) {
  load_outcome outcome;
  try {
    load(outcome.loaded);
  } catch (const tavro::archive::xml_archive_exception& e) {
    outcome.error = "xml_archive_exception " + std::to_string(e.code);
  } catch (const tavro::archive::archive_exception& e) {
    outcome.error = "archive_exception " + std::to_string(e.code);
  } catch (const std::exception& e) {
    outcome.error = std::string("another exception: ") + e.what();
  }
  return outcome;
}

// A format that reads UTF-8: the XML archives, and the text archives on a stream that holds
// the facet (the README's recipe). Saves 5, the text, 1 and, when asked, a long filler string.
struct xml_utf8 {
  static constexpr const char* name = "xml";
  static void save(const std::string& path, const std::wstring& text, bool long_file) {
    using tavro::serialization::make_nvp;
    const int before = 5, after = 1;
    std::wofstream file(path, std::ios::binary | std::ios::trunc);
    tavro::archive::xml_woarchive archive(file);
    archive << make_nvp("before", before) << make_nvp("text", text) << make_nvp("after", after);
    if (long_file) archive << make_nvp("filler", filler);
  }
  static void load(std::wistream& stream, unsigned flags, bool long_file, int& loaded) {
    using tavro::serialization::make_nvp;
    tavro::archive::xml_wiarchive archive(stream, flags);
    int number = 0;
    std::wstring text;
    archive >> make_nvp("before", number);
    ++loaded;
    archive >> make_nvp("text", text);
    ++loaded;
    archive >> make_nvp("after", number);
    ++loaded;
    if (long_file) archive >> make_nvp("filler", text);
  }
};

struct text_utf8 {
  static constexpr const char* name = "text";
  static void save(const std::string& path, const std::wstring& text, bool long_file) {
    std::wofstream file;
    file.imbue(utf8_locale());
    file.open(path, std::ios::binary | std::ios::trunc);
    tavro::archive::text_woarchive archive(file, tavro::archive::omit_codecvt);
    archive << 5 << text << 1;
    if (long_file) archive << filler;
  }
  static void load(std::wistream& stream, unsigned flags, bool long_file, int& loaded) {
    tavro::archive::text_wiarchive archive(stream, flags | tavro::archive::omit_codecvt);
    int number = 0;
    std::wstring text;
    archive >> number;
    ++loaded;
    archive >> text;
    ++loaded;
    archive >> number;
    ++loaded;
    if (long_file) archive >> text;
  }
};

// Loads `bytes` from a file through std::wifstream, as a program would.
template <class Format>
load_outcome load_file(const std::string& path, const std::string& bytes, bool long_file) {
  write_file(path, bytes);
  return outcome_of([&](int& loaded) {
    std::wifstream file;
    file.imbue(utf8_locale());  // the XML archives install their own as well
    file.open(path, std::ios::binary);
    Format::load(file, 0, long_file, loaded);
  });
}

// Loads `bytes` through another stream buffer, one that reports a damaged sequence as the end
// of its input.
template <class Format>
load_outcome load_converted(const std::string&, const std::string& bytes, bool long_file) {
  return outcome_of([&](int& loaded) {
    std::stringbuf source(bytes);
    std::wbuffer_convert<utf8_codecvt_facet> converted(&source);
    std::wistream stream(&converted);
    Format::load(stream, tavro::archive::omit_codecvt, long_file, loaded);
  });
}

template <class Format>
void check_damage_stops_the_load() {
  const std::string path = scratch_path(Format::name);
  using loader = load_outcome (*)(const std::string&, const std::string&, bool);
  // std::wbuffer_convert may report the end of its input before the characters it converted
  // ahead of the damage (a text archive's header, read as a stream extraction would, takes its
  // word): there the load fails at the damage or before.
  const struct {
    const char* name;
    loader load;
    bool stops_exactly;
  } buffers[] = {{"file", load_file<Format>, true},
                 {"wbuffer_convert", load_converted<Format>, false}};
  auto expect_stop = [](bool exactly, const load_outcome& outcome, const load_outcome& cut) {
    if (exactly) {
      EXPECT_EQ(outcome, cut);
    } else {
      EXPECT_LE(outcome.loaded, cut.loaded) << outcome;
      EXPECT_NE(outcome.error, "");
    }
  };
  for (const damage& d : damages) {
    const std::wstring character = d.character;
    const struct {
      const char* name;
      std::wstring text;
    } values[] = {{"start", character + L"tail"},
                  {"middle", L"caf" + character + L" au lait"},
                  {"end", L"head" + character}};
    for (const auto& buffer : buffers) {
      for (const bool long_file : {false, true}) {
        for (const auto& value : values) {
          const std::string trace = std::string(d.name) + " at the " + value.name +
                                    " of a value, through " + buffer.name +
                                    (long_file ? ", in a long file" : "");
          SCOPED_TRACE(trace);
          Format::save(path, value.text, long_file);
          const std::string intact = read_file(path);
          ASSERT_EQ(buffer.load(path, intact, long_file), (load_outcome{3, ""}));
          const std::size_t at = intact.find(d.intact);
          ASSERT_NE(at, std::string::npos);
          std::string damaged = intact;
          damaged.replace(at, d.intact.size(), d.damaged);
          // The load ends where the damage begins, as for a file cut off there: nothing of the
          // text is skipped and nothing after it is read.
          const load_outcome cut = buffer.load(path, intact.substr(0, at), long_file);
          EXPECT_EQ(cut.loaded, 1);
          EXPECT_NE(cut.error, "");
          expect_stop(buffer.stops_exactly, buffer.load(path, damaged, long_file), cut);
          SCOPED_TRACE("the file ending in the damage");
          expect_stop(buffer.stops_exactly,
                      buffer.load(path, damaged.substr(0, at + d.damaged.size()), long_file), cut);
        }
      }
      // Before anything else of the file.
      Format::save(path, L"x", false);
      const std::string intact = read_file(path);
      SCOPED_TRACE(std::string(d.name) + " at the start of the file, through " + buffer.name);
      expect_stop(buffer.stops_exactly, buffer.load(path, d.damaged + intact, false),
                  buffer.load(path, "", false));
    }
  }
  std::remove(path.c_str());
}

}  // namespace

TEST(Utf8FacetArchives, DamagedUtf8StopsAnXmlLoadWhereItBegins) {
  check_damage_stops_the_load<xml_utf8>();
}

TEST(Utf8FacetArchives, DamagedUtf8StopsATextLoadWhereItBegins) {
  check_damage_stops_the_load<text_utf8>();
}
