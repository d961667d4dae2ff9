// The dataflow iterators (Parts 3.1 and 3.2): the base64 chains as the archives compose them,
// the stream end points, XML escaping and the multi-byte conversions. Blocks live in buffers of
// exact size (on the heap for AddressSanitizer, and against a guard page for every build), so
// that reading one element past a range is a failure in both test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>  // the guard page
#include <unistd.h>    // sysconf, mkstemp, close

#include <tavro/archive/iterators/base64_from_binary.hpp>
#include <tavro/archive/iterators/binary_from_base64.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/iterators/from_6_bit.hpp>
#include <tavro/archive/iterators/insert_linebreaks.hpp>
#include <tavro/archive/iterators/istream_iterator.hpp>
#include <tavro/archive/iterators/mb_from_wchar.hpp>
#include <tavro/archive/iterators/ostream_iterator.hpp>
#include <tavro/archive/iterators/remove_whitespace.hpp>
#include <tavro/archive/iterators/to_6_bit.hpp>
#include <tavro/archive/iterators/transform_width.hpp>
#include <tavro/archive/iterators/wchar_from_mb.hpp>
#include <tavro/archive/iterators/xml_escape.hpp>

#include "archive_test_support.hpp"

namespace it = tavro::archive::iterators;
using it::dataflow_exception;

namespace {

// The two base64 compositions, exactly as the text and XML archives instantiate them.
using base64_text = it::insert_linebreaks<
    it::base64_from_binary<it::transform_width<const char*, 6, 8, char>, char>, 72, const char>;
using binary_from_text = it::transform_width<
    it::binary_from_base64<it::remove_whitespace<it::istream_iterator<wchar_t>>, wchar_t>, 8, 6,
    wchar_t>;
// The XML writer's narrow-text chain.
using narrow_text = it::wchar_from_mb<it::xml_escape<const char*>>;

// The copy loop the archives drive the chains with: compare, write the dereference, advance.
template <class Iterator, class Out>
void copy_loop(Iterator begin, Iterator end, Out out) {
  while (begin != end) {
    *out = *begin;
    ++begin;
  }
}

/// `n` bytes in a heap block of exactly that size: AddressSanitizer reports a read past it.
class exact_block {
public:
  explicit exact_block(const std::string& bytes)
      : data_(new char[bytes.size() ? bytes.size() : 1]), size_(bytes.size()) {
    if (size_) std::memcpy(data_.get(), bytes.data(), size_);
  }
  const char* begin() const { return data_.get(); }
  const char* end() const { return data_.get() + size_; }

private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

/// Bytes placed at the very end of a readable page that is followed by an inaccessible one, so
/// that reading the position just past them faults in any build.
class guarded_block {
public:
  explicit guarded_block(const std::string& bytes) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* area = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
    if (area == MAP_FAILED) throw std::runtime_error("mmap failed");
    area_ = static_cast<char*>(area);
    mprotect(area_ + page_, page_, PROT_NONE);
    begin_ = area_ + page_ - bytes.size();
    std::memcpy(begin_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~guarded_block() { munmap(area_, 2 * page_); }
  guarded_block(const guarded_block&) = delete;
  guarded_block& operator=(const guarded_block&) = delete;
  const char* begin() const { return begin_; }
  const char* end() const { return begin_ + size_; }

private:
  std::size_t page_ = 0;
  char* area_ = nullptr;
  char* begin_ = nullptr;
  std::size_t size_ = 0;
};

// The encoder as the text writer uses it (without the archive's "=" and line feeds around
// the block).
std::wstring encode(const char* begin, const char* end) {
  std::wostringstream os;
  copy_loop(base64_text(begin), base64_text(end), it::ostream_iterator<wchar_t>(os));
  return os.str();
}
template <class Block>
std::wstring encode(const Block& block) {
  return encode(block.begin(), block.end());
}

// The decoder as the text reader drives it: count - 1 times store and advance, store the last byte,
// then advance once more when count is a multiple of 3 (swallowing the writer's "=").
std::string decode(std::wistream& is, std::size_t count) {
  std::string bytes;
  if (count == 0) return bytes;
  binary_from_text ti{it::istream_iterator<wchar_t>(is)};
  for (std::size_t i = 1; i < count; ++i) {
    bytes.push_back(static_cast<char>(*ti));
    ++ti;
  }
  bytes.push_back(static_cast<char>(*ti));
  if (2 - count % 3 > 1) ++ti;
  return bytes;
}
std::string decode(const std::wstring& text, std::size_t count) {
  std::wistringstream is(text);
  return decode(is, count);
}

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(engine() & 0xff);
  return bytes;
}

// The base64 text of `bytes` with the line feeds taken out.
std::wstring without_line_feeds(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'\n'), text.end());
  return text;
}

