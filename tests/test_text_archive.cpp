// Text archives: the exact text written, round trips of every value, the stream's state, and
// what damaged or foreign archives get.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <tavro/archive/codecvt_null.hpp>
#include <tavro/archive/impl/text_wiarchive_impl.ipp>  // for the probing archive below
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>

#include "allocation_counter.hpp"
#include "archive_test_support.hpp"

namespace ar = tavro::archive;
using ar::archive_exception;
using tavro::archive::iterators::dataflow_exception;

namespace {

// What an archive writes when `save` is given it, by default without a header.
template <class Save>
std::wstring written(Save save, unsigned flags = ar::omit_header) {
  std::wostringstream stream;
  {
    // The archive sits in a block of its own because its destructor writes the line feed that ends
    // the text. Reading the stream before the closing brace would give an archive without its end.
    ar::text_woarchive out(stream, flags);
    save(out);
  }
  return stream.str();
}

// The code of the archive_exception that `load` raises on a reader of `text`, or no_exception.
template <class Load>
archive_exception::exception_code code_of_loading(const std::wstring& text, Load load,
                                                  unsigned flags = ar::omit_header) {
  std::wistringstream stream(text);
  try {
    // The constructor stands inside the try too, so a refused header is reported the same way as a
    // refused value. A dataflow_exception from a damaged block is not caught here and reaches the
    // caller.
    ar::text_wiarchive in(stream, flags);
    load(in);
  } catch (const archive_exception& e) {
    return e.code;
  }
  return archive_exception::no_exception;
}

// For ASCII only: each char is converted by value, so where char is signed a byte such as 0xE9
// turns into a negative number and not into the character U+00E9.
std::wstring widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The signature is stored like any other string, so its length of 13 comes first; the last number
// is the archive version. No delimiter follows, because the first value written brings its own
// separator.
std::wstring header() { return widened("13 " + std::string(ar::ARCHIVE_SIGNATURE()) + " 3"); }

// Saves a value and loads it back through archives with `flags`.
template <class T>
T round_trip(const T& value, unsigned flags = 0) {
  // The writer is closed before the reader opens on the same stream, so the final line feed is
  // there to delimit a last number, as the current version demands.
  std::wstringstream stream;
  { ar::text_woarchive out(stream, flags); out << value; }
  ar::text_wiarchive in(stream, flags);
  T loaded{};
  in >> loaded;
  return loaded;
}

// A locale that writes 1234567.5 as "1.234.567,5".
struct european_punctuation : std::numpunct<wchar_t> {
  wchar_t do_decimal_point() const override { return L','; }
  wchar_t do_thousands_sep() const override { return L'.'; }
  std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(TextLayout, WorkedExampleIsWrittenExactly) {
  const std::wstring text = written(
      [](ar::text_woarchive& out) {
        out << 42 << 0.1 << std::string("two words") << L'A' << true;
        out.save_binary("abc", 3);
        out << 7;
      },
      0);
  // Traced through: 0.1 takes 17 significant digits, the string its length 9, a space and its
  // characters, L'A' its code 65 and true a 1. The block starts after an empty line; abc becomes
  // YWJj, four characters, which the mark = follows. The 7 gets a line feed instead of a space,
  // and the destructor adds the last one.
  EXPECT_EQ(text, header() + L" 42 0.10000000000000001 9 two words 65 1\n\nYWJj=\n7\n");
}

TEST(TextLayout, BookkeepingValues) {
  const std::wstring text = written([](ar::text_woarchive& out) {
    out << ar::version_type(3) << ar::class_id_type(-1) << ar::class_id_optional_type(9)
        << ar::tracking_type(true) << ar::object_id_type(4) << ar::object_id_type(5)
        << ar::class_id_reference_type(2) << ar::object_reference_type(4)
        << ar::class_name_type("my_class");
  });
  // The optional class id 9 leaves no trace, not even a separator. Object ids and the object
  // reference start a new line, while the other values follow a space; the class name is stored as
  // a string, so its length 8 precedes it.
  EXPECT_EQ(text, L"3 -1 1\n4\n5 2\n4 8 my_class\n");
}

TEST(TextLayout, NumbersCharactersAndStrings) {
  const std::wstring text = written([](ar::text_woarchive& out) {
    out << static_cast<char>(-23) << static_cast<unsigned char>(255) << 'A' << 1e20 << -0.0
        << 1.0f / 3 << 10.0000105f << std::numeric_limits<double>::infinity()
        << -std::numeric_limits<float>::infinity() << std::numeric_limits<double>::quiet_NaN()
        << std::string() << 1 << std::string("a\nb") << std::wstring(L" \u00e9\u4e16");
  });
  // Character types are written as numbers, so 'A' gives 65 and not a letter. A float takes nine
  // significant digits, which is why 1.0f / 3 reads 0.333333343. After the 0 of an empty string
  // stand two spaces: the one that ends the length and the one that separates the next value.
  EXPECT_EQ(text, L"-23 255 65 1e+20 -0 0.333333343 10.0000105 inf -inf nan 0  1 3 a\nb 3  "
                  L"\u00e9\u4e16\n");
}

TEST(TextLayout, BlocksAreBase64LinesWithTheirMark) {
  const std::string bytes(108, '\x5a');
  // n bytes take 4n / 3 characters, rounded up: 55 bytes give 73.3, so 74. The mark is expected
  // just where the characters fill whole groups of four, as 54 bytes do with 72; 55 bytes leave a
  // group of two and have none.
  const struct {
    std::size_t count;
    std::size_t characters;  // of base64 text
    bool mark;
  } cases[] = {{1, 2, false}, {2, 3, false}, {3, 4, true},   {54, 72, true},
               {55, 74, false}, {107, 143, false}, {108, 144, true}};
  for (const auto& c : cases) {
    const std::wstring text = written([&](ar::text_woarchive& out) {
      out << 1;
      out.save_binary(bytes.data(), c.count);
      out << 2;
    });
    ASSERT_EQ(text.substr(0, 3), L"1\n\n") << c.count;
    const std::wstring block = text.substr(3, text.size() - 3 - 3);  // without "\n2\n"
    EXPECT_EQ(text.substr(text.size() - 3), L"\n2\n") << "no space after a block";
    std::wstring base64 = block;
    if (c.mark) {
      EXPECT_EQ(base64.back(), L'=') << c.count;
      base64.pop_back();
    }
    std::size_t line_feeds = 0;
    for (std::size_t at = 0; at < base64.size(); ++at) {
      if (base64[at] != L'\n') continue;
      // A line is 72 characters and its line feed, 73 in all, so the feeds belong at offsets 72,
      // 145 and so on.
      EXPECT_EQ(at % 73, 72u) << c.count << ": lines of 72";
      ++line_feeds;
    }
    EXPECT_EQ(base64.size() - line_feeds, c.characters) << c.count;
    // The break comes only when more text follows: 72 characters have none, 74 have one, and 144
    // have one and not two.
    EXPECT_EQ(line_feeds, (c.characters - 1) / 72) << c.count;
    EXPECT_EQ(base64.find(L'='), std::wstring::npos) << c.count;
  }
  EXPECT_EQ(written([](ar::text_woarchive& out) { out.save_binary(nullptr, 0); }), L"\n\n");
}

// Committed archives: a change of the format fails here, against files written before it.
// Version 1 ends with its block; version 2 adds a last number, which its line feed ends;
// version 3 has the layout of version 2.
TEST(TextLayout, GoldenArchivesReadAndTheCurrentOneIsWrittenAgain) {
  // After the loop this holds the file of the version read last. The comparison at the end relies
  // on it, so the current version has to stay last in the list.
  std::string current;
  for (const int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    const std::string path =
        std::string(TAVRO_TEST_DATA_DIR) + "/text_v" + std::to_string(version) + ".txt";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "missing golden file " << path;
    current.assign(std::istreambuf_iterator<char>(file), {});
    std::wistringstream stream(widened(current));
    ar::text_wiarchive in(stream);
    int i;
    double d;
    float f;
    std::string s;
    std::wstring ws;
    char block[5];
    ar::object_id_type id;
    in >> i >> d >> f >> s >> ws >> id;
    in.load_binary(block, sizeof block);
    EXPECT_EQ(i, -17);
    EXPECT_EQ(d, 2.5e-8);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(s, "golden file");
    EXPECT_EQ(ws, L"wide");
    EXPECT_EQ(id, 12u);
    EXPECT_EQ(std::string(block, 5), "bytes");
    if (version >= 2) {
      int last;
      in >> last;
      EXPECT_EQ(last, 7);
    }
  }
  // Reading the committed files pins the reader only; writing the same values again and comparing
  // the whole text with the newest file pins the writer as well. Flags 0 include the header and
  // its version number.
  EXPECT_EQ(written(
                [](ar::text_woarchive& out) {
                  out << -17 << 2.5e-8 << 0.1f << std::string("golden file")
                      << std::wstring(L"wide") << ar::object_id_type(12);
                  out.save_binary("bytes", 5);
                  out << 7;
                },
                0),
            widened(current));
}

TEST(TextRoundTrip, EveryPrimitiveType) {
  std::wstringstream stream;
  {
    ar::text_woarchive out(stream);
    // Many values sit where a wrong signedness or width shows: 18000000000000000000 is above the
    // largest signed 64-bit number, and 4000000000 above the largest 32-bit int. The reads below
    // must name the same types in the same order, since the text carries no types.
    out << true << false << 'c' << static_cast<signed char>(-128) << static_cast<unsigned char>(250)
        << static_cast<short>(-32768) << static_cast<unsigned short>(65535)
        << std::numeric_limits<int>::min() << 4000000000u << std::numeric_limits<long>::min()
        << std::numeric_limits<unsigned long>::max() << -7LL << 18000000000000000000ULL
        << 1.5f << -0.1 << 1e300L << L'\u20ac' << static_cast<wchar_t>(-1);
  }
  ar::text_wiarchive in(stream);
  bool t, f;
  char c;
  signed char sc;
  unsigned char uc;
  short s;
  unsigned short us;
  int i;
  unsigned u;
  long l;
  unsigned long ul;
  long long ll;
  unsigned long long ull;
  float fl;
  double d;
  long double ld;
  wchar_t w, minus_one;
  in >> t >> f >> c >> sc >> uc >> s >> us >> i >> u >> l >> ul >> ll >> ull >> fl >> d >> ld >>
      w >> minus_one;
  EXPECT_TRUE(t);
  EXPECT_FALSE(f);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(sc, -128);
  EXPECT_EQ(uc, 250);
  EXPECT_EQ(s, -32768);
  EXPECT_EQ(us, 65535);
  EXPECT_EQ(i, std::numeric_limits<int>::min());
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(l, std::numeric_limits<long>::min());
  EXPECT_EQ(ul, std::numeric_limits<unsigned long>::max());
  EXPECT_EQ(ll, -7LL);
  EXPECT_EQ(ull, 18000000000000000000ULL);
  EXPECT_EQ(fl, 1.5f);
  EXPECT_EQ(d, -0.1);
  EXPECT_EQ(ld, 1e300L);
  EXPECT_EQ(w, L'\u20ac');
  EXPECT_EQ(minus_one, static_cast<wchar_t>(-1));
}

TEST(TextRoundTrip, BookkeepingValuesAndClassNames) {
  std::wstringstream stream;
  // The longest name that fits: 127 characters and the terminating zero fill the buffer of 128
  // declared below.
  const std::string longest(127, 'n');
  {
    ar::text_woarchive out(stream);
    out << ar::version_type(255) << ar::object_id_type(123456) << ar::object_reference_type(77)
        << ar::class_id_type(-2) << ar::class_id_optional_type(5)
        << ar::class_id_reference_type(31000) << ar::class_name_type("my_class")
        << ar::tracking_type(true) << ar::class_name_type(longest.c_str())
        << ar::class_name_type((longest + "n").c_str());
  }
  ar::text_wiarchive in(stream);
  ar::version_type version;
  ar::object_id_type object, reference;
  ar::class_id_type class_id, class_reference;
  ar::class_id_optional_type optional(42);
  char buffer[128];
  ar::class_name_type name(buffer);
  ar::tracking_type tracked;
  in >> version >> object >> reference >> class_id >> optional >> class_reference >> name >>
      tracked;
  EXPECT_EQ(version, 255u);
  EXPECT_EQ(object, 123456u);
  EXPECT_EQ(reference, 77u);
  EXPECT_EQ(class_id, -2);
  EXPECT_EQ(optional, 42);  // written as nothing, read as nothing
  EXPECT_EQ(class_reference, 31000);
  EXPECT_STREQ(buffer, "my_class");
  EXPECT_TRUE(tracked);
  in >> name;
  EXPECT_EQ(std::string(buffer), longest);
  try {
    in >> name;
    FAIL() << "a 128-character class name was accepted";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::invalid_class_name);
  }
  EXPECT_EQ(std::string(buffer), longest);
}

TEST(TextRoundTrip, StringsKeepSpacesLineFeedsAndTheirNeighbours) {
  // The explicit length 10 keeps what follows the zero; from the literal alone the string would
  // end at nul.
  const std::vector<std::string> strings = {"", " leading", "two words", "trailing ", "a\nb\r\n",
                                            std::string("nul\0inside", 10), "  "};
  std::wstringstream stream;
  {
    ar::text_woarchive out(stream);
    // The 5 after each string shows that the reader took exactly the stored number of characters;
    // one too few or too many would spoil the next number.
    for (const auto& s : strings) out << s << 5;
    out << std::wstring(L" \u4e16\n") << std::wstring() << 6;
  }
  ar::text_wiarchive in(stream);
  for (const auto& s : strings) {
    std::string loaded = "old";
    int five = 0;
    in >> loaded >> five;
    EXPECT_EQ(loaded, s);
    EXPECT_EQ(five, 5) << "after \"" << s << "\"";
  }
  std::wstring wide, empty = L"old";
  int six = 0;
  in >> wide >> empty >> six;
  EXPECT_EQ(wide, L" \u4e16\n");
  EXPECT_EQ(empty, L"");
  EXPECT_EQ(six, 6);
}

TEST(TextRoundTrip, EveryByteOfANarrowStringComesBackWhateverTheLocale) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  // Three kinds of bytes: every value including zero, valid UTF-8, and Latin-1 bytes that are not
  // valid UTF-8. The last would be lost by a conversion that insists on UTF-8.
  const std::string texts[] = {all_bytes, "caf\xc3\xa9 \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80",
                               "caf\xe9 na\xefve"};
  const std::string ascii = "plain";
  for (const unsigned flags : {0u, unsigned(ar::omit_codecvt)}) {
    for (const char* name : {"C", "C.utf8"}) {
      std::wstringstream stream;
      // Imbued before the archive opens, because only omit_codecvt leaves the stream's own locale
      // in place. std::locale throws for a name the system does not have.
      stream.imbue(std::locale(name));
      {
        ar::text_woarchive out(stream, flags);
        for (const auto& s : texts) out << s;
        out << ascii;
      }
      EXPECT_NE(stream.str().find(L"5 plain"), std::wstring::npos) << "ASCII is written as is";
      ar::text_wiarchive in(stream, flags);
      for (const auto& s : texts) {
        std::string loaded;
        in >> loaded;
        EXPECT_EQ(loaded, s) << name << " flags " << flags;
      }
    }
  }
}

