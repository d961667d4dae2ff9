// What the exceptions of the archives say: the fixed text first, then where the reader was and
// what it expected and found, or which class is concerned; damaged archives of every format.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <tavro/archive/basic_xml_archive.hpp>
#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/export.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/optional.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/version.hpp>

#include "archive_test_support.hpp"
#include "golden_files.hpp"

namespace geo {

// Breaks sound archives in known places and checks that the exception carries the right code, a
// telling message and the position of the break. A typical test saves an object to a wide string,
// replaces one piece of it through damaged, and loads the result with a reader that must throw;
// small parsers then pull the offset or line out of what(). The geo types serve the class errors,
// and profile serves the damaged text, binary and XML documents. The replacements search for exact
// output, so a change to a member, its value or the serialize order upsets the tables.
struct shape {
  virtual ~shape() = default;
  int id = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(id);
  }
};
struct circle : shape {
  double radius = 1;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // Reaching the base through this wrapper is what tells the archive that circle derives from
    // shape. loose leaves it out and so fails the cast.
    ar & TAVRO_BASE_OBJECT_NVP(shape) & TAVRO_NVP(radius);
  }
};
struct square : shape {  // never registered
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape);
  }
};
struct loose : shape {  // registered, but never names its base
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(id);
  }
};

}  // namespace geo

// The name is written into the archive with its length in front, so the text format holds "6
// circle", which the load test searches for.
TAVRO_REGISTER_CLASS(geo::circle, "circle")
TAVRO_REGISTER_CLASS(geo::loose, "loose")

struct profile {
  // These defaults are the saved data, and the damage tables search for them: 71 opens the scores,
  // 93 ends them and 45 is the last value.
  std::string name = "ada";
  std::vector<int> scores{71, 82, 93};
  std::optional<int> bonus = 45;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // The order fixes the class ids, which count up from 0 as classes are first met: profile 0,
    // the vector 1, the optional 2. That is why a misread after the scores reports that 2 was due.
    ar & TAVRO_NVP(name) & TAVRO_NVP(scores) & TAVRO_NVP(bonus);
  }
};
// The version is saved with the class, after its id and tracking level. A reader refuses a higher
// one, such as the 7 that the tables put in place of this 2.
TAVRO_CLASS_VERSION(profile, 2)

