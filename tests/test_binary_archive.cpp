// Binary archives: the exact layout written, round trips of every value, and what damaged or
// foreign archives get.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/codecvt_null.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/impl/basic_binary_iprimitive.ipp>  // for the probing archive below

#include "allocation_counter.hpp"
#include "archive_test_support.hpp"

namespace ar = tavro::archive;
using ar::archive_exception;
using tavro_test::bytes_of;
using tavro_test::units_of;

// Lengths are stored as a std::size_t, which is two 4-byte units here. With other sizes the
// literal bytes and the offsets counted from them would no longer match.
static_assert(sizeof(wchar_t) == 4 && sizeof(std::size_t) == 8 && sizeof(long) == 8,
              "the byte fixtures below are written for an LP64 machine with 32-bit wchar_t");

namespace {

// The header of the current version, 2; version 1 has the same layout.
std::string header_bytes(char version = 3) {
  std::string h;
  const std::string signature = ar::ARCHIVE_SIGNATURE();
  // The length goes in as the raw memory of a std::size_t, in the machine's own byte order, ahead
  // of the signature's characters.
  const std::size_t length = signature.size();
  h.append(reinterpret_cast<const char*>(&length), sizeof length);
  h += signature;
  // Zero bytes fill the signature up to a whole unit. The outer % 4 covers the exact fit: 6
  // characters get 2 bytes, while 8 get none instead of 4.
  h.append((4 - signature.size() % 4) % 4, '\0');
  h += std::string(1, version) + std::string(3, '\0');  // library version
  // The explicit count of 16 is needed because the literal contains zero bytes, at which a plain
  // conversion to std::string would stop.
  h += std::string("\x04\0\0\0\x04\0\0\0\x04\0\0\0\x08\0\0\0", 16);
  h += std::string("\x01\0\0\0", 4);  // byte-order mark: the int 1
  return h;
}

// Reads a header, unless the flags omit it, and then one string, and reports how that ended. A
// good header therefore needs at least a stored length after it: eight zero bytes, an empty
// string, are enough for no_exception. An exception of another type is not caught here and fails
// the calling test.
archive_exception::exception_code code_of_reading(const std::string& bytes,
                                                  unsigned flags = 0) {
  std::wistringstream stream(units_of(bytes));
  try {
    ar::binary_wiarchive in(stream, flags);
    std::string s;
    in >> s;
  } catch (const archive_exception& e) {
    return e.code;
  }
  return archive_exception::no_exception;
}

}  // namespace


TEST(BinaryLayout, HeaderIsSignatureVersionAndNativeFormat) {
  // Nothing is saved, so the stream holds the header alone. The inner scope ends the archive
  // before the stream is examined.
  std::wostringstream stream;
  { ar::binary_woarchive out(stream); }
  EXPECT_EQ(bytes_of(stream.str()), header_bytes());
}

TEST(BinaryLayout, ValuesArePaddedToWholeUnits) {
  std::wostringstream stream;
  {
    ar::binary_woarchive out(stream, ar::omit_header);
    out << static_cast<short>(7) << std::string("abcde") << std::string() << true << 'x';
    // The optional class id leaves no trace in the output, so the expected bytes go straight from
    // 'x' to the 7. The version 0x1234 keeps only 0x34, which shows that versions above 255 do not
    // survive a save.
    out << ar::class_id_optional_type(9) << ar::class_id_type(7) << ar::version_type(0x1234);
  }
  // The count of 44 is 4 for the short, 8 + 8 for "abcde", 8 for the empty string, 4 each for the
  // bool and the char, and 4 each for the class id and the version. Without it the string would
  // end at the first zero byte.
  const std::string expected("\x07\0\0\0"                          // short 7
                             "\x05\0\0\0\0\0\0\0" "abcde\0\0\0"    // length, then 5 chars
                             "\0\0\0\0\0\0\0\0"                    // empty string: length only
                             "\x01\0\0\0" "x\0\0\0"                // bool, char
                             "\x07\0\0\0"                          // class id as a short
                             "\x34\0\0\0",                         // version: its low byte
                             44);
  EXPECT_EQ(bytes_of(stream.str()), expected);
}