TEST(TextRoundTrip, FloatingPointValuesComeBackExactly) {
  std::vector<float> floats = {10.0000105f, 1.0f / 3, 0.1f, -0.0f,
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::denorm_min()};
  std::vector<double> doubles = {0.1, 1.0 / 3, -0.0, 1e20, std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::min(),
                                 std::numeric_limits<double>::denorm_min()};
  // A fixed seed gives the same values on every run, so a failure can be repeated. Filling the
  // bits at random, rather than the value, spreads the numbers over all exponents, subnormal ones
  // included.
  std::mt19937 random(7);
  for (int n = 0; n < 2000; ++n) {
    const std::uint32_t bits = random();
    const std::uint64_t wide_bits = (std::uint64_t{random()} << 32) | random();
    float f;
    double d;
    std::memcpy(&f, &bits, sizeof f);
    std::memcpy(&d, &wide_bits, sizeof d);
    // Infinities and NaNs are left to a test of their own: a NaN's payload bits are not in the
    // text nan, so the comparison of bytes below could not hold.
    if (std::isfinite(f)) floats.push_back(f);
    if (std::isfinite(d)) doubles.push_back(d);
  }
  for (const unsigned flags : {0u, unsigned(ar::omit_codecvt)}) {
    std::wstringstream stream;
    {
      ar::text_woarchive out(stream, flags | ar::omit_header);
      for (const float f : floats) out << f;
      for (const double d : doubles) out << d;
    }
    ar::text_wiarchive in(stream, flags | ar::omit_header);
    for (const float f : floats) {
      float loaded;
      in >> loaded;
      // Compares bytes and not values, since == would let -0.0 come back as 0.0.
      EXPECT_EQ(std::memcmp(&loaded, &f, sizeof f), 0) << f;
    }
    for (const double d : doubles) {
      double loaded;
      in >> loaded;
      EXPECT_EQ(std::memcmp(&loaded, &d, sizeof d), 0) << d;
    }
  }
}