namespace {

namespace ta = tavro::archive;
using ta::archive_exception;
using tavro::serialization::make_nvp;
using code = archive_exception::exception_code;

TEST(ErrorContext, TheFixedTextComesFirstAndTheContextAfterIt) {
  const archive_exception plain(archive_exception::stream_error);
  EXPECT_STREQ(plain.what(), "stream error");
  EXPECT_STREQ(plain.context(), "");

  const archive_exception with(archive_exception::stream_error, "at offset 4: expected a number");
  EXPECT_STREQ(with.what(), "stream error: at offset 4: expected a number");
  EXPECT_STREQ(with.context(), "at offset 4: expected a number");
  const archive_exception copy(with);  // shares the message
  EXPECT_STREQ(copy.what(), with.what());
  EXPECT_EQ(copy.code, archive_exception::stream_error);
  // An empty context must not leave a trailing colon behind the fixed text.
  EXPECT_STREQ(archive_exception(archive_exception::pointer_conflict, "").what(),
               "pointer conflict");

  const ta::xml_archive_exception xml(ta::xml_archive_exception::xml_archive_parsing_error,
                                      "line 3, column 1");
  EXPECT_STREQ(xml.what(), "unrecognized XML syntax: line 3, column 1");
  // The helpers below catch by the base type, so the XML text and its context must both come
  // through a base reference.
  const archive_exception& as_base = xml;
  EXPECT_STREQ(as_base.what(), "unrecognized XML syntax: line 3, column 1");
  EXPECT_STREQ(as_base.context(), "line 3, column 1");

  using ta::iterators::dataflow_exception;
  const dataflow_exception flow(dataflow_exception::invalid_base64_character, "at offset 9");
  EXPECT_STREQ(flow.what(), "attempt to decode a value not in base64 char set: at offset 9");
  EXPECT_STREQ(flow.context(), "at offset 9");
  EXPECT_STREQ(dataflow_exception(dataflow_exception::invalid_conversion).context(), "");
}

// The offset an exception reports, or -1.
long offset_in(const std::string& message) {
  std::smatch match;
  // A message without an offset gives -1, which fails the lower bound in expect_refused for any
  // change at unit 3 or later.
  if (!std::regex_search(message, match, std::regex("at offset ([0-9]+)"))) return -1;
  return std::atol(match[1].str().c_str());
}

template <class OArchive>
std::wstring saved_profile() {
  std::wostringstream out;
  {
    // The archive has a scope of its own because its destructor finishes the document, for example
    // with the closing tag in XML. Reading out before that would give an incomplete text.
    OArchive archive(out);
    const profile p;
    archive << make_nvp("profile", p);
  }
  return out.str();
}

// `whole` with the first `from` replaced by `to`, and where.
struct damaged {
  damaged(const std::wstring& whole, const std::wstring& from, const std::wstring& to)
      : archive(whole), at(whole.find(from)) {
    EXPECT_NE(at, std::wstring::npos) << std::string(whole.begin(), whole.end());
    // EXPECT does not stop the constructor, and replace at npos would throw std::out_of_range.
    // With this check a pattern that is not found records a failure and leaves the archive
    // unchanged.
    if (at != std::wstring::npos) archive.replace(at, from.size(), to);
  }
  std::wstring archive;
  // The index holds in the original and in the changed string, since everything before the change
  // keeps its place.
  std::size_t at;
};

struct damage {
  const wchar_t* from;  // the first occurrence is replaced
  const wchar_t* to;
  code expected;
  const char* said;     // a part of what()
  const wchar_t* seen;  // where the reader sees the damage, when not at the change itself
};

// Loads a profile from `archive`, which must fail with `d.expected`, saying `d.said`, at an
// offset within a few units of `at` (the change) and of the `d.to` put there.
template <class IArchive>
void expect_refused(const std::wstring& archive, std::size_t changed_at, const damage& d) {
  std::wistringstream in(archive);
  try {
    // The reader is built inside the try so that damage to the header, such as a library version
    // that is too new, is caught as well, wherever the reader raises it.
    IArchive reader(in);
    profile p;
    reader >> make_nvp("profile", p);
    ADD_FAILURE() << "loaded";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, d.expected) << e.what();
    EXPECT_NE(std::string(e.what()).find(d.said), std::string::npos) << e.what();
    const long offset = offset_in(e.what());
    // The window runs from 3 units before the change to 3 after the replacement. For " 99999999999
    // ", which is 13 units long, an offset from at - 3 to at + 16 passes.
    EXPECT_GE(offset, static_cast<long>(changed_at) - 3) << e.what();
    EXPECT_LE(offset, static_cast<long>(changed_at + std::wcslen(d.to)) + 3) << e.what();
  }
}

// A real archive, "13 tavro_archive <version> 0 0 2 3 ada 1 0 0 3 71 82 93 2 0 0 1 45\n", with
// one change each.
TEST(ErrorContext, DamagedTextArchivesSayWhereAndWhat) {
  const std::wstring whole = saved_profile<ta::text_woarchive>();
  // The whole text is asserted first: if the layout changed, the replacements below could hit
  // other fields, so the test stops here.
  ASSERT_EQ(whole, L"13 tavro_archive " + std::to_wstring(ta::ARCHIVE_VERSION()) +
                       L" 0 0 2 3 ada 1 0 0 3 71 82 93 2 0 0 1 45\n");
  // Some rows surface later than the change. With the count lowered to 2, the vector takes 71 and
  // 82, and 93 is read as the optional's class id. With 60 added, the three scores are read and 60
  // lands in that same place. In " ad " the length still says 3, so the string takes "ad" and the
  // space, and the 1 stands where white space must be. Without its line feed, 45 might be the
  // start of a longer number, so it is refused.
  const damage cases[] = {
      {L" 71 ", L" x ", archive_exception::stream_error, "expected a number, found \"x\"",
       nullptr},
      {L" 71 ", L" 99999999999 ", archive_exception::stream_error,
       "99999999999 does not fit int", nullptr},
      {L" 71 ", L" 7a1 ", archive_exception::stream_error, "expected a number, found \"7a1\"",
       nullptr},
      {L" 3 71 ", L" -3 71 ", archive_exception::stream_error, "-3 does not fit unsigned long",
       nullptr},
      {L"0 0 2 3 ada", L"0 0 7 3 ada", archive_exception::unsupported_version,
       "class profile: version 7 is newer than the class's 2", nullptr},
      {L" 1 45", L" 2 45", archive_exception::stream_error, "has_value 2, where 0 or 1 must be",
       nullptr},
      {L" 3 71", L" 2 71", archive_exception::unregistered_class,  // the count lowered by one
       "class id 93 where 2 is due, for class std::optional<int>", L" 93 "},
      {L" 93 ", L" 93 60 ", archive_exception::unregistered_class,  // an extra element
       "class id 60 where 2 is due", L" 60 "},
      {L" ada ", L" ad ", archive_exception::stream_error, "expected white space, found \"1\"",
       nullptr},
      {L"45\n", L"45", archive_exception::stream_error, "\"45\" is cut off by the end", nullptr},
      {L"archive ", L"archive 9", archive_exception::unsupported_version,
       "is newer than the library's", nullptr},
  };
  for (const damage& d : cases) {
    const damaged changed(whole, d.from, d.to);
    const std::wstring& archive = changed.archive;
    SCOPED_TRACE(std::string(archive.begin(), archive.end()));
    // The place is looked up in the changed text, because a replacement of another length shifts
    // what follows it.
    expect_refused<ta::text_wiarchive>(archive, d.seen ? archive.find(d.seen) : changed.at, d);
  }
}