TEST(BinaryLayout, FileHoldsTheBytesOfEachValue) {
  const char* path = "binary_layout_test.bin";
  {
    // The archive is declared after the file and so is destroyed first, while the file is still
    // open to receive its output.
    std::wofstream file(path, std::ios::binary);
    ar::binary_woarchive out(file, ar::omit_header);
    out << static_cast<short>(7) << std::string("abcde");
  }
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  // A unit takes four bytes in the file, the same as in memory: 4 for the short, 8 for the length
  // and 8 for the padded characters make 20. An ordinary wide file conversion would have encoded
  // the units instead.
  EXPECT_EQ(bytes, std::string("\x07\0\0\0\x05\0\0\0\0\0\0\0" "abcde\0\0\0", 20));
  std::remove(path);
}

TEST(BinaryRoundTrip, EveryPrimitiveTypeStringAndBlock) {
  std::wstringstream stream;
  const std::string sample = "abcdefghi";
  const std::wstring wide = L"\u00e9\u4e16\U0001F600x";
  {
    ar::binary_woarchive out(stream);
    // Several values lie beyond the range of the next smaller or the signed type: 250 exceeds 127,
    // 65000 exceeds 32767, 4000000000 exceeds 2^31 and 18000000000000000000 exceeds 2^63. A save
    // or load through the wrong type would change them.
    out << true << 'c' << static_cast<signed char>(-5) << static_cast<unsigned char>(250)
        << static_cast<short>(-300) << static_cast<unsigned short>(65000) << -70000
        << 4000000000u << -5000000000L << 18000000000000000000UL << -7LL << 1.5f << -0.1
        << 1e300L << L'\u20ac' << std::numeric_limits<int>::min() << -1;
    for (std::size_t n = 0; n <= sample.size(); ++n) out << sample.substr(0, n);
    out << wide << std::wstring();
    // Unlike a string, a raw block has no stored length, so the reader must ask for the same sizes
    // in the same order. The sizes 0 to 9 cover every remainder of a division by the 4-byte unit.
    for (std::size_t n = 0; n <= 9; ++n) out.save_binary(sample.data(), n);
  }
  ar::binary_wiarchive in(stream);
  bool b;
  char c;
  signed char sc;
  unsigned char uc;
  short s;
  unsigned short us;
  int i, min, minus_one;
  unsigned u;
  long l;
  unsigned long ul;
  long long ll;
  float f;
  double d;
  long double ld;
  wchar_t w;
  in >> b >> c >> sc >> uc >> s >> us >> i >> u >> l >> ul >> ll >> f >> d >> ld >> w >> min >>
      minus_one;
  EXPECT_TRUE(b);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(sc, -5);
  EXPECT_EQ(uc, 250);
  EXPECT_EQ(s, -300);
  EXPECT_EQ(us, 65000);
  EXPECT_EQ(i, -70000);
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(l, -5000000000L);
  EXPECT_EQ(ul, 18000000000000000000UL);
  EXPECT_EQ(ll, -7LL);
  // Exact comparison is right even for floating point, since the bytes of the value are stored and
  // not a decimal text of it.
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -0.1);
  EXPECT_EQ(ld, 1e300L);
  EXPECT_EQ(w, L'\u20ac');
  EXPECT_EQ(min, std::numeric_limits<int>::min());
  EXPECT_EQ(minus_one, -1);  // all bits set: the same value as the stream's end-of-file mark
  for (std::size_t n = 0; n <= sample.size(); ++n) {
    // Starting from a filled string shows that a load replaces the old content, also when the
    // stored string is empty.
    std::string loaded = "old";
    in >> loaded;
    EXPECT_EQ(loaded, sample.substr(0, n));
  }
  std::wstring wide_loaded, empty_loaded = L"old";
  in >> wide_loaded >> empty_loaded;
  EXPECT_EQ(wide_loaded, wide);
  EXPECT_EQ(empty_loaded, L"");
  for (std::size_t n = 0; n <= 9; ++n) {
    // Nine dashes and the terminator form the background. After a load of 5 bytes the last 4
    // dashes must remain, although the stream held 8 bytes for the block; the padding is consumed
    // but not stored.
    char block[10] = "---------";
    in.load_binary(block, n);
    EXPECT_EQ(std::string(block, n), sample.substr(0, n));
    EXPECT_EQ(std::string(block + n), std::string(9 - n, '-'));  // nothing past the block
  }
}