TEST(TextRoundTrip, InfinitiesAndNaNs) {
  for (const unsigned flags : {0u, unsigned(ar::omit_codecvt)}) {
    EXPECT_EQ(round_trip(std::numeric_limits<double>::infinity(), flags),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(round_trip(-std::numeric_limits<double>::infinity(), flags),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(round_trip(std::numeric_limits<float>::infinity(), flags),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(round_trip(-std::numeric_limits<float>::infinity(), flags),
              -std::numeric_limits<float>::infinity());
    const double nan = round_trip(std::numeric_limits<double>::quiet_NaN(), flags);
    const float minus_nan = round_trip(-std::numeric_limits<float>::quiet_NaN(), flags);
    EXPECT_TRUE(std::isnan(nan) && !std::signbit(nan));
    EXPECT_TRUE(std::isnan(minus_nan) && std::signbit(minus_nan));
  }
  // As a stream or a person might spell them.
  std::wistringstream stream(L"INF -Infinity +inf NaN\n");
  // Upper or lower case, the long form and a leading plus are all taken, though the archive itself
  // writes inf and nan.
  ar::text_wiarchive in(stream, ar::omit_header);
  double a, b, c, d;
  in >> a >> b >> c >> d;
  EXPECT_EQ(a, std::numeric_limits<double>::infinity());
  EXPECT_EQ(b, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(c, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(d));
}

TEST(TextRoundTrip, BlocksOfEveryShapeAndTheNumberAfterThem) {
  std::string bytes;
  for (int b = 0; b < 300; ++b) bytes += static_cast<char>(b * 7);
  // 54 bytes fill one line of 72 characters and 108 fill two, so these sizes and the ones next to
  // them meet the line break and the unfilled last group; 1 to 4 do the same for a single group of
  // three bytes.
  const std::size_t counts[] = {1, 2, 3, 4, 54, 55, 107, 108, 109, 300};
  std::wstringstream stream;
  {
    ar::text_woarchive out(stream);
    for (const std::size_t n : counts) {
      out.save_binary(bytes.data(), n);
      out << static_cast<int>(n);
    }
  }
  ar::text_wiarchive in(stream);
  for (const std::size_t n : counts) {
    // One character more than the block, as a guard: a load that writes past n bytes overwrites
    // the dash.
    std::string block(n + 1, '-');
    int after = 0;
    in.load_binary(&block[0], n);
    in >> after;
    EXPECT_EQ(block.substr(0, n), bytes.substr(0, n));
    EXPECT_EQ(block[n], '-') << "nothing past the block";
    EXPECT_EQ(after, static_cast<int>(n));
  }
}

TEST(TextInput, BlockTextMayBeSpreadOverLinesAndSpaces) {
  // Spaces, tabs and line breaks between the base64 characters are skipped, even within a group of
  // four: YW and Jj join to YWJj, which is abc.
  std::wistringstream stream(L"\r\n  YW\r\n \tJj=\n7\n");
  ar::text_wiarchive in(stream, ar::omit_header);
  char block[3];
  int seven = 0;
  in.load_binary(block, 3);
  EXPECT_EQ(stream.peek(), L'\n') << "the block takes its mark and nothing more";
  in >> seven;
  EXPECT_EQ(std::string(block, 3), "abc");
  EXPECT_EQ(seven, 7);
}

TEST(TextInput, DamagedBlocks) {
  // Two exceptions share the work: text that ends or goes wrong within the four characters that 3
  // bytes need is a dataflow_exception, while a block whose text is complete but lacks the mark is
  // a stream_error.
  const struct {
    const char* text;
    std::size_t count;
    bool stream_error;  // otherwise a dataflow_exception
  } cases[] = {
      {"\n\nYW*j=\n", 3, false},   // not base64
      {"\n\nYW=j=\n", 3, false},   // the mark inside the text
      {"\n\nYW\xe9j\n", 3, false},  // beyond ASCII
      {"\n\nYWJ", 3, false},       // ends inside the text
      {"\n\nYWJj", 3, true},       // the mark is missing
  };
  for (const auto& c : cases) {
    std::wistringstream stream(widened(c.text));
    ar::text_wiarchive in(stream, ar::omit_header);
    char block[8];
    try {
      in.load_binary(block, c.count);
      ADD_FAILURE() << "damaged block loaded: " << c.text;
    } catch (const dataflow_exception& e) {
      EXPECT_FALSE(c.stream_error) << c.text;
      EXPECT_EQ(e.code, dataflow_exception::invalid_base64_character);
    } catch (const archive_exception& e) {
      EXPECT_TRUE(c.stream_error) << c.text;
      EXPECT_EQ(e.code, archive_exception::stream_error);
    }
  }
}

TEST(TextInput, EachLoadReportsItsOwnFailure) {
  using code = archive_exception::exception_code;
  const code ok = archive_exception::no_exception, bad = archive_exception::stream_error;
  const auto as_int = [](ar::text_wiarchive& in) { int v; in >> v; };
  const auto as_unsigned = [](ar::text_wiarchive& in) { unsigned v; in >> v; };
  const auto as_char = [](ar::text_wiarchive& in) { char v; in >> v; };
  const auto as_bool = [](ar::text_wiarchive& in) { bool v; in >> v; };
  const auto as_double = [](ar::text_wiarchive& in) { double v; in >> v; };
  const auto as_two_doubles = [](ar::text_wiarchive& in) { double v, w; in >> v >> w; };
  const auto as_string = [](ar::text_wiarchive& in) { std::string v; in >> v; };
  const auto as_wstring = [](ar::text_wiarchive& in) { std::wstring v; in >> v; };
  const auto as_char16 = [](ar::text_wiarchive& in) { char16_t v; in >> v; };
  const auto as_char32 = [](ar::text_wiarchive& in) { char32_t v; in >> v; };
  // The rows set the limits of each type: a char takes 255 but neither 256 nor -129, and a bool
  // refuses 2 and -1. The accepted ones end with a line feed, since a number at the very end of
  // the text might have been cut: 400000000 is a fine unsigned, but also 4000000000 less a digit.
  const struct {
    const char* text;
    void (*load)(ar::text_wiarchive&);
    code expected;
  } cases[] = {
      {"", as_int, bad},
      {"   \n", as_int, bad},
      {"x1", as_int, bad},
      {"-", as_int, bad},
      {"--5", as_int, bad},
      {"+-5", as_int, bad},
      {"+5\n", as_int, ok},
      {"12x", as_int, bad},  // a number runs into something else
      {"2147483648", as_int, bad},
      {"-2147483649", as_int, bad},
      {"-2147483648\n", as_int, ok},
      {"-1", as_unsigned, bad},
      {"4294967296\n", as_unsigned, bad},
      {"4000000000\n", as_unsigned, ok},
      {"400000000", as_unsigned, bad},  // 4000000000 cut off: no delimiter after it
      {"00000000000000000000000000000000000000000000000000000000000000001", as_int, bad},
      {"256", as_char, bad},
      {"-129", as_char, bad},
      {"255\n", as_char, ok},
      {"2", as_bool, bad},
      {"-1", as_bool, bad},
      {"1e999", as_double, bad},
      {"1e", as_double, bad},
      {".", as_double, bad},
      {"infinit", as_double, bad},
      {"0x10", as_two_doubles, bad},  // 0, then "x10" is not a number
      {"1.5e-3\n", as_double, ok},
      {"5 abc", as_string, bad},
      {"5", as_string, bad},
      {"0", as_string, bad},  // the separator is missing
      {"0 ", as_string, bad},  // the delimiter after it is missing
      {"0 \n", as_string, ok},
      {"3 abc", as_string, bad},
      {"3 abc\n", as_string, ok},
      {"-3 abc", as_string, bad},
      {"18446744073709551616 x", as_string, bad},
      {"3 ab", as_wstring, bad},
      {"65535\n", as_char16, ok},
      {"65536", as_char16, bad},
      {"-1", as_char16, bad},
      {"4294967295\n", as_char32, ok},
      {"4294967296", as_char32, bad},
  };
  for (const auto& c : cases) {
    // The load itself must throw: nothing after it would.
    EXPECT_EQ(code_of_loading(widened(c.text), c.load), c.expected) << '"' << c.text << '"';
  }
}

TEST(TextInput, AFailedLoadLeavesTheValueAndFailsTheStream) {
  std::wistringstream stream(L"12 abc");
  ar::text_wiarchive in(stream, ar::omit_header);
  int first = 0, second = 99;
  in >> first;
  EXPECT_THROW(in >> second, archive_exception);
  EXPECT_EQ(first, 12);
  EXPECT_EQ(second, 99);
  // The archive leaves the stream failed, so the next load throws as well instead of reading on
  // from the middle of a token.
  EXPECT_TRUE(stream.fail());
  EXPECT_THROW(in >> second, archive_exception);

  // The caller's exception mask does not change what the archive throws. A version-1 archive
  // may end with its last number.
  std::wistringstream masked(L"13 " + widened(ar::ARCHIVE_SIGNATURE()) + L" 1 7");
  // With this mask the stream by itself would throw std::ios_base::failure, which the last
  // expectation does not accept.
  masked.exceptions(std::ios_base::failbit | std::ios_base::badbit);
  ar::text_wiarchive masked_in(masked);
  int seven = 0;
  masked_in >> seven;
  EXPECT_EQ(seven, 7);
  EXPECT_TRUE(masked.eof()) << "as the stream's own extraction leaves it";
  EXPECT_THROW(masked_in >> seven, archive_exception);
}

TEST(TextInput, HeadersAreChecked) {
  const std::wstring signature = widened(ar::ARCHIVE_SIGNATURE());
  // Loads nothing, because the header is read by the archive's constructor; every code in the
  // table comes from there.
  const auto nothing = [](ar::text_wiarchive&) {};
  // The rows break the header step by step: the length, the signature text, the version, then its
  // delimiter. A length of 12 with a matching string is still a wrong signature, and version 4 is
  // refused for its number before the missing delimiter counts. Versions 0 and 1 may end right at
  // the number; version 3 may not.
  const struct {
    std::wstring text;
    archive_exception::exception_code code;
  } cases[] = {
      {L"", archive_exception::invalid_signature},
      {L"hello world", archive_exception::invalid_signature},
      {L"13 tavro_arch", archive_exception::invalid_signature},
      {L"13 xavro_archive 1", archive_exception::invalid_signature},
      {L"12 tavro_archiv 1", archive_exception::invalid_signature},
      {L"99999999999999 tavro_archive", archive_exception::invalid_signature},
      {L"13 " + signature, archive_exception::stream_error},  // no version
      {L"13 " + signature + L" x", archive_exception::stream_error},
      {L"13 " + signature + L" 4", archive_exception::unsupported_version},
      {L"13 " + signature + L" 3", archive_exception::stream_error},  // its delimiter is missing
      {L"13 " + signature + L" 3\n", archive_exception::no_exception},
      {L"13 " + signature + L" 2\n", archive_exception::no_exception},
      {L"13 " + signature + L" 1", archive_exception::no_exception},
      {L"13 " + signature + L" 0", archive_exception::no_exception},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of_loading(c.text, nothing, 0), c.code) << c.text;

  std::wistringstream failed(header());
  failed.setstate(std::ios_base::failbit);
  try {
    ar::text_wiarchive in(failed);
    FAIL() << "a failed stream was read";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::stream_error);
  }
}

TEST(TextInput, VersionIsRecordedBeforeItIsRefused) {
  // An archive whose constructor throws is gone and cannot be asked for its version. The probe
  // passes omit_header, so that construction reads no header, and calls init() later on a live
  // object.
  struct probe : ar::text_wiarchive_impl<probe> {
    explicit probe(std::wistream& is) : text_wiarchive_impl<probe>(is, ar::omit_header) {}
    void read_header() { init(); }
  };
  for (const unsigned version : {0u, 1u, 9u}) {
    std::wistringstream stream(L"13 " + widened(ar::ARCHIVE_SIGNATURE()) + L" " +
                               std::to_wstring(version));
    probe in(stream);
    if (version > ar::ARCHIVE_VERSION()) EXPECT_THROW(in.read_header(), archive_exception);
    else in.read_header();
    EXPECT_EQ(in.get_library_version(), version);
  }
}

// Whatever the archive's last token, a file cut anywhere, even just before its final line
// feed, never loads: a number cut short would otherwise load as another number.
TEST(TextInput, TruncationAtEveryCharacterOffsetOfAFileIsAnError) {
  const char* path = "text_truncation_test.txt";
  enum last_token { number, string, block };
  for (const last_token last : {number, string, block}) {
    SCOPED_TRACE(last);
    {
      std::wofstream file(path, std::ios::binary);
      // Declared after the file and so destroyed before it: the final line feed goes out while the
      // file is still open.
      ar::text_woarchive out(file);
      out << 42 << 2.5 << std::wstring(L"w\u00e9") << ar::object_id_type(3);
      out.save_binary("xyzzy!", 6);
      // Ten digits that stay a valid unsigned with the last one cut off, so only the missing
      // delimiter can give the cut away.
      if (last == number) out << 4000000000u;
      if (last == string) out << std::string("last");
      if (last == block) out.save_binary("ab", 2);
    }
    std::ifstream whole(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
    whole.close();
    // The file holds one raw wchar_t for each unit, with no encoding between, so cutting at
    // multiples of its size cuts between units and never inside one.
    ASSERT_EQ(bytes.size() % sizeof(wchar_t), 0u);
    const auto load_all = [last](ar::text_wiarchive& in) {
      int i;
      double d;
      std::wstring ws;
      ar::object_id_type id;
      char block6[6];
      in >> i >> d >> ws >> id;
      in.load_binary(block6, 6);
      unsigned u;
      std::string s;
      char block2[2];
      if (last == number) in >> u;
      if (last == string) in >> s;
      if (last == block) in.load_binary(block2, 2);
    };
    // Goes up to and including the full length, where the load has to succeed; this shows that the
    // shorter ones fail for the cut and not for some other reason.
    for (std::size_t units = 0; units <= bytes.size() / sizeof(wchar_t); ++units) {
      {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << bytes.substr(0, units * sizeof(wchar_t));
      }
      std::wifstream file(path, std::ios::binary);
      try {
        ar::text_wiarchive in(file);
        load_all(in);
        EXPECT_EQ(units, bytes.size() / sizeof(wchar_t)) << "a cut file loaded without error";
      } catch (const archive_exception& e) {
        EXPECT_TRUE(e.code == archive_exception::stream_error ||
                    e.code == archive_exception::invalid_signature)
            << "cut to " << units << ": " << e.what();
      } catch (const dataflow_exception& e) {
        EXPECT_EQ(e.code, dataflow_exception::invalid_base64_character) << "cut to " << units;
      }
    }
  }
  std::remove(path);
}

// The line feed that ends an archive keeps its last number apart from the next archive's
// first: without it, 7 and the signature's length 13 would read as 713.
TEST(TextInput, ArchivesWrittenBackToBackInOneStreamStayApart) {
  std::wstringstream stream;
  for (const int value : {7, 8}) {
    ar::text_woarchive out(stream);
    out << value;
  }
  for (const int value : {7, 8}) {
    ar::text_wiarchive in(stream);
    int loaded = 0;
    in >> loaded;
    EXPECT_EQ(loaded, value);
  }
}

TEST(TextInput, AbsurdStoredLengthsEndQuicklyWithBoundedMemory) {
  const std::wstring text = L"1099511627776 " + std::wstring(100, L'x');  // 2^40
  for (const bool wide : {false, true}) {
    // Reset after the text has been built, so that the text does not count. A string grown as
    // characters arrive stays tiny here, while one reserved at the stated length would take a
    // terabyte or more.
    tavro_test::largest_allocation() = 0;
    EXPECT_EQ(code_of_loading(text,
                              [&](ar::text_wiarchive& in) {
                                std::string s;
                                std::wstring ws;
                                if (wide) in >> ws; else in >> s;
                              }),
              archive_exception::stream_error);
    EXPECT_LT(tavro_test::largest_allocation(), 1u << 20);
  }
}

TEST(TextInput, ZeroTerminatedStringsIntoBoundedBuffers) {
  std::wstringstream stream;
  {
    ar::text_woarchive out(stream, ar::omit_header);
    out << std::string("ab\xe9") << std::wstring(L"xyz") << std::string("toolong")
        << std::wstring(L"wide!");
  }
  ar::text_wiarchive in(stream, ar::omit_header);
  char narrow[4];
  wchar_t wide[4];
  in.load(narrow, sizeof narrow);
  // The size counts characters, not bytes, so sizeof would overstate the wide buffer.
  in.load(wide, 4);
  EXPECT_STREQ(narrow, "ab\xe9");
  EXPECT_STREQ(wide, L"xyz");
  // toolong has 7 characters and needs room for 8; the terminating zero is what does not fit. The
  // refusal has to come before anything is copied, or keep would be damaged.
  char small[7] = "keep";
  wchar_t small_wide[5] = L"keep";
  try {
    in.load(small, sizeof small);
    FAIL() << "7 characters were written into 7 characters of room";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::array_size_too_short);
  }
  EXPECT_STREQ(small, "keep");
  std::wistringstream rest(L"5 wide!");
  ar::text_wiarchive wide_in(rest, ar::omit_header);
  try {
    wide_in.load(small_wide, 5);
    FAIL() << "5 wide characters were written into 5 of room";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::array_size_too_short);
  }
  EXPECT_STREQ(small_wide, L"keep");
}

TEST(TextStream, CallersFlagsDoNotChangeTheText) {
  const auto save = [](ar::text_woarchive& out) {
    out << ar::class_id_type(16) << 255 << -3 << 0.5 << 1e20 << 2.0f << true;
  };
  const std::wstring plain = written(save);
  std::wostringstream stream;
  // Left in force, these settings would pad the first number with stars to a width of 12, write
  // 255 as 0XFF, true as a word and 0.5 as a hexadecimal fraction. The archive has to override
  // each of them.
  stream << std::hex << std::showpos << std::showbase << std::uppercase << std::showpoint
         << std::boolalpha << std::hexfloat << std::setw(12) << std::setfill(L'*');
  stream.precision(3);
  const auto flags = stream.flags();
  {
    ar::text_woarchive out(stream, ar::omit_header);
    save(out);
    // Nine digits for the float 2.0f; the bool written after it needs no precision and leaves it
    // alone.
    EXPECT_EQ(stream.precision(), 9) << "the precision of the last float written";
  }
  EXPECT_EQ(stream.str(), plain);
  EXPECT_EQ(stream.flags(), flags);
  EXPECT_EQ(stream.precision(), 3);

  std::wistringstream input(plain);
  // Under these flags the stream's own extraction would take 255 as hexadecimal, which is 597, and
  // would fail at the space in front of it.
  input >> std::hex >> std::noskipws;
  ar::text_wiarchive in(input, ar::omit_header);
  ar::class_id_type id;
  int a, b;
  in >> id >> a >> b;
  EXPECT_EQ(id, 16);
  EXPECT_EQ(a, 255);
  EXPECT_EQ(b, -3);
}

TEST(TextStream, LocaleFlagsAndPrecisionAreRestored) {
  std::wstringstream stream;
  // The locale takes ownership of the facet and deletes it with its last copy, so the bare new
  // needs no matching delete.
  stream.imbue(std::locale(std::locale::classic(), new european_punctuation));
  stream.precision(4);
  stream << std::boolalpha;
  const auto flags = stream.flags();
  const std::locale before = stream.getloc();
  {
    ar::text_woarchive out(stream);
    EXPECT_TRUE(std::has_facet<ar::codecvt_null<wchar_t>>(stream.getloc()));
    EXPECT_FALSE(stream.flags() & std::ios_base::boolalpha);
    out << 1234567.5 << 1234567;
    EXPECT_EQ(stream.precision(), 17);
  }
  EXPECT_TRUE(stream.getloc() == before);
  EXPECT_EQ(stream.flags(), flags);
  EXPECT_EQ(stream.precision(), 4);
  EXPECT_NE(stream.str().find(L" 1234567.5 1234567"), std::wstring::npos)
      << "numbers are classic while the archive owns the locale";
  {
    ar::text_wiarchive in(stream);
    EXPECT_TRUE(std::has_facet<ar::codecvt_null<wchar_t>>(stream.getloc()));
    double d;
    int i;
    in >> d >> i;
    EXPECT_EQ(d, 1234567.5);
    EXPECT_EQ(i, 1234567);
  }
  EXPECT_TRUE(stream.getloc() == before);
  EXPECT_EQ(stream.flags(), flags);
  EXPECT_EQ(stream.precision(), 4);
}

// Under omit_codecvt the stream keeps its own locale for the characters only: numbers stay
// classic, or an archive written under one locale would load other numbers under another.
TEST(TextStream, NumbersAreClassicWhateverTheStreamsLocale) {
  const std::locale grouping(std::locale::classic(), new european_punctuation);
  std::wstringstream stream;
  stream.imbue(grouping);
  {
    ar::text_woarchive out(stream, ar::omit_codecvt | ar::omit_header);
    // The facet would group the digits of three of these, writing -1000 as -1.000; 12 is too short
    // to be grouped.
    out << 1234567.5 << 1234567 << -1000 << 12;
  }
  EXPECT_EQ(stream.str(), L"1234567.5 1234567 -1000 12\n");

  // Written under the classic locale, read under one with grouping: 1234.5, not 12345.
  for (const unsigned flags : {0u, unsigned(ar::omit_codecvt)}) {
    std::wstringstream classic;
    { ar::text_woarchive out(classic, flags); out << 1234.5 << 1000; }
    classic.imbue(grouping);
    ar::text_wiarchive in(classic, flags);
    double d;
    int i;
    in >> d >> i;
    EXPECT_EQ(d, 1234.5) << flags;
    EXPECT_EQ(i, 1000) << flags;
  }
  // Read by classic rules, the number stops at 1.234, and the comma behind it is no white space,
  // so the load is refused.
  std::wistringstream grouped(L"1.234,5\n");
  grouped.imbue(grouping);
  ar::text_wiarchive in(grouped, ar::omit_codecvt | ar::omit_header);
  double d;
  EXPECT_THROW(in >> d, archive_exception) << "a grouped number is not one of ours";
}

TEST(TextStream, FileRoundTripAndFlush) {
  const char* path = "text_file_test.txt";
  {
    std::wofstream file(path, std::ios::binary);
    ar::text_woarchive out(file);
    out << 1 << std::wstring(L"\u4e16\U0001F600");
  }
  std::wifstream file(path, std::ios::binary);
  ar::text_wiarchive in(file);
  int one = 0;
  std::wstring wide;
  in >> one >> wide;
  EXPECT_EQ(one, 1);
  EXPECT_EQ(wide, L"\u4e16\U0001F600");
  std::remove(path);
}

TEST(TextStream, FailedWritesRaiseStreamErrorFromTheWriteItself) {
  std::wostringstream stream;
  ar::text_woarchive out(stream, ar::omit_header);
  stream.setstate(std::ios_base::failbit);
  EXPECT_THROW(out << 1, archive_exception);
  EXPECT_THROW(out.save_binary("abc", 3), archive_exception);
  stream.clear();
  // Nothing of the refused values has reached the text, not even a separator.
  EXPECT_TRUE(stream.str().empty());

  // A stream that refuses part of a number, a string or a block reports it from that write,
  // even with the caller's exception mask set.
  const auto number = [](ar::text_woarchive& o) { o << 123456789; };
  const auto string = [](ar::text_woarchive& o) { o << std::string("abcdefgh"); };
  const auto block = [](ar::text_woarchive& o) { o.save_binary("abcdefgh", 8); };
  for (const auto save : {+number, +string, +block}) {
    tavro_test::limited_buffer buffer(6);
    std::wostream limited(&buffer);
    // The mask lets the stream throw an exception of its own from inside the write; what reaches
    // the caller must still be an archive_exception.
    limited.exceptions(std::ios_base::badbit);
    ar::text_woarchive small(limited, ar::omit_header);
    // Fits in the buffer, so the archive works up to here and the exception can only come from the
    // write under test.
    small << 1;
    try {
      save(small);
      ADD_FAILURE() << "a write the stream refused was reported as success";
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::stream_error);
    }
    EXPECT_TRUE(limited.bad());
  }
}

// Long doubles the archive writes all come back, subnormal ones too (which from_chars reports
// as out of range); a number beyond the range stays refused.
TEST(TextRoundTrip, LongDoublesComeBackSubnormalOnesToo) {
  using limits = std::numeric_limits<long double>;
  std::vector<long double> values = {0.1L, -1.0L / 3, limits::max(), limits::lowest(),
                                     limits::min(), limits::denorm_min(), -limits::denorm_min(),
                                     limits::min() / 3, limits::min() * (1 - limits::epsilon())};
  std::mt19937 random(11);
  // random() is below 2 to the power 32, the divisor, so each result is a fraction of min() and
  // falls in the subnormal range or is zero.
  for (int n = 0; n < 200; ++n) values.push_back(limits::min() * random() / 4294967296.0L);
  for (const unsigned flags : {0u, unsigned(ar::omit_codecvt)}) {
    std::wstringstream stream;
    {
      ar::text_woarchive out(stream, flags | ar::omit_header);
      for (const long double v : values) out << v;
    }
    ar::text_wiarchive in(stream, flags | ar::omit_header);
    for (const long double v : values) {
      long double loaded = 0;
      in >> loaded;
      EXPECT_EQ(loaded, v) << static_cast<double>(v);
    }
  }
  // Beyond even the widest usual long double, whose largest value is near 1e4932. A number too
  // small is refused too, and not quietly loaded as zero.
  for (const wchar_t* text : {L"1e5000", L"-1e5000", L"1e-6000"}) {
    std::wistringstream stream(text);
    ar::text_wiarchive in(stream, ar::omit_header);
    long double loaded = 2;
    try {
      in >> loaded;
      ADD_FAILURE() << "loaded " << static_cast<double>(loaded);
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::stream_error);
    }
    EXPECT_EQ(loaded, 2);
  }
}