dataflow_exception::exception_code decode_error(const std::wstring& text, std::size_t count) {
  try {
    decode(text, count);
  } catch (const dataflow_exception& e) {
    return e.code;
  }
  ADD_FAILURE() << "no dataflow_exception";
  return dataflow_exception::other_exception;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// base64

TEST(Base64, EncodesTheVectorsOfRfc4648WithoutPadding) {
  const struct {
    const char* bytes;
    const wchar_t* text;
  } vectors[] = {{"", L""},         {"f", L"Zg"},         {"fo", L"Zm8"},
                 {"foo", L"Zm9v"},  {"foob", L"Zm9vYg"},  {"fooba", L"Zm9vYmE"},
                 {"foobar", L"Zm9vYmFy"}, {"abc", L"YWJj"}};
  for (const auto& v : vectors) {
    const exact_block block(v.bytes);
    EXPECT_EQ(encode(block), v.text) << v.bytes;
    EXPECT_EQ(decode(v.text, std::strlen(v.bytes)), v.bytes) << v.bytes;
  }
}

TEST(Base64, EmitsCeilOf8nOver6CharactersAndBreaksLinesOf72) {
  const struct {
    std::size_t bytes;
    std::vector<std::size_t> lines;  // characters on each line
  } cases[] = {{1, {2}},       {2, {3}},         {3, {4}},           {54, {72}},
               {55, {72, 2}},  {56, {72, 3}},    {108, {72, 72}},    {109, {72, 72, 2}}};
  for (const auto& c : cases) {
    const exact_block block(random_bytes(c.bytes, 7));
    std::wstring expected_shape;
    for (std::size_t line : c.lines) {
      if (!expected_shape.empty()) expected_shape += L'\n';
      expected_shape += std::wstring(line, L'x');
    }
    std::wstring shape = encode(block);
    for (wchar_t& ch : shape)
      if (ch != L'\n') ch = L'x';
    EXPECT_EQ(shape, expected_shape) << c.bytes << " bytes";
  }
}

// The final partial group takes zero bits for the position past the block and never reads it:
// a fault (guard page) or an AddressSanitizer report (heap block) if it did.
TEST(Base64, NeverReadsPastTheEndOfTheBlock) {
  for (std::size_t n = 0; n <= 200; ++n) {
    const std::string bytes = random_bytes(n, static_cast<unsigned>(n));
    const exact_block heap(bytes);
    const guarded_block paged(bytes);
    const std::wstring text = encode(heap);
    EXPECT_EQ(encode(paged), text) << n;
    EXPECT_EQ(without_line_feeds(text).size(), (8 * n + 5) / 6) << n;
    EXPECT_EQ(decode(text, n), bytes) << n;
  }
}

TEST(Base64, TheLastCharacterOfAPartialGroupEndsInZeroBits) {
  // 0xFF alone is 111111 11(0000): "/w"; 0xFF 0xFF is 111111 111111 1111(00): "//8".
  EXPECT_EQ(encode(exact_block("\xff")), L"/w");
  EXPECT_EQ(encode(exact_block("\xff\xff")), L"//8");
}

TEST(Base64, AgreesWithTheBase64CommandForRandomBlocks) {
  if (std::system("command -v base64 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no base64 command on this machine";
  for (std::size_t n : {1u, 2u, 3u, 53u, 54u, 55u, 1000u, 4099u}) {
    const std::string bytes = random_bytes(n, static_cast<unsigned>(n * 31));
    char path[] = "/tmp/tavro_base64_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(write(fd, bytes.data(), n), static_cast<ssize_t>(n));
    close(fd);
    const std::string command = std::string("base64 -w 72 ") + path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string reference;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
      reference.append(chunk, got);
    const int status = pclose(pipe);
    std::remove(path);
    ASSERT_EQ(status, 0) << command;
    // The command pads with "=" and ends with a line feed; the iterators do neither.
    while (!reference.empty() && (reference.back() == '\n' || reference.back() == '='))
      reference.pop_back();
    EXPECT_EQ(encode(exact_block(bytes)), widen(reference)) << n << " bytes";
    EXPECT_EQ(decode(widen(reference), n), bytes) << n << " bytes";
  }
}

TEST(Base64, DecodingSkipsWhiteSpaceAnywhere) {
  const std::wstring text = L"YWJj";
  std::vector<std::wstring> variants = {L"\n\nYWJj", L" \t\r\n\v\fYWJj"};
  for (std::size_t at = 1; at < text.size(); ++at)
    for (const wchar_t* space : {L" ", L"\n", L"\r\n  "})
      variants.push_back(text.substr(0, at) + space + text.substr(at));
  for (const std::wstring& variant : variants) EXPECT_EQ(decode(variant, 3), "abc");
}

TEST(Base64, DecodingRefusesWhatIsNotInTheAlphabet) {
  const struct {
    const wchar_t* text;
    std::size_t count;
  } cases[] = {
      {L"=", 1},              // the padding character
      {L"*", 1},              //
      {L"YW=j", 3},           // padding inside a group
      {L"\u00c1WJj", 3},      // 0xC1: the low 7 bits are those of "A"
      {L"Y\u0157Jj", 3},      // 0x157: the low 7 bits are those of "W"
      {L"YW\U00010041j", 3},  // far above 127
      {L"YWJ", 3},            // the stream ends inside the block
      {L"YWJ\n  ", 3},        // ... after white space
      {L"", 1},               // ... before the block
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_error(c.text, c.count), dataflow_exception::invalid_base64_character)
        << "case " << (&c - cases);
}

// The text reader relies on the exact count of characters the chain reads from the stream.
TEST(Base64, DecodingLeavesTheStreamRightAfterWhatItRead) {
  const struct {
    const wchar_t* text;
    std::size_t count;
    const char* bytes;
    wchar_t next;
  } cases[] = {
      {L"YQ\nX", 1, "a", L'\n'},       // two characters
      {L"YWI\nX", 2, "ab", L'\n'},     // three characters
      {L"YWJj=rest", 3, "abc", L'r'},  // four, and the "=" after them
      {L"\n\nYWJj=\n", 3, "abc", L'\n'},
  };
  for (const auto& c : cases) {
    std::wistringstream is(c.text);
    EXPECT_EQ(decode(is, c.count), c.bytes);
    EXPECT_EQ(is.get(), static_cast<std::wint_t>(c.next)) << c.bytes;
  }
}

TEST(Base64, DereferencingAPositionTwiceReadsNothingMore) {
  std::wistringstream is(L"YWJjZGVm");
  binary_from_text ti{it::istream_iterator<wchar_t>(is)};
  EXPECT_EQ(*ti, L'a');
  const auto after_first = is.tellg();
  EXPECT_EQ(*ti, L'a');
  EXPECT_EQ(is.tellg(), after_first);
  ++ti;
  EXPECT_EQ(*ti, L'b');
}

TEST(Base64, TheSixBitMappingsAreInverseOverTheAlphabet) {
  const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int value = 0; value < 64; ++value) {
    const char c = it::detail::from_6_bit<char>()(static_cast<char>(value));
    EXPECT_EQ(c, alphabet[value]);
    EXPECT_EQ(it::detail::to_6_bit<wchar_t>()(static_cast<wchar_t>(c)), value);
  }
  int refused = 0;
  for (int code = -300; code < 300; ++code) {
    if (code >= 0 && code < 128 && alphabet.find(static_cast<char>(code)) != std::string::npos)
      continue;
    try {
      it::detail::to_6_bit<wchar_t>()(static_cast<wchar_t>(code));
    } catch (const dataflow_exception& e) {
      EXPECT_EQ(e.code, dataflow_exception::invalid_base64_character);
      ++refused;
    }
  }
  EXPECT_EQ(refused, 600 - 64);
}

TEST(DataflowException, AnswersTheFixedTextOfItsCode) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{0, "attempt to encode a value > 6 bits"},
               {1, "attempt to decode a value not in base64 char set"},
               {2, "invalid xml escape_sequence"},
               {3, "cannot invoke iterator comparison now"},
               {4, "invalid multbyte/wide char conversion"},
               {5, "unknown exception code"},
               {7, "unknown exception code"}};
  for (const auto& c : cases) {
    const dataflow_exception e(static_cast<dataflow_exception::exception_code>(c.code));
    const dataflow_exception copy(e);
    EXPECT_STREQ(copy.what(), c.text);
    EXPECT_EQ(copy.code, c.code);
  }
  const std::exception& base = dataflow_exception(dataflow_exception::invalid_conversion);
  EXPECT_STREQ(base.what(), "invalid multbyte/wide char conversion");
}