// Strings of every padding, and every length up to a few units, each followed by a marker, in
// a file of many buffer fills: a string whole in the stream buffer's get area is copied from
// there, one cut by the area's end is read piece by piece, and both must leave the stream at
// the marker.
TEST(BinaryRoundTrip, StringsOfEveryLengthAcrossBufferEdges) {
  std::vector<std::string> narrow;
  std::vector<std::wstring> wide;
  for (int i = 0; i != 3000; ++i) {
    // Narrow lengths run from 0 to 40 and wide ones from 0 to 12. As 41 and 13 share no factor, a
    // pair of lengths recurs only after 533 rounds, so the records keep shifting against the edges
    // of the buffer.
    narrow.emplace_back(static_cast<std::size_t>(i % 41), static_cast<char>('a' + i % 26));
    wide.emplace_back(static_cast<std::size_t>(i % 13), static_cast<wchar_t>(0x4e00 + i));
  }
  const char* path = "binary_string_edges_test.bin";
  {
    std::wofstream file(path, std::ios::binary);
    ar::binary_woarchive out(file);
    for (std::size_t i = 0; i != narrow.size(); ++i) out << narrow[i] << wide[i] << int(i);
  }
  std::wifstream file(path, std::ios::binary);
  ar::binary_wiarchive in(file);
  // Both strings are reused for the whole loop, so remains of a longer predecessor would show up
  // in a shorter successor.
  std::string s = "left over";
  std::wstring ws = L"left over";
  for (std::size_t i = 0; i != narrow.size(); ++i) {
    int marker = -1;
    in >> s >> ws >> marker;
    ASSERT_EQ(s, narrow[i]) << i;
    ASSERT_EQ(ws, wide[i]) << i;
    ASSERT_EQ(marker, int(i));
  }
  file.close();
  std::remove(path);
}

// Hands out its units through a get area of at most `area` units at a time, so that values
// begin, end and break at chosen places of the area.
class small_area_buffer : public std::wstreambuf {
public:
  // The units are owned by the buffer, and the get area points straight into them. The string must
  // not change once reading has begun, or those pointers would dangle. An area of 0 would never
  // make progress.
  small_area_buffer(std::wstring units, std::size_t area) : units_(std::move(units)), area_(area) {}

protected:
  int_type underflow() override {
    // While unread units are left, underflow() has to return the current one without moving on.
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The next index follows from the get pointer, which at this point has reached the end of the
    // area. With 5 units and an area of 2, the calls expose units 0-1, 2-3 and 4, and the next
    // call finds index 5 and reports the end.
    const std::size_t at = gptr() == nullptr ? 0 : static_cast<std::size_t>(gptr() - units_.data());
    if (at == units_.size()) return traits_type::eof();
    wchar_t* const begin = &units_[at];
    // The last area may be shorter than the others; std::min keeps it from running past the
    // string.
    setg(begin, begin, begin + std::min(area_, units_.size() - at));
    return traits_type::to_int_type(*begin);
  }

private:
  std::wstring units_;
  std::size_t area_;
};

// Strings of 0 to 13 characters holding NUL, bytes >= 0x80 and units past 0xFFFF, each
// followed by a marker, read through get areas of 1 to 8 units: every string lies whole in
// the area at some offset, ends on its last unit, or is cut by its end. Each load must leave
// the stream at the marker and replace the string, whatever room the string had.
TEST(BinaryRoundTrip, StringsAtEveryPlaceOfASmallGetArea) {
  const char narrow_alphabet[] = {'a', '\0', '\x80', '\xff', 'z'};
  const wchar_t wide_alphabet[] = {L'a', L'\0', L'\u00e9', L'\u4e16', static_cast<wchar_t>(0x1F600)};
  std::vector<std::string> narrow;
  std::vector<std::wstring> wide;
  for (std::size_t length = 0; length != 14; ++length) {
    // The shift changes which character comes first and last, so the NUL and the high bytes land
    // on different places: length 3 with shift 1 gives NUL, 0x80, 0xff. Together with 14 lengths
    // this makes 56 strings of each kind.
    for (std::size_t shift = 0; shift != 4; ++shift) {
      std::string s;
      std::wstring ws;
      for (std::size_t i = 0; i != length; ++i) {
        s += narrow_alphabet[(i + shift) % 5];
        ws += wide_alphabet[(i + shift) % 5];
      }
      narrow.push_back(s);
      wide.push_back(ws);
    }
  }
  std::wostringstream saved;
  {
    ar::binary_woarchive out(saved);
    for (std::size_t i = 0; i != narrow.size(); ++i) out << narrow[i] << int(i) << wide[i];
  }
  // The same saved units are read once per area size, header included. With an area of 1 even a
  // stored length, which takes two units, is split over two fills.
  for (const std::size_t area : {1u, 2u, 3u, 5u, 8u}) {
    small_area_buffer buffer(saved.str(), area);
    std::wistream stream(&buffer);
    ar::binary_wiarchive in(stream);
    std::string s;
    std::wstring ws;
    for (std::size_t i = 0; i != narrow.size(); ++i) {
      // Alternately a string with more room than needed and one with less.
      if (i % 2 == 0) {
        s.assign(40, '-');
        ws.assign(40, L'-');
      } else {
        s.clear();
        s.shrink_to_fit();
        ws.clear();
        ws.shrink_to_fit();
      }
      // The marker stands between the two strings, so it catches a narrow load that stops at the
      // wrong unit. A wide load that does so spoils the narrow string of the next round.
      int marker = -1;
      in >> s >> marker >> ws;
      ASSERT_EQ(s, narrow[i]) << "area " << area << ", string " << i;
      ASSERT_EQ(marker, int(i)) << "area " << area << ", string " << i;
      ASSERT_EQ(ws, wide[i]) << "area " << area << ", string " << i;
    }
  }
}