namespace {

// Serves `text` in a first get area of `first` units and then areas of `rest` units; with `rest`
// 0 it keeps no get area and hands out one character per call. Its positions count units, as a
// string buffer's do.
class chunked_buffer : public std::wstreambuf {
public:
  // The get areas point straight into text_, so the text must not change once reading has begun. A
  // first of 0 still yields one unit, as underflow() may not present an empty area.
  chunked_buffer(std::wstring text, std::size_t first, std::size_t rest)
      : text_(std::move(text)), first_(first), rest_(rest) {}

protected:
  // Called by the base class when the get area is used up; it presents the next one without
  // consuming anything. With the text 42 and a line feed, first 1 and rest 3, the areas hold 4,
  // then 2 and the line feed.
  int_type underflow() override {
    const std::size_t start = position();
    if (start >= text_.size()) return traits_type::eof();
    // Without an area the character is only looked at: the position moves in uflow(), so repeated
    // peeks return the same one.
    if (rest_ == 0) return traits_type::to_int_type(text_[start]);
    const std::size_t size = std::min(gptr() == nullptr ? first_ : rest_, text_.size() - start);
    wchar_t* const begin = &text_[start];
    setg(begin, begin, begin + std::max<std::size_t>(size, 1));
    return traits_type::to_int_type(*begin);
  }
  // Reads one character and steps past it. The base version steps through the get area, which does
  // not exist when rest_ is 0.
  int_type uflow() override {
    if (rest_ != 0) return std::wstreambuf::uflow();
    if (unbuffered_next_ >= text_.size()) return traits_type::eof();
    return traits_type::to_int_type(text_[unbuffered_next_++]);
  }
  // Answers only the question where the stream stands, an offset of 0 from the current position;
  // every other request fails with -1.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (off != 0 || dir != std::ios_base::cur) return pos_type(off_type(-1));
    return pos_type(static_cast<off_type>(position()));
  }

private:
  std::size_t position() const {
    if (rest_ == 0) return unbuffered_next_;
    return gptr() == nullptr ? 0 : static_cast<std::size_t>(gptr() - text_.data());
  }