TEST(ErrorContext, DamagedBinaryArchivesSayWhereAndWhat) {
  const std::wstring whole = saved_profile<ta::binary_woarchive>();
  // Units: the count 3 is a size_t of two units before the 71; the optional's flag 1 is the
  // unit before its 45; the class version 2 of profile precedes the name's length, 3.
  const std::wstring count{3, 0, 71}, flag{1, 45}, version{2, 3, 0};
  // These patterns are std::wstring because they contain zero units, which would end a C string.
  // The pointers in said stay empty, so in expect_refused the replacement adds nothing to the
  // window and the offset must lie within 3 units of the place passed in.
  struct binary_damage {
    std::wstring from, to;
    damage said;
  };
  // Each pattern includes neighbouring units to pin down its field: a lone 1, 2 or 3 could match
  // an earlier unit.
  const binary_damage cases[] = {
      {count, {2, 0, 71}, {L"", L"", archive_exception::unregistered_class, "class id 93", nullptr}},
      {flag, {2, 45}, {L"", L"", archive_exception::stream_error, "has_value 2", nullptr}},
      {version, {7, 3, 0}, {L"", L"", archive_exception::unsupported_version, "version 7", nullptr}},
  };
  for (const binary_damage& c : cases) {
    const damaged changed(whole, c.from, c.to);
    // The lowered count is seen at the 93, read as the next class id.
    const std::size_t seen = c.said.expected == archive_exception::unregistered_class
                                 ? changed.archive.find(wchar_t{93})
                                 : changed.at;
    expect_refused<ta::binary_wiarchive>(changed.archive, seen, c.said);
  }
  // Cut inside the scores: the offset is where the data ends.
  const std::wstring cut = whole.substr(0, whole.find(count) + 4);
  // The cut keeps the two units of the count, then 71 and 82, so the reader fails when it asks for
  // the third score. The end of the data takes the role of the change.
  expect_refused<ta::binary_wiarchive>(
      cut, cut.size(), {L"", L"", archive_exception::stream_error, "found the end of the stream", nullptr});
}

// A class error names the class; for an unregistered class, with the line that registers it.
template <class OArchive>
std::string save_message(std::unique_ptr<geo::shape> p) {
  std::wostringstream out;
  OArchive archive(out);
  // Only the save is guarded; the text of the exception is copied into the returned string before
  // the exception is gone.
  try {
    archive << make_nvp("shape", p);
  } catch (const archive_exception& e) {
    return e.what();
  }
  // This equals none of the expected messages, so a save that goes through fails the comparison in
  // the caller.
  return "saved";
}

template <class OArchive>
void expect_class_errors_on_save() {
  EXPECT_EQ(save_message<OArchive>(std::make_unique<geo::square>()),
            "unregistered class: class geo::square, saved through a pointer to geo::shape, is not "
            "registered: add TAVRO_REGISTER_CLASS(geo::square, \"...\") at global scope");
  // Registration is checked before the cast: square stops there, known only by its C++ type, while
  // loose gets past it and is reported under both its registered name and its type.
  EXPECT_EQ(save_message<OArchive>(std::make_unique<geo::loose>()),
            "unregistered void cast: class \"loose\" (geo::loose) is not known to derive from "
            "geo::shape (its serialize must reach the base through base_object)");
}