// A stored length past the data ends in stream_error wherever the data breaks off, and the
// string keeps its old value.
TEST(BinaryInput, StringCutShortKeepsItsValue) {
  // Puts a length of the caller's choice in front of the given bytes, so the length can promise
  // more than the stream holds.
  auto length_and = [](std::size_t length, const std::string& bytes) {
    return std::string(reinterpret_cast<const char*>(&length), sizeof length) + bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    bool wide;
  } cases[] = {
      {"no character of one", length_and(1, ""), false},
      {"5 of 9 characters", length_and(9, "abcd" "e\0\0\0"), false},
      {"the padding missing", length_and(5, "abcd"), false},
      {"2 of 3 wide characters", length_and(3, std::string("a\0\0\0b\0\0\0", 8)), true},
      {"a length of 2^60", length_and(std::size_t(1) << 60, std::string(64, 'x')), false},
      {"a wide length of 2^60", length_and(std::size_t(1) << 60, std::string(64, 'x')), true},
  };
  for (const auto& c : cases) {
    // The three sizes place the break differently: with 1 each unit needs its own fill, with 3 the
    // area ends within or shortly after the length, and with 64 all the input of a case lies in
    // one area.
    for (const std::size_t area : {1u, 3u, 64u}) {
      small_area_buffer buffer(units_of(c.bytes), area);
      std::wistream stream(&buffer);
      ar::binary_wiarchive in(stream, ar::omit_header);
      std::string s = "old";
      std::wstring ws = L"old";
      try {
        if (c.wide) in >> ws; else in >> s;
        // ADD_FAILURE records the failure without leaving the test, so the checks below still run
        // and the remaining cases are tried too.
        ADD_FAILURE() << c.what << " loaded";
      } catch (const archive_exception& e) {
        EXPECT_EQ(e.code, archive_exception::stream_error) << c.what;
      }
      EXPECT_EQ(s, "old") << c.what << ", area " << area;
      EXPECT_EQ(ws, L"old") << c.what << ", area " << area;
      EXPECT_TRUE(stream.fail()) << c.what;
    }
  }
}

TEST(BinaryRoundTrip, BookkeepingValues) {
  std::wstringstream stream;
  {
    ar::binary_woarchive out(stream);
    // The numbers probe the stored widths: 255 is the largest version that fits its single byte,
    // 31000 fits a short, whose limit is 32767, and 123456 would be cut if object ids were stored
    // as shorts.
    out << ar::version_type(255) << ar::object_id_type(123456) << ar::object_reference_type(77)
        << ar::class_id_type(-2) << ar::class_id_optional_type(5)
        << ar::class_id_reference_type(31000) << ar::class_name_type("my_class")
        << ar::tracking_type(true) << ar::tracking_type(false);
  }
  ar::binary_wiarchive in(stream);
  ar::version_type version;
  ar::object_id_type object, reference;
  ar::class_id_type class_id, class_reference;
  // The 42 is a sentinel. As the optional id takes no room in the archive, loading it must neither
  // change the object nor consume the unit that belongs to the class reference after it.
  ar::class_id_optional_type optional(42);
  char buffer[128];
  ar::class_name_type name(buffer);
  ar::tracking_type tracked, untracked(true);
  in >> version >> object >> reference >> class_id >> optional >> class_reference >> name >>
      tracked >> untracked;
  EXPECT_EQ(version, 255u);
  EXPECT_EQ(object, 123456u);
  EXPECT_EQ(reference, 77u);  // a reference reads back through the plain id
  EXPECT_EQ(class_id, -2);
  EXPECT_EQ(optional, 42);  // written as nothing, read as nothing
  EXPECT_EQ(class_reference, 31000);
  EXPECT_STREQ(buffer, "my_class");
  EXPECT_TRUE(tracked);
  EXPECT_FALSE(untracked);
}