  std::wstring text_;
  std::size_t first_, rest_;
  std::size_t unbuffered_next_ = 0;
};

// What loading a T gives: the value (floating point spelled exactly, in hexadecimal), the
// exception, the stream's state and what it left unread.
struct number_outcome {
  // Kept as text so that NaNs compare equal and 0.0 differs from -0.0.
  std::string value;
  archive_exception::exception_code code = archive_exception::no_exception;
  std::string message;
  std::ios_base::iostate state = std::ios_base::goodbit;
  std::wstring rest;
};

template <class T>
std::string spelled(T value) {
  std::ostringstream out;
  if constexpr (std::is_floating_point<T>::value) {
    out << std::hexfloat << value;
  } else {
    // The plus promotes a char to int, so it prints as a number and not as a character.
    out << +value;
  }
  return out.str();
}

template <class T>
number_outcome outcome_of_loading(std::wstreambuf& buffer, unsigned flags) {
  std::wistream stream(&buffer);
  number_outcome outcome;
  T value = 7;  // kept by a refusal
  // Two levels of try: the inner one records a refusal of the number as a result, while the outer
  // one reports a header that did not load, which would make the comparison meaningless.
  try {
    ar::text_wiarchive in(stream, flags);
    try {
      in >> value;
    } catch (const archive_exception& e) {
      outcome.code = e.code;
      outcome.message = e.what();
    }
    outcome.value = spelled(value);
    // Taken before clear(), which is needed because a failed stream would hand out none of the
    // characters left.
    outcome.state = stream.rdstate();
    stream.clear();
    outcome.rest = tavro_test::rest_of(stream);
  } catch (const archive_exception& e) {
    ADD_FAILURE() << "the header did not load: " << e.what();
  }
  return outcome;
}