TEST(ErrorContext, ClassErrorsOnSaveNameTheClass) {
  // All three formats must give exactly the same text, which is possible because the messages on
  // save carry no position.
  expect_class_errors_on_save<ta::binary_woarchive>();
  expect_class_errors_on_save<ta::text_woarchive>();
  expect_class_errors_on_save<ta::xml_woarchive>();
}

TEST(ErrorContext, ClassErrorsOnLoadNameTheClassAndThePosition) {
  std::wostringstream out;
  {
    ta::text_woarchive archive(out);
    // The pointer is declared for shape but holds a circle, so the archive has to record the class
    // name. That name is what the cases below replace.
    const std::unique_ptr<geo::shape> p = std::make_unique<geo::circle>();
    archive << make_nvp("shape", p);
  }
  const std::wstring whole = out.str();
  // Each replacement carries a correct length, 6 for cirque and 5 for loose, so the name itself is
  // read without trouble and the failure comes from looking up the class or its cast.
  struct {
    const wchar_t *from, *to;
    code expected;
    const char* said;
  } cases[] = {
      {L"6 circle", L"6 cirque", archive_exception::unregistered_class,
       "no class is registered as \"cirque\" (the class of a pointer to geo::shape)"},
      {L"6 circle", L"5 loose", archive_exception::unregistered_cast,
       "class \"loose\" (geo::loose) is not known to derive from geo::shape"},
  };
  for (const auto& c : cases) {
    const damaged changed(whole, c.from, c.to);
    std::wistringstream in(changed.archive);
    ta::text_wiarchive reader(in);
    std::unique_ptr<geo::shape> p;
    try {
      reader >> make_nvp("shape", p);
      ADD_FAILURE() << "loaded";
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, c.expected);
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
      // Seen once the class's tracking level, version and object id are read.
      EXPECT_NEAR(offset_in(e.what()), static_cast<long>(changed.at), 16) << e.what();
    }
  }
}

TEST(ErrorContext, ADamagedBase64BlockSaysWhereInTheText) {
  // The header takes 19 characters with its line feed (2 + 1 + 13 + 1 + 1 + 1), so the block
  // starts at offset 19 and the asterisk, its fourth character, is at 22.
  std::wistringstream in(L"13 tavro_archive 2\nAAA*AAAA\n");
  ta::text_wiarchive reader(in);
  // Six bytes are eight base64 characters, the length of the block, so the bad character is the
  // only thing wrong with it.
  unsigned char bytes[6];
  try {
    reader.load_binary(bytes, sizeof bytes);
    ADD_FAILURE() << "loaded";
  } catch (const ta::iterators::dataflow_exception& e) {
    EXPECT_EQ(e.code, ta::iterators::dataflow_exception::invalid_base64_character);
    EXPECT_STREQ(e.context(), "at offset 22: \"*\" in a base64 block");
  }
}

// The line and column an XML error reports, or 0.
long line_in(const std::string& message) {
  std::smatch match;
  // The pattern demands a column but captures the line alone. Lines count from 1, so the 0 for no
  // match cannot equal an expected line.
  if (!std::regex_search(message, match, std::regex("line ([0-9]+), column [0-9]+"))) return 0;
  return std::atol(match[1].str().c_str());
}

struct xml_damage {
  const wchar_t* from;
  const wchar_t* to;
  unsigned flags;
  code expected;
  long line;
  const char* said;  // a part of what(), with the open elements
};

template <class Stream>
void expect_xml_refused(Stream& in, const xml_damage& d) {
  try {
    // Building the reader belongs inside the try because some rows damage the signature or the
    // root element, which come before the profile.
    ta::xml_wiarchive reader(in, d.flags);
    profile p;
    reader >> make_nvp("profile", p);
    ADD_FAILURE() << "loaded";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, d.expected) << e.what();
    EXPECT_EQ(line_in(e.what()), d.line) << e.what();
    EXPECT_NE(std::string(e.what()).find(d.said), std::string::npos) << e.what();
  }
}