TEST(BinaryRoundTrip, ClassNamesUpTo127Characters) {
  // A 128-character buffer holds 127 characters and the terminator. The name of 128 would need one
  // more, so the load has to refuse it instead of writing past the end; saving such a name raises
  // no error.
  for (const std::size_t length : {127u, 128u}) {
    const std::string long_name(length, 'n');
    std::wstringstream stream;
    {
      ar::binary_woarchive out(stream, ar::omit_header);
      out << ar::class_name_type(long_name.c_str());
    }
    ar::binary_wiarchive in(stream, ar::omit_header);
    char buffer[128];
    ar::class_name_type name(buffer);
    if (length == 127) {
      in >> name;
      EXPECT_EQ(std::string(buffer), long_name);
    } else {
      try {
        in >> name;
        FAIL() << "a 128-character class name was accepted";
      } catch (const archive_exception& e) {
        EXPECT_EQ(e.code, archive_exception::invalid_class_name);
      }
    }
  }
}

TEST(BinaryRoundTrip, ZeroTerminatedStringsIntoBoundedBuffers) {
  std::wstringstream stream;
  {
    ar::binary_woarchive out(stream, ar::omit_header);
    // An empty block may come with a null pointer and adds nothing to the stream, as the first
    // load below finds "abc" right at the start.
    out.save_binary(nullptr, 0);
    const char* narrow = "abc";
    const wchar_t* wide = L"xyz";
    out << std::string(narrow) << std::wstring(wide) << std::string("toolong");
  }
  ar::binary_wiarchive in(stream, ar::omit_header);
  char narrow[4];
  wchar_t wide[4];
  in.load(narrow, sizeof narrow);
  // The room is counted in characters, terminator included, not in bytes: sizeof wide would be 16
  // and would permit a write far past the 4 elements.
  in.load(wide, 4);
  EXPECT_STREQ(narrow, "abc");
  EXPECT_STREQ(wide, L"xyz");
  char small[7] = "keep";
  try {
    // "toolong" has 7 characters and needs 8 with its terminator. The size is checked before
    // anything is copied, which is why the buffer still reads "keep" afterwards.
    in.load(small, sizeof small);
    FAIL() << "a 7-character string was written into 7 characters of room";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::array_size_too_short);
  }
  EXPECT_STREQ(small, "keep");
}

TEST(BinaryInput, DamagedBoolByteLoadsAsTrue) {
  // A bool takes a whole unit. The first holds 2, which is neither true nor false as saved, and
  // the second holds 0. Both variables start with the opposite value, so a load that did nothing
  // would be noticed.
  std::wistringstream stream(units_of(std::string("\x02\0\0\0\0\0\0\0", 8)));
  ar::binary_wiarchive in(stream, ar::omit_header);
  bool a = false, b = true;
  in >> a >> b;
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
}

TEST(BinaryInput, ForeignHeadersAreRefused) {
  const std::string good = header_bytes();
  // Offsets are counted from the end, so they hold for a signature of any length: the version,
  // four sizes and the byte-order mark take 4 + 16 + 4 = 24 bytes, and the sizes begin 20 bytes
  // before the end.
  const std::size_t version_at = good.size() - 24, format_at = good.size() - 20;
  auto with_byte = [&](std::size_t at, char value) {
    std::string damaged = good;
    damaged[at] = value;
    return damaged;
  };
  const struct {
    const char* what;
    std::string bytes;
    archive_exception::exception_code code;
  } cases[] = {
      {"another signature", with_byte(8, 'T'), archive_exception::invalid_signature},
      {"newer version", with_byte(version_at, 4), archive_exception::unsupported_version},
      {"other int size", with_byte(format_at, 8), archive_exception::incompatible_native_format},
      {"other long size", with_byte(format_at + 4, 8),
       archive_exception::incompatible_native_format},
      {"other float size", with_byte(format_at + 8, 8),
       archive_exception::incompatible_native_format},
      {"other double size", with_byte(format_at + 12, 4),
       archive_exception::incompatible_native_format},
      {"other byte order", good.substr(0, good.size() - 4) + std::string("\0\0\0\x01", 4),
       archive_exception::incompatible_native_format},
      {"no header", std::string("\x07\0\0\0", 4), archive_exception::stream_error},
      {"another signature length", with_byte(0, 12), archive_exception::invalid_signature},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of_reading(c.bytes), c.code) << c.what;
  // These two are the counterpart to the table: an undamaged header, and one with version 1, are
  // accepted, and the eight zero bytes after them load as an empty string.
  EXPECT_EQ(code_of_reading(good + std::string(8, '\0')), archive_exception::no_exception);
  EXPECT_EQ(code_of_reading(header_bytes(1) + std::string(8, '\0')),
            archive_exception::no_exception);
}