// The message up to what it quotes from the stream: a refusal quotes as much of what follows
// the number as the get area holds.
std::string without_quote(const std::string& message) {
  return message.substr(0, message.find("found \""));
}

// Loads a T from `text` with the get area ending at each place from `from` on, in areas of
// one unit, and in one area, and expects of each what a buffer without a get area gives.
template <class T>
void expect_same_wherever_split(const std::wstring& text, std::size_t from, unsigned flags,
                                const std::string& what) {
  // With no get area the number can only be taken character by character, so this result serves as
  // the reference for all the others.
  chunked_buffer unbuffered(text, 0, 0);
  const number_outcome expected = outcome_of_loading<T>(unbuffered, flags);
  const auto expect = [&](std::wstreambuf& buffer, const std::string& how) {
    const number_outcome got = outcome_of_loading<T>(buffer, flags);
    EXPECT_EQ(got.value, expected.value) << what << how;
    EXPECT_EQ(got.code, expected.code) << what << how;
    EXPECT_EQ(without_quote(got.message), without_quote(expected.message)) << what << how;
    EXPECT_EQ(got.state, expected.state) << what << how;
    EXPECT_TRUE(got.rest == expected.rest) << what << how;
  };
  std::wstringbuf whole(text, std::ios_base::in);
  expect(whole, " from a string");
  chunked_buffer units(text, 1, 1);
  expect(units, " one unit at a time");
  // Splits in the prefix are left out, as they only cut the header. For -12 a split after 2 gives
  // -1 and then 2: a reader that took the end of the first area for the end of the number would
  // return -1.
  for (std::size_t split = from; split < text.size(); ++split) {
    chunked_buffer halves(text, split, text.size());
    expect(halves, " split after " + std::to_string(split) + " units");
  }
}

}  // namespace