// The profile saved as XML, one element a line:
//   1 <?xml ...?>   2 <!DOCTYPE ...>   3 <tavro_serialization ...>   4 <profile ...>
//   5 <name>   6 <scores ...>   7 <count>   8-10 <item>   11 </scores>   12 <bonus ...>
//   13 <has_value>   14 <value>   15 </bonus>   16 </profile>   17 </tavro_serialization>
TEST(ErrorContext, DamagedXmlArchivesSayTheLineAndTheOpenElements) {
  const std::wstring whole = saved_profile<ta::xml_woarchive>();
  using xml = ta::xml_archive_exception;
  // The XML codes are an enumeration of their own, while the handler compares the code held in the
  // base class, hence the cast to that type.
  const auto parsing_error = static_cast<code>(xml::xml_archive_parsing_error);
  const xml_damage cases[] = {
      {L"<item>71<", L"<item>x<", 0, archive_exception::stream_error, 8,
       "in <profile>/<scores>/<item>: expected a number, found \"x\""},
      {L"<item>71<", L"<item>99999999999<", 0, archive_exception::stream_error, 8,
       "in <profile>/<scores>/<item>: 99999999999 does not fit int"},
      {L" version=\"2\">\n\t<name", L">\n\t<name", 0, archive_exception::stream_error, 4,
       "in <profile>: the start tag has no version attribute"},
      {L"<has_value>1<", L"<has_value>2<", 0, archive_exception::stream_error, 13,
       "in <profile>/<bonus>: has_value 2"},
      {L"<count>3<", L"<count>2<", 0, archive_exception::stream_error, 10,  // a count lowered
       "in <profile>/<scores>: expected the end tag </scores>, found \"<item>\""},
      {L"<item>93</item>", L"<item>93</item>\n<item>5</item>", 0, archive_exception::stream_error,
       11, "in <profile>/<scores>: expected the end tag </scores>, found \"<item>\""},
      {L"</scores>", L"</points>", ta::check_tag_names, archive_exception::stream_error, 11,
       "in <profile>/<scores>: end tag </points> for <scores>"},
      {L"<name>ada<", L"<name>a&bad;<", 0, parsing_error, 5,
       "in <profile>/<name>: a string value with an unknown reference"},
      {L"<tavro_serialization ", L"<tavro_serialisation ", 0, parsing_error, 3,
       "found \"<tavro_serialisation signature="},
      {L"\"tavro_archive\"", L"\"other\"", 0, archive_exception::invalid_signature, 3,
       "found \"other\""},
  };
  for (const xml_damage& d : cases) {
    // The stream copies the string, so the temporary damaged object may end with this statement.
    std::wistringstream in(damaged(whole, d.from, d.to).archive);
    expect_xml_refused(in, d);
  }
}

// A file of the reader's own: its path, removed with it.
class utf8_file {
public:
  explicit utf8_file(const std::wstring& units)
      : path_(tavro_test::utf8_scratch_path() + "_error") {
    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before a test opens it.
    std::ofstream(path_, std::ios::binary)
        << tavro_test::encode(units, tavro_test::file_bytes::utf8);
  }
  ~utf8_file() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// In a UTF-8 file the position is found in characters, not bytes.
TEST(ErrorContext, XmlColumnsCountCharactersOfAUtf8File) {
  const damaged named(saved_profile<ta::xml_woarchive>(), L"<scores class_id",
                     L"<scores note=\"gr\u00fc\u00df\u4e16\" class_id");
  // 2 bytes, 1 column:
  const utf8_file file(damaged(named.archive, L"<item>71<", L"\u00e9<item>71<").archive);
  // Declared after file, so the stream is closed before the destructor of file removes the path.
  std::wifstream in(file.path(), std::ios::binary);
  // The damage is already in the file, so from and to stay empty. The quoted text begins with the
  // accented letter, so column 3 is that letter's own, and the message, being narrow, shows it as
  // an escape.
  expect_xml_refused(in, {L"", L"", 0, archive_exception::stream_error, 8,
                          "line 8, column 3 in <profile>/<scores>: expected the start tag <item>, "
                          "found \"\\u00e9<item>\""});
}

// A conversion error passed on by the XML reader says where, as the reader's own errors do.
TEST(ErrorContext, AConversionErrorInXmlSaysTheLineAndTheElement) {
  std::wistringstream in(
      damaged(saved_profile<ta::xml_woarchive>(), L"<name>ada<", L"<name>gr\u00fc\u00df<").archive);
  ta::xml_wiarchive reader(in);
  profile p;
  try {
    reader >> make_nvp("profile", p);  // under the "C" locale: ASCII only
    ADD_FAILURE() << "loaded";
  } catch (const ta::iterators::dataflow_exception& e) {
    EXPECT_EQ(e.code, ta::iterators::dataflow_exception::invalid_conversion);
    // rfind with position 0 tests for a prefix, so the context must open with the line. The column
    // is left open.
    EXPECT_EQ(std::string(e.context()).rfind("line 5, column ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.context()).find("in <profile>/<name>"), std::string::npos);
  }
}

}  // namespace