// A file that is not an archive is refused on its first two units, taken for the signature's
// length, whatever follows: a huge "length" reads nothing more.
TEST(BinaryInput, ForeignFilesAreInvalidSignaturesOnTheirFirstUnits) {
  std::wstringstream text_archive;
  { ar::text_woarchive out(text_archive); out << 42; }
  std::ifstream executable("/proc/self/exe", std::ios::binary);
  std::string program(4096, '\0');
  executable.read(&program[0], static_cast<std::streamsize>(program.size()));
  // Makes sure the program file was really read; a buffer of zeros would test a different input.
  ASSERT_EQ(program.substr(1, 3), "ELF");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a text archive", bytes_of(text_archive.str())},
      {"a plain text file", "Dear reader,\nthis is not an archive, but it is long enough.\n"},
      {"an executable", program},
  };
  for (const auto& c : cases) {
    std::wistringstream stream(units_of(c.bytes));
    try {
      ar::binary_wiarchive in(stream);
      ADD_FAILURE() << c.what << " was read as an archive";
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::invalid_signature) << c.what;
    }
    // The position is 8 / 4 = 2 units, just past the length. It also shows that the stream has not
    // failed, because tellg() would return -1 then.
    EXPECT_EQ(stream.tellg(), std::streampos(sizeof(std::size_t) / sizeof(wchar_t))) << c.what;
  }
}

TEST(BinaryInput, NewerVersionIsRecordedBeforeItIsRefused) {
  // If the constructor of an ordinary archive throws, no object is left to ask for its version.
  // The probe is therefore built with omit_header, which skips the header at first, and
  // read_header() then runs init() on an object that outlives the exception.
  struct probe : ar::binary_wiarchive_impl<probe> {
    explicit probe(std::wistream& is) : binary_wiarchive_impl<probe>(is, ar::omit_header) {}
    void read_header() { init(); }
  };
  std::string bytes = header_bytes();
  // The byte 24 from the end is the low byte of the version, so the header now claims version 9.
  bytes[bytes.size() - 24] = 9;
  std::wistringstream stream(units_of(bytes));
  probe in(stream);
  EXPECT_THROW(in.read_header(), archive_exception);
  EXPECT_EQ(in.get_library_version(), 9u);
}

TEST(BinaryInput, TruncationAtEveryByteOffsetOfAFileIsAStreamError) {
  const char* path = "binary_truncation_test.bin";
  auto write = [&](const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
  };
  {
    std::wofstream file(path, std::ios::binary);
    ar::binary_woarchive out(file);
    out << 42 << std::string("hello") << std::wstring(L"w\u00e9") << 2.5;
    out.save_binary("xyzzy", 5);
  }
  std::ifstream whole(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
  whole.close();
  // Every proper prefix is tried, from the empty file to one that lacks a single byte. The block
  // of 5 bytes fills two units, so the last three cuts lose nothing but padding and must still be
  // reported.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    write(bytes.substr(0, size));
    std::wifstream file(path, std::ios::binary);
    try {
      ar::binary_wiarchive in(file);
      int i;
      std::string s;
      std::wstring ws;
      double d;
      char block[5];
      in >> i >> s >> ws >> d;
      in.load_binary(block, 5);
      ADD_FAILURE() << "a file cut to " << size << " bytes loaded without error";
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::stream_error) << "cut to " << size << " bytes";
      EXPECT_TRUE(file.fail());
    }
  }
  std::remove(path);
}

TEST(BinaryInput, AbsurdStoredLengthsEndQuicklyWithBoundedMemory) {
  // The sixth byte has the weight 2^40, so the header-less stream promises that many characters
  // but continues with 100 bytes, or 25 units.
  const std::string huge_length("\0\0\0\0\0\x01\0\0", 8);  // 2^40
  const std::string rest(100, 'x');
  for (const bool wide : {false, true}) {
    std::wistringstream stream(units_of(huge_length + rest));
    ar::binary_wiarchive in(stream, ar::omit_header);
    // The counter is reset after the stream and the archive exist, so that only allocations from
    // the load onwards count. The limit of 1 MiB means the string has to grow with the data that
    // arrives rather than be sized from the stored length.
    tavro_test::largest_allocation() = 0;
    std::string s;
    std::wstring ws;
    try {
      if (wide) in >> ws; else in >> s;
      FAIL() << "a string longer than its stream loaded";
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::stream_error);
    }
    EXPECT_LT(tavro_test::largest_allocation(), 1u << 20);
  }
}