// A number read straight from the get area reads what the general scan reads, which takes the
// number a character at a time: the same value to the bit, the same refusal, the same
// characters left, wherever the buffer's areas split the text, and with none.
TEST(TextInput, NumbersReadTheSameWhereverTheBufferSplitsThem) {
  // For the usual integer widths the list has the limits and their neighbours outside, such as 127
  // and 128 or 2147483647 and 2147483648. Others are signs without digits, long runs of zeros,
  // floating-point numbers at and past their range, and words that nearly spell a number.
  const std::string numbers[] = {
      "0", "-0", "+7", "42", "  \t\n 42", "007", "-", "+", "--5", "+-5", "x1", "12x", "5<",
      "127", "128", "-128", "-129", "255", "256", "32767", "-32768", "32768", "65535", "65536",
      "2147483647", "-2147483648", "2147483648", "-2147483649", "4294967295", "4294967296",
      "9223372036854775807", "-9223372036854775808", "9223372036854775808",
      "18446744073709551615", "18446744073709551616", "0000000000000000000000000123",
      std::string(63, '0') + "1", std::string(64, '0') + "1", "-597681.09434945812", "0.1",
      "-0.0", "1.", ".5", ".", "1e", "1e+", "1E5", "1.5e-3", "2.2250738585072014e-308",
      "4.9406564584124654e-324", "1e-320", "1e-400", "1.7976931348623157e308", "1e309",
      "3.4028235e38", "3.5e38", "1e-45", "1e5000", "1.5.5", "1e5e5", "0x10", "inf",
      "-Infinity", "NaN", "-nan", "infinit"};
  // Version 1 takes a number that the end of the stream or another character cuts short;
  // from version 2 on every token must be followed by white space.
  const std::wstring version1 = header().substr(0, header().size() - 1) + L"1 ";
  for (const std::string& number : numbers) {
    // What follows decides whether a number is complete: nothing, white space, another number
    // after a space, or a character that is neither digit nor space.
    for (const char* follower : {"", "\n", " 9", "<", "x"}) {
      for (const bool delimited : {true, false}) {
        // The version 1 text is the normal header with its final 3 replaced by 1 and a space;
        // without a prefix, omit_header makes the archive follow the current rules.
        const std::wstring prefix = delimited ? L"" : version1;
        const std::wstring text = prefix + widened(number + follower);
        const unsigned flags = delimited ? ar::omit_header : 0;
        const std::string what = '"' + number + follower + (delimited ? "\"" : "\" (version 1)");
        const std::size_t from = prefix.size();
        // A text is tried as each type below, fitting or not, because a refusal has to match as
        // well: 256 is good for a short, but out of range for a char and for a bool.
        expect_same_wherever_split<int>(text, from, flags, "int " + what);
        expect_same_wherever_split<unsigned>(text, from, flags, "unsigned " + what);
        expect_same_wherever_split<short>(text, from, flags, "short " + what);
        expect_same_wherever_split<char>(text, from, flags, "char " + what);
        expect_same_wherever_split<bool>(text, from, flags, "bool " + what);
        expect_same_wherever_split<long long>(text, from, flags, "long long " + what);
        expect_same_wherever_split<unsigned long long>(text, from, flags,
                                                       "unsigned long long " + what);
        expect_same_wherever_split<float>(text, from, flags, "float " + what);
        expect_same_wherever_split<double>(text, from, flags, "double " + what);
        expect_same_wherever_split<long double>(text, from, flags, "long double " + what);
      }
    }
  }
}