TEST(InsertLinebreaks, PutsALineFeedOnlyBetweenFullLinesAndMoreText) {
  using lines_of_3 = it::insert_linebreaks<const char*, 3, char>;
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {{"", ""},          {"ab", "ab"},          {"abc", "abc"},
               {"abcd", "abc\nd"}, {"abcdef", "abc\ndef"}, {"abcdefg", "abc\ndef\ng"}};
  for (const auto& c : cases) {
    const exact_block block(c.text);
    std::string out;
    copy_loop(lines_of_3(block.begin()), lines_of_3(block.end()), std::back_inserter(out));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(RemoveWhitespace, SkipsOnDereferenceOnlyAndIncrementStepsOne) {
  std::wistringstream is(L"  a b");
  it::remove_whitespace<it::istream_iterator<wchar_t>> rw{it::istream_iterator<wchar_t>(is)};
  EXPECT_EQ(*rw, L'a');
  ++rw;  // onto the space after "a", which is not skipped until the next dereference
  EXPECT_EQ(*rw.base(), L' ');
  EXPECT_EQ(*rw, L'b');
}

TEST(IstreamIterator, ReadsEagerlyIgnoringSkipwsAndEndsAtTheFirstFailedRead) {
  std::wistringstream is(L" x");
  it::istream_iterator<wchar_t> i(is);
  EXPECT_EQ(is.tellg(), 1);  // the first element was read at construction
  EXPECT_EQ(*i, L' ');
  EXPECT_NE(i, it::istream_iterator<wchar_t>());
  ++i;
  EXPECT_EQ(*i, L'x');
  EXPECT_NE(i, it::istream_iterator<wchar_t>());
  ++i;  // the read fails: an end iterator holding the end-of-file value
  EXPECT_EQ(i, it::istream_iterator<wchar_t>());
  EXPECT_EQ(static_cast<std::wint_t>(*i), WEOF);
  ++i;
  EXPECT_EQ(static_cast<std::wint_t>(*i), WEOF);
}

TEST(OstreamIterator, EachAssignmentFormWritesOneElement) {
  std::wostringstream os;
  it::ostream_iterator<wchar_t> out(os);
  *out = L'a';
  out = L'b';
  *out++ = L'c';
  ++out;
  out = 'd';  // a narrow character converted by value
  EXPECT_EQ(os.str(), L"abcd");
}

TEST(OstreamIterator, AStreamThatFailsMidBlockDropsTheRestSilently) {
  tavro_test::limited_buffer buffer(10);
  std::wostream os(&buffer);
  const exact_block block(random_bytes(30, 3));
  EXPECT_NO_THROW(copy_loop(base64_text(block.begin()), base64_text(block.end()),
                            it::ostream_iterator<wchar_t>(os)));
  EXPECT_TRUE(os.bad());
  EXPECT_EQ(buffer.data(), encode(block).substr(0, 10));
}

// The end points write straight to the stream buffer when put() / get() could do nothing else;
// a tied stream, unitbuf or an exception mask takes the stream's own put() / get().
TEST(StreamEndPoints, ATiedOrFlaggedStreamGetsTheSameElements) {
  const exact_block block(random_bytes(100, 5));
  const std::wstring expected = encode(block);
  std::wostringstream tied_to;
  std::wostringstream tied, unitbuf, masked;
  tied.tie(&tied_to);
  unitbuf << std::unitbuf;
  masked.exceptions(std::ios_base::badbit);
  for (std::wostringstream* os : {&tied, &unitbuf, &masked}) {
    copy_loop(base64_text(block.begin()), base64_text(block.end()),
              it::ostream_iterator<wchar_t>(*os));
    EXPECT_EQ(os->str(), expected);
  }

  std::wistringstream in_tied(expected + L"\nrest"), in_masked(expected + L"\nrest");
  in_tied.tie(&tied_to);
  in_masked.exceptions(std::ios_base::badbit);
  for (std::wistringstream* is : {&in_tied, &in_masked}) {
    EXPECT_EQ(decode(*is, 100), std::string(block.begin(), block.end()));
    EXPECT_EQ(is->get(), static_cast<std::wint_t>(L'\n'));
  }
}

TEST(StreamEndPoints, AFailedReadSetsTheStreamsStateAsGetDoes) {
  std::wistringstream plain(L"x"), tied(L"x");
  std::wostringstream other;
  tied.tie(&other);
  for (std::wistringstream* is : {&plain, &tied}) {
    it::istream_iterator<wchar_t> i(*is);
    ++i;
    EXPECT_TRUE(is->eof());
    EXPECT_TRUE(is->fail());
    EXPECT_FALSE(is->bad());
  }
}

// ---------------------------------------------------------------------------------------------
// escaping

namespace {

template <class Char>
std::basic_string<Char> escaped(const std::basic_string<Char>& text) {
  // Exact-size heap copy: the range is followed by no terminator.
  std::unique_ptr<Char[]> copy(new Char[text.size() + 1]);
  std::copy(text.begin(), text.end(), copy.get());
  using escape = it::xml_escape<const Char*>;
  std::basic_string<Char> out;
  copy_loop(escape(copy.get()), escape(copy.get() + text.size()), std::back_inserter(out));
  return out;
}

}  // namespace

TEST(XmlEscape, ReplacesTheFiveReservedCharactersAndNothingElse) {
  const struct {
    const wchar_t* text;
    const wchar_t* expected;
  } cases[] = {
      {L"", L""},
      {L"a<b", L"a&lt;b"},
      {L"a&", L"a&amp;"},  // the last replacement is walked to its end
      {L"<>&\"'", L"&lt;&gt;&amp;&quot;&apos;"},
      {L"\u00e9\u20ac\U0001F600\t\x7f", L"\u00e9\u20ac\U0001F600\t\x7f"},
      {L"&amp;", L"&amp;amp;"},  // no un-escaping
  };
  for (const auto& c : cases) {
    const std::wstring text(c.text), expected(c.expected);
    EXPECT_EQ(escaped(text), expected);
    // The same over narrow text, where every character fits in a char.
    if (std::all_of(text.begin(), text.end(), [](wchar_t ch) { return ch < 128; })) {
      EXPECT_EQ(escaped(std::string(text.begin(), text.end())),
                std::string(expected.begin(), expected.end()));
    }
  }
  // A NUL inside the range stands for itself.
  EXPECT_EQ(escaped(std::string("a\0<", 3)), std::string("a\0&lt;", 6));
}

// The form chosen here never reads the end position: a range cut out of a longer text stops at
// its end even when the character there is reserved, and an exact-size heap buffer (the helper
// above) is never read past.
TEST(XmlEscape, StopsAtTheEndOfASubRangeWithoutReadingIt) {
  const char text[] = "x&y<z";
  using escape = it::xml_escape<const char*>;
  std::string out;
  copy_loop(escape(text), escape(text + 3), std::back_inserter(out));
  EXPECT_EQ(out, "x&amp;y");
  const guarded_block block("a>");
  out.clear();
  copy_loop(escape(block.begin()), escape(block.end()), std::back_inserter(out));
  EXPECT_EQ(out, "a&gt;");
}

TEST(XmlEscape, WorksWithTheStandardCopyIntoTheStreamIterator) {
  const std::wstring text = L"1 < 2 & \"3\"";
  std::wostringstream os;
  using escape = it::xml_escape<const wchar_t*>;
  std::copy(escape(text.data()), escape(text.data() + text.size()),
            it::ostream_iterator<wchar_t>(os));
  EXPECT_EQ(os.str(), L"1 &lt; 2 &amp; &quot;3&quot;");
}

// ---------------------------------------------------------------------------------------------
// multi-byte conversion under the C library's current locale

namespace {

class Utf8Locale : public ::testing::Test {
protected:
  void SetUp() override {
    if (!locale_.ok()) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  }
  tavro_test::c_locale locale_{"C.UTF-8"};
};

// The XML writer's conversion of narrow text, over an exact-size heap copy of `text`.
std::wstring narrow_to_wide(const std::string& text) {
  const exact_block block(text);
  std::wostringstream os;
  copy_loop(narrow_text(block.begin()), narrow_text(block.end()),
            it::ostream_iterator<wchar_t>(os));
  return os.str();
}

dataflow_exception::exception_code narrow_to_wide_error(const std::string& text) {
  try {
    narrow_to_wide(text);
  } catch (const dataflow_exception& e) {
    return e.code;
  }
  ADD_FAILURE() << "no dataflow_exception";
  return dataflow_exception::other_exception;
}

template <class Iterator>
std::string wide_to_narrow(Iterator begin, Iterator end) {
  std::string out;
  copy_loop(it::mb_from_wchar<Iterator>(begin), it::mb_from_wchar<Iterator>(end),
            std::back_inserter(out));
  return out;
}

}  // namespace

TEST_F(Utf8Locale, NarrowTextIsEscapedThenDecoded) {
  EXPECT_EQ(narrow_to_wide(""), L"");
  EXPECT_EQ(narrow_to_wide("a<b"), L"a&lt;b");
  EXPECT_EQ(narrow_to_wide("caf\xc3\xa9 & \xe2\x82\xac \xf0\x9f\x98\x80"),
            L"caf\u00e9 &amp; \u20ac \U0001F600");
  EXPECT_EQ(narrow_to_wide("\xc3\xa9\""), L"\u00e9&quot;");
}

// Gathering the bytes of a character stops at the end of the range: a character cut off by
// the end is an invalid one, and the heap buffer of exact size is never read past.
TEST_F(Utf8Locale, InvalidTruncatedOrNulInputThrowsWithoutReadingPastTheEnd) {
  const char* const cases[] = {
      "ab\xc3",              // a two-byte character cut after its lead byte
      "\xe2\x82",            // a three-byte character cut after two
      "x\xf0\x9f\x98",       // a four-byte character cut after three
      "\xc3",                //
      "\xff",                // not UTF-8 at all
      "a\x80",               // a stray continuation byte
      "\xc3\x41",            // a lead byte followed by ASCII
      "\xed\xa0\x80",        // a surrogate, which glibc refuses
  };
  for (const char* text : cases) {
    EXPECT_EQ(narrow_to_wide_error(text), dataflow_exception::invalid_conversion) << text;
    const guarded_block block(text);
    std::wstring out;
    EXPECT_THROW(copy_loop(narrow_text(block.begin()), narrow_text(block.end()),
                           std::back_inserter(out)),
                 dataflow_exception);
  }
  EXPECT_EQ(narrow_to_wide_error(std::string("a\0b", 3)), dataflow_exception::invalid_conversion);
}

TEST_F(Utf8Locale, ACharacterCutByTheEndOfASubRangeIsInvalidToo) {
  const std::string text = "\xc3\xa9\xc3\xa9";
  std::wstring out;
  EXPECT_THROW(copy_loop(narrow_text(text.data()), narrow_text(text.data() + 3),
                         std::back_inserter(out)),
               dataflow_exception);
  EXPECT_EQ(out, L"\u00e9");
}

TEST_F(Utf8Locale, IncrementConvertsACharacterThatWasNeverRead) {
  const std::string text = "\xe2\x82\xac!";
  narrow_text i(text.data());
  const narrow_text end(text.data() + text.size());
  ASSERT_NE(i, end);
  ++i;  // over all three bytes of the euro sign
  ASSERT_NE(i, end);
  EXPECT_EQ(*i, L'!');
  ++i;
  EXPECT_EQ(i, end);
}

TEST_F(Utf8Locale, WideTextBecomesMultiByteTextOverBothStringIterators) {
  std::wstring text = L"a\u00e9\u20ac\U0001F600";
  const std::string expected = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  EXPECT_EQ(wide_to_narrow(text.begin(), text.end()), expected);
  const std::wstring& const_text = text;
  EXPECT_EQ(wide_to_narrow(const_text.begin(), const_text.end()), expected);
  EXPECT_EQ(narrow_to_wide(expected), text);

  const std::wstring empty;
  EXPECT_EQ(wide_to_narrow(empty.begin(), empty.end()), "");
  const std::wstring nul(1, L'\0');
  EXPECT_EQ(wide_to_narrow(nul.begin(), nul.end()), std::string(1, '\0'));
}

TEST_F(Utf8Locale, AnIncrementWithoutDereferenceSkipsAWideCharacter) {
  const std::wstring text = L"\u20acx";
  it::mb_from_wchar<std::wstring::const_iterator> i(text.begin());
  ++i;
  EXPECT_EQ(*i, 'x');
}

TEST(ClassicLocale, EveryByteIsOneCharacterAndWideCharactersAbove127AreRefused) {
  tavro_test::c_locale locale("C");
  ASSERT_TRUE(locale.ok());
  ASSERT_EQ(MB_CUR_MAX, 1u);
  EXPECT_EQ(narrow_to_wide("a<b"), L"a&lt;b");
  const std::wstring text = L"a\u00e9";
  try {
    wide_to_narrow(text.begin(), text.end());
    ADD_FAILURE() << "no dataflow_exception";
  } catch (const dataflow_exception& e) {
    EXPECT_EQ(e.code, dataflow_exception::invalid_conversion);
  }
}