TEST(BinaryInput, ShortReadIsReportedByTheReadItself) {
  std::wistringstream stream(units_of(std::string("\x05\0\0\0", 4)));
  ar::binary_wiarchive in(stream, ar::omit_header);
  long value = 0;  // needs two units; one is there
  EXPECT_THROW(in >> value, archive_exception);
  EXPECT_TRUE(stream.fail());
  // The stream stays in its failed state, so a further load throws as well instead of returning
  // with an old or partial value.
  EXPECT_THROW(in >> value, archive_exception);
}

TEST(BinaryFile, ArchivesInSequenceAndPositionsInOneFile) {
  const char* path = "binary_sequence_test.bin";
  {
    std::wofstream file(path, std::ios::binary);
    {
      // Each archive writes its own header, so the second one begins where the data of the first
      // ends. The inner scope finishes the first archive before the second starts on the same
      // file.
      ar::binary_woarchive first(file);
      first << 1 << std::string("first");
    }
    ar::binary_woarchive second(file);
    second << 2 << std::string("second");
  }
  std::wifstream file(path, std::ios::binary);
  int number = 0;
  std::string text;
  {
    ar::binary_wiarchive first(file);
    const auto after_header = file.tellg();
    // Positions in a file count bytes, not units, which is why the header's size in bytes is
    // expected here and the int then advances the position by 4.
    EXPECT_EQ(after_header, static_cast<std::streamoff>(header_bytes().size()));
    first >> number;
    EXPECT_EQ(file.tellg() - after_header, 4);
    first >> text;
  }
  EXPECT_EQ(number, 1);
  EXPECT_EQ(text, "first");
  // This works only because the first archive consumed exactly its own data: one unit too many or
  // too few and the second header would not be recognised.
  ar::binary_wiarchive second(file);
  second >> number >> text;
  EXPECT_EQ(number, 2);
  EXPECT_EQ(text, "second");
  std::remove(path);
}

TEST(BinaryStream, LocaleIsRestoredAndStreamFlushed) {
  std::wostringstream stream;
  const std::locale before = stream.getloc();
  {
    // While the archive lives, the stream carries a changed locale, and the destructor puts the
    // old one back. With omit_codecvt, below, the locale is left alone from the start.
    ar::binary_woarchive out(stream);
    EXPECT_TRUE(std::has_facet<ar::codecvt_null<wchar_t>>(stream.getloc()) ||
                stream.getloc() != before);
  }
  EXPECT_TRUE(stream.getloc() == before);
  {
    ar::binary_woarchive out(stream, ar::omit_codecvt);
    EXPECT_TRUE(stream.getloc() == before);
  }

  std::wofstream file("binary_flush_test.bin", std::ios::binary);
  { ar::binary_woarchive out(file, ar::omit_header); out << 1; }
  std::ifstream check("binary_flush_test.bin", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(check)), {}).size(), 4u);
  std::remove("binary_flush_test.bin");
}

TEST(BinaryStream, FailedStreamsRaiseStreamErrorAndWriteNothing) {
  std::wostringstream stream;
  ar::binary_woarchive out(stream, ar::omit_header);
  stream.setstate(std::ios_base::failbit);
  EXPECT_THROW(out << 1, archive_exception);
  // The error state is cleared only to look at the content; the refused int must not have left a
  // unit behind.
  stream.clear();
  EXPECT_TRUE(stream.str().empty());

  // A stream that fails during the write reports it from that write, even with the caller's
  // exception mask set.
  tavro_test::limited_buffer buffer(3);
  std::wostream limited(&buffer);
  limited.exceptions(std::ios_base::badbit);
  ar::binary_woarchive small(limited, ar::omit_header);
  // The two ints take one unit each. The string then needs four, two for its length and two for
  // its 8 characters, which is more than the limit of 3 leaves.
  small << 1 << 2;
  // With badbit in the mask the stream itself would throw std::ios_base::failure. The caller must
  // still get an archive_exception, and the stream must still be marked bad.
  try {
    small << std::string("abcdefgh");
    FAIL() << "a write the stream refused was reported as success";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::stream_error);
  }
  EXPECT_TRUE(limited.bad());
}

namespace {
// Loads the values of a golden binary archive and, for the current version, checks that
// saving them again gives the same bytes.
void read_and_rewrite_golden(const std::string& golden_bytes, bool current) {
  std::wistringstream stream(units_of(golden_bytes));
  ar::binary_wiarchive in(stream);
  int number;
  double real;
  std::string text;
  std::wstring wide;
  ar::class_id_type class_id;
  ar::tracking_type tracking;
  ar::version_type version;
  ar::object_id_type object_id;
  char block[3];
  in >> number >> real >> text >> wide >> class_id >> tracking >> version >> object_id;
  in.load_binary(block, sizeof block);
  EXPECT_EQ(number, -42);
  // The value 0.1 has no exact binary form, yet equality holds because the archive carries the
  // bits of the double unchanged.
  EXPECT_EQ(real, 0.1);
  EXPECT_EQ(text, "golden");
  EXPECT_EQ(wide, L"\u00e9\u4e16\U0001F600");
  EXPECT_EQ(class_id, 3);
  EXPECT_TRUE(tracking);
  EXPECT_EQ(version, 2u);
  EXPECT_EQ(object_id, 9u);
  EXPECT_EQ(std::string(block, 3), "abc");

  std::wostringstream rewritten;
  {
    ar::binary_woarchive out(rewritten);
    out << number << real << text << wide << class_id << tracking << version << object_id;
    out.save_binary(block, sizeof block);
  }
  // The values are saved again for every version, but the bytes are compared only for the current
  // one, since an older archive carries another version number in its header.
  if (current) {
    EXPECT_EQ(bytes_of(rewritten.str()), golden_bytes);
  }
}
}  // namespace

// Committed archives: a change that alters the format fails here, against files written
// before it, instead of passing a round trip with itself. Every version reads; the current
// one (the last) is what the library writes.
TEST(BinaryGolden, ReadsAndRewritesTheCommittedArchives) {
  for (const char* file : {"binary_v1.bin", "binary_v2.bin", "binary_v3.bin"}) {
    // Adds the file name to failures reported from inside the helper, which does not know which
    // archive it was given.
    SCOPED_TRACE(file);
    const std::string path = std::string(TAVRO_TEST_DATA_DIR) + "/" + file;
    std::ifstream golden(path, std::ios::binary);
    ASSERT_TRUE(golden) << path;
    const std::string golden_bytes((std::istreambuf_iterator<char>(golden)), {});
    read_and_rewrite_golden(golden_bytes, std::string(file) == "binary_v3.bin");
  }
}

// The unit 0xFFFFFFFF (any -1) equals the stream's end-of-file mark. Wherever it meets the
// edge of the stream's buffer it must still be written and read like any other unit.
TEST(BinaryStream, UnitsEqualToTheEndOfFileMarkSurviveBufferEdges) {
  const std::vector<long long> minus_ones(70000, -1);
  auto save = [&](std::wostream& os) {
    ar::binary_woarchive out(os);
    for (const long long v : minus_ones) out << v;
    // The same values are saved twice, first one by one and then as a single block, because the
    // two paths may meet the edge of a buffer in different ways.
    out.save_binary(minus_ones.data(), minus_ones.size() * sizeof(long long));
  };
  auto load = [&](std::wistream& is) {
    ar::binary_wiarchive in(is);
    std::vector<long long> each(minus_ones.size()), block(minus_ones.size());
    for (long long& v : each) in >> v;
    in.load_binary(block.data(), block.size() * sizeof(long long));
    EXPECT_EQ(each, minus_ones);
    EXPECT_EQ(block, minus_ones);
  };
  std::wstringstream memory;
  save(memory);
  // Each value takes two units and is saved twice, which explains the factor 4: 280000 units
  // follow the header. A dropped unit would show here before any loading starts.
  EXPECT_EQ(memory.str().size(), header_bytes().size() / 4 + 4 * minus_ones.size());
  load(memory);

  const char* path = "binary_end_of_file_mark_test.bin";
  {
    std::wofstream file(path, std::ios::binary);
    save(file);
  }
  std::wifstream file(path, std::ios::binary);
  load(file);
  std::remove(path);

  // A buffer without a put area can only take units through overflow(), which cannot carry
  // this one: the write fails loudly instead of dropping it.
  tavro_test::limited_buffer unbuffered(100);
  std::wostream os(&unbuffered);
  ar::binary_woarchive out(os, ar::omit_header);
  out << 1;
  // To overflow() this argument means "no character", so the unit cannot be passed on. The 1
  // before it goes through, which shows that the value and not the buffer's limit causes the
  // error.
  EXPECT_THROW(out << -1, archive_exception);
}
