// XML input archive: hand-written documents as the XML writer lays them out, the header and
// root version, tags around named values, bookkeeping values, strings into every target, the
// stream's state, and what damaged or foreign input gets.
#include <gtest/gtest.h>
#include <unistd.h>  // getpid

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <tavro/archive/codecvt_null.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/detail/utf8_codecvt_facet.hpp>
#include <tavro/serialization/binary_object.hpp>
#include <tavro/serialization/enum_range.hpp>
#include <tavro/serialization/level.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/version.hpp>

#include "allocation_counter.hpp"
#include "archive_test_support.hpp"

namespace ar = tavro::archive;
using ar::archive_exception;
using ar::xml_archive_exception;
using tavro::archive::iterators::dataflow_exception;
using tavro::serialization::make_binary_object;
using tavro::serialization::make_nvp;

namespace xml_fixtures {

// The object of the writer's worked example.
struct item {
  // The defaults differ from the values in the worked example, so a member that loading skips
  // shows up in load_worked_example as 0 or an empty string.
  unsigned int id = 0;
  std::string label;
  std::wstring text;
  unsigned char blob[3] = {};
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // Members load in the order of these calls, so the calls must follow the order of the elements
    // in worked_example. The names matter only when the archive runs with check_tag_names.
    ar & make_nvp("id", id) & make_nvp("label", label) & make_nvp("text", text);
    // The block has no length in the document, so the size given here fixes how many bytes are
    // decoded. It has to match what was saved, three bytes in the worked example.
    ar & make_nvp("blob", make_binary_object(blob, sizeof blob));
  }
};

// An untracked class at version 0. It serves as the second class after item, whose start tag must
// bring bookkeeping values of its own: class id 1, tracking 0, version 0.
struct other {
  int n = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & make_nvp("n", n);
  }
};

// Loads the bookkeeping values of its own start tag straight from the archive.
struct class_name_probe {
  // Room for 127 characters and the terminator. The initial text is a marker that tells a refused
  // name, which leaves the buffer alone, from a missing one, which empties it.
  char name[128] = "untouched";
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // The wrapper refers to the member array, so extracting into t fills name itself. The nvp
    // around the probe has already read the start tag from which the class name comes.
    ar::class_name_type t(name);
    ar >> t;
  }
};

// The values are 0 and 1, and the range declared below makes 2 the first one that loading refuses.
enum shade { light, dark };

}  // namespace xml_fixtures

// These traits decide what the start tags must carry. item is tracked at version 1, so its first
// tag needs class id, tracking, version and object id. The probe is only object_serializable,
// which lets it load from a tag with no attributes at all. The enumeration range is what gives
// loading something to check shade values against.
TAVRO_CLASS_TRACKING(xml_fixtures::item, track_always)
TAVRO_CLASS_VERSION(xml_fixtures::item, 1)
TAVRO_CLASS_IMPLEMENTATION(xml_fixtures::class_name_probe, object_serializable)
TAVRO_ENUM_RANGE(xml_fixtures::shade, xml_fixtures::light, xml_fixtures::dark)

namespace {

using tavro_test::rest_of;

using xml_fixtures::item;

// Each char is converted to one wchar_t without decoding, which is right for ASCII only. A
// multi-byte sequence would come out as several wrong characters.
std::wstring widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The version is text, so a test can ask for an old, current or too new document. The default of 1
// lies below 3, the version from which raw line ends are read as line feeds.
std::wstring header(const std::string& version = "1") {
  return L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
         L"<!DOCTYPE tavro_serialization>\n"
         L"<tavro_serialization signature=\"" +
         widened(ar::ARCHIVE_SIGNATURE()) + L"\" version=\"" + widened(version) + L"\">\n";
}

// The tag and its line feed are separate matters in the tests: destroying an archive reads up to
// the closing bracket and leaves the line feed in the stream.
const std::wstring root_end = L"</tavro_serialization>\n";

// The start tag of the first object of a tracked class.
std::wstring item_tag(int class_id = 0) {
  // The attribute names come from the library, so only their values are fixed here. Object ids are
  // written with a leading underscore, hence _0 for the first tracked object.
  return L"<item " + widened(ar::CLASS_ID()) + L"=\"" + std::to_wstring(class_id) + L"\" " +
         widened(ar::TRACKING()) + L"=\"1\" " + widened(ar::VERSION()) + L"=\"1\" " +
         widened(ar::OBJECT_ID()) + L"=\"_0\">\n";
}

// The writer's worked example: an int named count, then an item.
std::wstring worked_example() {
  // The two strings use the references for ampersand, less-than and quote, so loading has to
  // decode them. The three blob bytes take four characters and one equals sign, on a line without
  // indentation.
  return header() + L"<count>3</count>\n" + item_tag() +
         L"\t<id>7</id>\n"
         L"\t<label>x&amp;y</label>\n"
         L"\t<text>a&lt;b &quot;c&quot;</text>\n"
         L"\t<blob>\n"
         L"YWJj=\n"
         L"\t</blob>\n"
         L"</item>\n" +
         root_end;
}

// The calls must keep this order, because the archive reads forward only: first the plain number,
// then the tracked object with its nested members. The stream is left just before the root end
// tag.
void load_worked_example(ar::xml_wiarchive& in) {
  int count = 0;
  item loaded;
  in >> make_nvp("count", count) >> make_nvp("item", loaded);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(loaded.id, 7u);
  EXPECT_EQ(loaded.label, "x&y");
  EXPECT_EQ(loaded.text, L"a<b \"c\"");
  // The array has no terminator, so the string is built from a pair of pointers and not from the
  // array alone.
  EXPECT_EQ(std::string(loaded.blob, loaded.blob + 3), "abc");
}

// One int carries three kinds of outcome. They stay distinct as long as exception codes are not
// negative and those of archive_exception stay below 100; a failed character conversion, for
// example, is 100 plus invalid_conversion.
constexpr int no_error = -1;
constexpr int dataflow_error = 100;

// The code of what loading `text` throws: an archive_exception's code, dataflow_error plus the
// code of a dataflow_exception, or no_error.
template <class Archive = ar::xml_wiarchive, class Load>
int code_of_loading(const std::wstring& text, Load load, unsigned flags = 0) {
  std::wistringstream stream(text);
  // The archive is constructed inside the try block, since a bad header or a version that is too
  // new throws from the constructor, before load runs.
  try {
    Archive in(stream, flags);
    load(in);
  } catch (const archive_exception& e) {
    // An xml_archive_exception is caught here too, through its base class, and keeps its own code.
    // Any other exception type passes through and fails the test.
    return e.code;
  } catch (const dataflow_exception& e) {
    return dataflow_error + e.code;
  }
  // Reached only after the archive has been destroyed, so the attempt to read the root end tag is
  // part of what was tried. Its failure does not count, because the destructor drops it.
  return no_error;
}

// A temporary file holding `text` in UTF-8, removed at the end of the test.
struct scratch_file {
  // The process id and the name of the running test make the path. An object may therefore exist
  // only while a test runs, and two in the same test would share one file.
  std::string path = ::testing::TempDir() + "tavro_xml_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml";
  explicit scratch_file(const std::wstring& text) {
    std::wofstream file(path, std::ios::binary);
    // The facet goes in before the first character is written, so the text reaches the file as
    // UTF-8. The locale owns the facet and deletes it. The stream closes when the constructor
    // ends, so the file is complete before a test opens it.
    file.imbue(std::locale(std::locale::classic(), new ar::detail::utf8_codecvt_facet));
    file << text;
  }
  // Declare the object before the streams that read the file: locals are destroyed in reverse
  // order, so the file is then closed before it is removed.
  ~scratch_file() { std::remove(path.c_str()); }
};

// Exposes the protected named-value brackets.
struct bracket_archive : ar::xml_wiarchive {
  using ar::xml_wiarchive::xml_wiarchive;
  using ar::xml_wiarchive::load_end;
  using ar::xml_wiarchive::load_start;
};

}  // namespace

TEST(XmlArchive, WorkedExampleFromMemory) {
  std::wistringstream stream(worked_example());
  {
    // The inner block ends the archive before the rest of the stream is looked at, because the
    // root end tag is read by the destructor.
    ar::xml_wiarchive in(stream);
    load_worked_example(in);
  }
  EXPECT_EQ(rest_of(stream), L"\n") << "destruction read the root end tag";
}

TEST(XmlArchive, GoldenFileOfTheWorkedExample) {
  std::wifstream stream(std::string(TAVRO_TEST_DATA_DIR) + "/xml_v2.xml", std::ios::binary);
  ASSERT_TRUE(stream.is_open());
  ar::xml_wiarchive in(stream);
  // The stored file is of version 2, so this covers loading a document older than the writer's
  // present version 3.
  EXPECT_EQ(in.get_library_version(), 2u);
  load_worked_example(in);
}

TEST(XmlArchive, WhatTheWriterWritesReadsBackThroughAFile) {
  // These strings probe the escaping from both sides: reserved characters, text that already looks
  // like a reference, a carriage return that must survive, and sequences that would end CDATA or
  // open a comment if taken as markup.
  const std::string narrow_cases[] = {"", " ", "&<>'\"", "&amp; not an entity", "a\tb\nc\r",
                                      "]]> <!-- -->"};
  const std::wstring wide_cases[] = {L"", L"&<>'\"", L"gr\u00fc\u00df \u4e16\u754c \U0001F600",
                                     std::wstring(1, L'\x7f') + L"\u00a0\uffff"};
  const std::string path = ::testing::TempDir() + "tavro_xml_round_trip_" +
                           std::to_string(::getpid()) + ".xml";
  {
    std::wofstream file(path, std::ios::binary);
    // Declared after the file, so it is destroyed first and writes the root end tag while the file
    // is still open.
    ar::xml_woarchive out(file);
    for (const auto& s : narrow_cases) out << make_nvp("s", s);
    for (const auto& s : wide_cases) out << make_nvp("w", s);
  }
  std::wifstream file(path, std::ios::binary);
  ar::xml_wiarchive in(file, ar::check_tag_names);
  for (const auto& expected : narrow_cases) {
    // The old content must be replaced and not appended to. The empty case shows this best, as a
    // load that did nothing would leave the marker.
    std::string s = "stale";
    in >> make_nvp("s", s);
    EXPECT_EQ(s, expected);
  }
  for (const auto& expected : wide_cases) {
    std::wstring s = L"stale";
    in >> make_nvp("w", s);
    EXPECT_TRUE(s == expected);
  }
  std::remove(path.c_str());
}

TEST(XmlArchive, WorkedExampleAndNonAsciiTextFromAUtf8File) {
  const std::wstring wide_text = L"gr\u00fc\u00df \u4e16\u754c \U0001F600 &lt;";
  std::wstring document = worked_example();
  // The position is the total length less that of the root end tag, which puts the extra element
  // after the item but still inside the root.
  document.insert(document.size() - root_end.size(), L"<w>" + wide_text + L"</w>\n");
  const scratch_file file(document);
  std::wifstream stream(file.path, std::ios::binary);
  ar::xml_wiarchive in(stream);
  load_worked_example(in);
  std::wstring loaded;
  in >> make_nvp("w", loaded);
  EXPECT_EQ(loaded, L"gr\u00fc\u00df \u4e16\u754c \U0001F600 <");
}

// A stream buffer without a get area: every character comes through underflow() and uflow().
class unbuffered : public std::wstreambuf {
public:
  explicit unbuffered(std::wstring text) : text_(std::move(text)) {}

protected:
  int_type underflow() override {
    // A peek returns the next character without moving on, so repeated peeks give the same one.
    // Past the end it reports end of file each time.
    return next_ < text_.size() ? traits_type::to_int_type(text_[next_]) : traits_type::eof();
  }
  int_type uflow() override {
    // This has to be overridden as well: the inherited uflow takes the character from the get area
    // after calling underflow, and this buffer has no get area.
    return next_ < text_.size() ? traits_type::to_int_type(text_[next_++]) : traits_type::eof();
  }

private:
  std::wstring text_;
  std::size_t next_ = 0;
};

TEST(XmlArchive, WorkedExampleThroughABufferWithoutGetArea) {
  unbuffered buffer(worked_example());
  std::wistream stream(&buffer);
  {
    ar::xml_wiarchive in(stream);
    load_worked_example(in);
  }
  EXPECT_EQ(rest_of(stream), L"\n");
}

TEST(XmlArchive, RootVersionGoesToTheCoreAndANewerOneIsRefused) {
  std::wistringstream old_one(header("0") + root_end);
  {
    ar::xml_wiarchive in(old_one);
    // Version 0 is accepted and reported as it stands, not raised to the current one.
    EXPECT_EQ(in.get_library_version(), 0u);
  }
  // Derived from the library's own version, so the case stays one step too new when that version
  // is raised. The load functions here do nothing, which shows that the constructor does the
  // refusing.
  const std::string newer = std::to_string(ar::ARCHIVE_VERSION() + 1);
  EXPECT_EQ(code_of_loading(header(newer), [](auto&) {}), archive_exception::unsupported_version);
  EXPECT_EQ(code_of_loading(L"", [](auto&) {}), xml_archive_exception::xml_archive_parsing_error);
  EXPECT_EQ(code_of_loading(L"<tavro_serialization>", [](auto&) {}),
            xml_archive_exception::xml_archive_parsing_error);
}

TEST(XmlArchive, OmitHeaderReadsNeitherHeaderNorRootEndTag) {
  std::wistringstream stream(L"<a>1</a>" + root_end);
  {
    // Reading the value stops right after its end tag. With omit_header the destructor takes
    // nothing more, so the root end tag is still there in full afterwards.
    ar::xml_wiarchive in(stream, ar::omit_header);
    int a = 0;
    in >> make_nvp("a", a);
    EXPECT_EQ(a, 1);
  }
  EXPECT_EQ(rest_of(stream), root_end);
  std::wistringstream untouched(L"<?xml");
  { ar::xml_wiarchive in(untouched, ar::omit_header); }
  EXPECT_EQ(rest_of(untouched), L"<?xml");
}

TEST(XmlArchive, StreamLocaleDuringAndAfter) {
  std::wistringstream stream(header() + root_end);
  // A locale built from a facet has no name, and unnamed locales compare equal only when one is a
  // copy of the other. The later comparison therefore proves that this very locale was put back.
  const std::locale own(std::locale::classic(), new ar::codecvt_null<wchar_t>);
  stream.imbue(own);
  stream.precision(3);
  {
    ar::xml_wiarchive in(stream);
    EXPECT_TRUE(std::has_facet<ar::detail::utf8_codecvt_facet>(stream.getloc()));
  }
  EXPECT_TRUE(stream.getloc() == own);
  EXPECT_EQ(stream.precision(), 3);
  std::wistringstream kept(L"");
  kept.imbue(own);
  {
    // With omit_codecvt the caller's locale stays in place while the archive lives, so the check
    // is made inside the block.
    ar::xml_wiarchive in(kept, ar::omit_header | ar::omit_codecvt);
    EXPECT_TRUE(kept.getloc() == own);
  }
}

TEST(XmlArchive, TagNames) {
  struct {
    const wchar_t* text;  // named values "outer" holding "inner"
    unsigned flags;
    // A name mismatch arrives as stream_error, the same code as for a missing or malformed tag.
    // The cases innerz, inne and inners show that names are compared at full length and not by
    // prefix.
    int code;
  } cases[] = {
      {L"<outer><inner>1</inner></outer>", ar::check_tag_names, no_error},
      // Start tags are checked as end tags are; without the flag no name is.
      {L"<outer><other>1</inner></outer>", ar::check_tag_names, archive_exception::stream_error},
      {L"<outer><innerz>1</inner></outer>", ar::check_tag_names, archive_exception::stream_error},
      {L"<outer><other>1</other></outer>", ar::check_tag_names, archive_exception::stream_error},
      {L"<outer><other>1</other></outer>", 0, no_error},
      {L"<other><inner>1</inner></outer>", ar::check_tag_names, no_error},  // outermost
      {L"<outer><inner>1</other></outer>", 0, no_error},
      {L"<outer><inner>1</other></outer>", ar::check_tag_names, archive_exception::stream_error},
      {L"<outer><inner>1</inne></outer>", ar::check_tag_names, archive_exception::stream_error},
      {L"<outer><inner>1</inners></outer>", ar::check_tag_names, archive_exception::stream_error},
      {L"<outer><inner>1</inner></other>", ar::check_tag_names, no_error},  // outermost
      {L"<outer><inner>1</inner>", 0, archive_exception::stream_error},
      {L"<outer></inner>1</inner></outer>", 0, archive_exception::stream_error},
      {L"<outer><9inner>1</inner></outer>", 0, archive_exception::stream_error},
      {L"<outer><inner/>1</inner></outer>", 0, archive_exception::stream_error},
  };
  for (const auto& c : cases) {
    const int code = code_of_loading<bracket_archive>(
        c.text,
        [](bracket_archive& in) {
          int inner = 0;
          // The outer element is bracketed by hand, which puts inner at the second level. Names at
          // the outermost level are not compared even with check_tag_names, yet an end tag that is
          // absent there still fails.
          in.load_start("outer");
          in >> make_nvp("inner", inner);
          in.load_end("outer");
        },
        ar::omit_header | c.flags);
    EXPECT_EQ(code, c.code) << std::string(c.text, c.text + std::wcslen(c.text));
  }
}

TEST(XmlArchive, LineEndsReadAsLineFeedsFromVersion3) {
  // It holds a CR LF pair, a lone CR and a CR written as a reference. From version 3 the first two
  // each become one line feed, while the reference still gives a carriage return; version 2 keeps
  // all of them.
  const std::wstring value = L"<s>a\r\nb\rc&#13;</s>\n";
  struct {
    const char* version;
    const wchar_t* loaded;
  } cases[] = {{"3", L"a\nb\nc\r"}, {"2", L"a\r\nb\rc\r"}};
  for (const auto& c : cases) {
    std::wistringstream stream(header(c.version) + value + root_end);
    ar::xml_wiarchive in(stream);
    std::wstring s;
    in >> make_nvp("s", s);
    EXPECT_EQ(s, c.loaded) << c.version;
  }
  // A file edited to CR LF line ends loads what was saved, "\r" included.
  std::wostringstream saved;
  const std::wstring text = L"one\ntwo\r\nthree\r";
  const int five = 5;
  {
    ar::xml_woarchive out(saved);
    out << make_nvp("text", text) << make_nvp("n", five);
  }
  std::wstring crlf;
  for (const wchar_t c : saved.str()) {
    // The writer puts a carriage return out as a reference, so only line feeds gain a raw one
    // here. The CR LF inside the text becomes reference, CR, LF, and the reader folds just the
    // last two, giving back CR LF.
    if (c == L'\n') crlf += L'\r';
    crlf += c;
  }
  std::wistringstream stream(crlf);
  ar::xml_wiarchive in(stream);
  std::wstring loaded;
  int n = 0;
  in >> make_nvp("text", loaded) >> make_nvp("n", n);
  EXPECT_EQ(loaded, text);
  EXPECT_EQ(n, 5);
}

TEST(XmlArchive, NullNamesReadNoTag) {
  std::wistringstream stream(L"<n>5</n>");
  bracket_archive in(stream, ar::omit_header);
  // A null name reads nothing, so the n start tag is still in the stream for the named value that
  // follows.
  in.load_start(nullptr);
  int n = 0;
  in >> make_nvp("n", n);
  in.load_end(nullptr);
  EXPECT_EQ(n, 5);
}

TEST(XmlArchive, BookkeepingValuesComeOnlyFromTheLastStartTag) {
  // The two objects are of different classes, so the second start tag is the first of its class
  // and has to supply a class id, tracking level and version.
  auto load_item_then_other = [](ar::xml_wiarchive& in) {
    item first;
    xml_fixtures::other second;
    in >> make_nvp("item", first) >> make_nvp("other", second);
  };
  const std::wstring body = item_tag() + L"<id>1</id><label></label><text></text><blob>\nYWJj=\n</blob></item>";
  // The second class's tag carries its class id, tracking level and version.
  const std::wstring complete = body + L"<other " + widened(ar::CLASS_ID()) + L"=\"1\" " +
                                widened(ar::TRACKING()) + L"=\"0\" " + widened(ar::VERSION()) +
                                L"=\"0\"><n>4</n></other>";
  EXPECT_EQ(code_of_loading(complete, load_item_then_other, ar::omit_header), no_error);
  // A damaged tag without them is not read with the values of the tag before.
  EXPECT_EQ(code_of_loading(body + L"<other><n>4</n></other>", load_item_then_other,
                            ar::omit_header),
            archive_exception::stream_error);
  // An extra attribute of a name not ours is skipped.
  std::wstring with_extra = complete;
  // The first closing bracket in the document is that of the item start tag, so the foreign
  // attribute lands after the known ones. Its value holds a reference, which must be passed over
  // as well.
  with_extra.insert(with_extra.find(L">"), L" note=\"written by hand &amp; more\"");
  EXPECT_EQ(code_of_loading(with_extra, load_item_then_other, ar::omit_header), no_error);
}

TEST(XmlArchive, ClassNamesUpTo127Characters) {
  auto load_name = [](const std::wstring& name, std::string& loaded) {
    return code_of_loading(
        L"<p " + widened(ar::CLASS_NAME()) + L"=\"" + name + L"\"></p>",
        [&](auto& in) {
          xml_fixtures::class_name_probe probe;
          try {
            in >> make_nvp("p", probe);
          } catch (...) {
            // The buffer is copied out before the exception goes on, since the probe is destroyed
            // by the unwinding. Rethrowing leaves it to code_of_loading to turn the failure into a
            // code.
            loaded = probe.name;
            throw;
          }
          loaded = probe.name;
        },
        ar::omit_header);
  };
  std::string loaded;
  // 127 characters and the terminator fill the 128 bytes exactly. One more is refused as
  // invalid_class_name, with the buffer still holding its marker.
  EXPECT_EQ(load_name(std::wstring(127, L'n'), loaded), no_error);
  EXPECT_EQ(loaded, std::string(127, 'n'));
  EXPECT_EQ(load_name(std::wstring(128, L'n'), loaded), archive_exception::invalid_class_name);
  EXPECT_EQ(loaded, "untouched");
  EXPECT_EQ(load_name(L"a&amp;b&lt;c&gt;", loaded), no_error);
  EXPECT_EQ(loaded, "a&b<c>");
  std::string empty = "x";
  EXPECT_EQ(code_of_loading(L"<p></p>",
                            [&](auto& in) {
                              xml_fixtures::class_name_probe probe;
                              in >> make_nvp("p", probe);
                              empty = probe.name;
                            },
                            ar::omit_header),
            no_error);
  EXPECT_EQ(empty, "") << "a tag without class name gives an empty one";
}

TEST(XmlArchive, StringsIntoEveryTarget) {
  const std::wstring text = L"<s>0123456789</s><s>0123456789</s><s>0123456789</s><s>x</s>";
  std::wistringstream stream(text);
  bracket_archive in(stream, ar::omit_header);
  wchar_t wide[11];
  // The filler makes a missing terminator visible: ten digits fill indexes 0 to 9, and index 10
  // must be overwritten with the null.
  std::wmemset(wide, L'#', 11);
  in.load_start("s");
  in.load(wide, 11);
  in.load_end("s");
  EXPECT_EQ(std::wstring(wide), L"0123456789");
  char narrow[11];
  std::memset(narrow, '#', sizeof narrow);
  in.load_start("s");
  in.load(narrow, 11);
  in.load_end("s");
  EXPECT_EQ(std::string(narrow), "0123456789");
  // A buffer one too small is refused before anything is written into it.
  char small[10];
  std::memset(small, '#', sizeof small);
  // The start tag is taken first, so the exception expected next comes from the load into the
  // small buffer: ten digits and a terminator need eleven places.
  in.load_start("s");
  EXPECT_THROW(in.load(small, sizeof small), archive_exception);
  EXPECT_EQ(std::string(small, sizeof small), std::string(10, '#'));
}

TEST(XmlArchive, NarrowStringsGetTheMultiByteFormOfTheCurrentLocale) {
  const std::wstring text = L"<s>gr&#xfc;&#223;</s>";
  // The returned pointer refers to storage that a later setlocale call may overwrite, so the name
  // is copied before the locale is changed.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  EXPECT_EQ(code_of_loading(
                text, [](auto& in) { std::string s; in >> make_nvp("s", s); }, ar::omit_header),
            dataflow_error + dataflow_exception::invalid_conversion)
      << "the C locale has no form for them";
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  std::string loaded;
  const int code = code_of_loading(
      text, [&](auto& in) { in >> make_nvp("s", loaded); }, ar::omit_header);
  // The old locale comes back before the checks, so a failed check cannot leak the UTF-8 locale
  // into later tests. The two references, hexadecimal fc and decimal 223, each become two bytes.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(code, no_error);
  EXPECT_EQ(loaded, "gr\xc3\xbc\xc3\x9f");
}

TEST(XmlArchive, DestructionAfterAFailureKeepsTheStreamWhereReadingStopped) {
  std::wistringstream stream(header() + L"<a>&bogus;</a>" + root_end);
  try {
    // The archive is destroyed by the unwinding, before the handler runs. After a failed load it
    // must not go looking for the root end tag, or the position checked at the end would have
    // moved.
    ar::xml_wiarchive in(stream);
    std::string a;
    in >> make_nvp("a", a);
    FAIL() << "an unknown reference is a parsing error";
  } catch (const xml_archive_exception& e) {
    EXPECT_EQ(e.code, xml_archive_exception::xml_archive_parsing_error);
  }
  EXPECT_EQ(rest_of(stream), L"</a>" + root_end);
}

TEST(XmlArchiveBadInput, TruncatedAtEveryCharacter) {
  const std::wstring whole = worked_example();
  // Each proper prefix of the document is tried once, from the empty one to the one that lacks
  // only the final line feed.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const int code = code_of_loading(whole.substr(0, length), [](auto& in) {
      int count = 0;
      item loaded;
      in >> make_nvp("count", count) >> make_nvp("item", loaded);
    });
    // Only the root end tag may be missing (and the line feed before it): the destructor
    // reads it and drops its failure.
    if (length >= whole.size() - root_end.size() - 1) {
      // The root end tag with its line feed is 23 characters long, so the shortest accepted prefix
      // is 24 short of the whole and ends with the item end tag.
      EXPECT_EQ(code, no_error) << length;
    } else {
      EXPECT_NE(code, no_error) << length;
    }
  }
}

TEST(XmlArchiveBadInput, ForeignConstructsAndNumbersOutOfRange) {
  auto load_number = [](auto& in) {
    int n = 0;
    in >> make_nvp("n", n);
  };
  auto load_text = [](auto& in) {
    std::string s;
    in >> make_nvp("s", s);
  };
  const int stream_error = archive_exception::stream_error;
  const int parsing_error = xml_archive_exception::xml_archive_parsing_error;
  struct {
    const wchar_t* text;
    // Chooses between loading an int and loading a string. The same comment is fine before or
    // after a number's digits only in the second case: in front of the digits it stops the number,
    // after them it is skipped on the way to the end tag.
    bool text_value;
    int code;
  } cases[] = {
      {L"<n>12</n>", false, no_error},
      {L"<!-- c --><?pi?><n>12</n>", false, no_error},
      {L"<n>12<!-- c --></n>", false, no_error},
      {L"<n class_id='0'>12</n>", false, no_error},
      {L"<n/>", false, stream_error},
      {L"<n><!-- c -->12</n>", false, stream_error},  // markup inside a number
      {L"<!-- c -- d --><n>12</n>", false, stream_error},
      {L"<n a='1' a='2'>12</n>", false, parsing_error},
      {L"<n>2147483648</n>", false, stream_error},
      {L"<n>-2147483649</n>", false, stream_error},
      {L"<n>twelve</n>", false, stream_error},
      {L"<s>a&nbsp;b</s>", true, parsing_error},
      {L"<s><![CDATA[x]]></s>", true, no_error},
      {L"<s><![CDATA[x]></s>", true, parsing_error},
      {L"<s>a<!-- b</s>", true, parsing_error},
      {L"<s>a<!b></s>", true, parsing_error},
      {L"<s>a<![CDATA[b</s>", true, parsing_error},
      {L"<s>a &amp b</s>", true, parsing_error},
      {L"<s>&#99999999999;</s>", true, parsing_error},
      {L"<s>plain</s>", true, no_error},
  };
  for (const auto& c : cases) {
    // Each lambda has a type of its own, so the choice is made between two calls and not between
    // two loaders.
    const int code = c.text_value ? code_of_loading(c.text, load_text, ar::omit_header)
                                  : code_of_loading(c.text, load_number, ar::omit_header);
    EXPECT_EQ(code, c.code) << std::string(c.text, c.text + std::wcslen(c.text));
  }
}

// What XML tools may put into a string value, and what it loads as.
TEST(XmlArchive, StringValuesWithMarkup) {
  struct {
    const wchar_t* text;
    // In the case with CDATA and line breaks, the pair inside the section gives one line feed. The
    // CR and LF outside are parted by a comment, so they count as two line ends, three in all.
    const wchar_t* loaded;
  } cases[] = {
      {L"<s>ab<!-- x -->cd</s>", L"abcd"},
      {L"<s><?pi x?>ab<!---->c<?x?></s>", L"abc"},
      {L"<s>a<![CDATA[<b> & ]] &amp; ]]>c</s>", L"a<b> & ]] &amp; c"},
      {L"<s><![CDATA[]]></s>", L""},
      {L"<s><![CDATA[\r\n]]>\r<!---->\n</s>", L"\n\n\n"},
      {L"<s/>", L""},
      {L"<s a='1' />", L""},
      {L"<s>&#x3C;&#60;&lt;&gt;&amp;&apos;&quot;</s>", L"<<<>&'\""},
  };
  for (const auto& c : cases) {
    const std::string shown(c.text, c.text + std::wcslen(c.text));
    // The marker shows whether an empty value really clears the string. The second value shows
    // that reading stopped exactly at the end of the first, which for an empty-element tag means
    // not waiting for an end tag.
    std::wstring loaded = L"unchanged", next;
    const int code = code_of_loading(
        c.text + std::wstring(L"<t>x</t>"),
        [&](auto& in) { in >> make_nvp("s", loaded) >> make_nvp("t", next); }, ar::omit_header);
    EXPECT_EQ(code, no_error) << shown;
    EXPECT_EQ(loaded, c.loaded) << shown;
    EXPECT_EQ(next, L"x") << shown << ": the value after it";
  }
}

TEST(XmlArchiveBadInput, EnumerationValuesOutsideTheirRange) {
  auto load_shade = [](xml_fixtures::shade& e) {
    // The capture binds to the caller's variable, not to the parameter, so the returned loader is
    // still valid after load_shade has returned.
    return [&e](auto& in) { in >> make_nvp("e", e); };
  };
  xml_fixtures::shade e = xml_fixtures::light;
  EXPECT_EQ(code_of_loading(L"<e>1</e>", load_shade(e), ar::omit_header), no_error);
  EXPECT_EQ(e, xml_fixtures::dark);
  EXPECT_EQ(code_of_loading(L"<e>2</e>", load_shade(e), ar::omit_header),
            archive_exception::stream_error);
  EXPECT_EQ(e, xml_fixtures::dark) << "a refused value leaves the enumeration as it was";
}

TEST(XmlArchiveBadInput, DeepNestingNeedsNoStack) {
  // Large enough that a reader using a stack frame for each open element would be expected to run
  // out of stack.
  constexpr int depth = 200000;
  std::wstring text;
  for (int i = 0; i < depth; ++i) text += L"<e>";
  text += L"7";
  for (int i = 0; i < depth; ++i) text += L"</e>";
  std::wistringstream stream(text);
  bracket_archive in(stream, ar::omit_header | ar::check_tag_names);
  // One level fewer than the depth is opened by hand, because the named value in the middle opens
  // and closes the innermost element itself.
  for (int i = 0; i < depth - 1; ++i) in.load_start("e");
  int seven = 0;
  in >> make_nvp("e", seven);
  for (int i = 0; i < depth - 1; ++i) in.load_end("e");
  EXPECT_EQ(seven, 7);
}

// Hands out `head`, then `count` copies of `filler`, then `tail`, a get area at a time: a
// long input that the test never holds whole.
class generated_buffer : public std::wstreambuf {
public:
  // The count must be exact for the tests that measure sizes, whereas head and tail may be empty:
  // underflow skips an empty part.
  generated_buffer(std::wstring head, wchar_t filler, std::size_t count, std::wstring tail)
      : head_(std::move(head)), tail_(std::move(tail)), filler_(filler), count_(count) {}

protected:
  int_type underflow() override {
    area_.clear();
    if (!head_.empty()) {
      // The area was just cleared, so the swap leaves the head empty, and that marks it as used
      // up. The tail works the same way, so the call after it finds nothing and reports the end.
      area_.swap(head_);
    } else if (count_ > 0) {
      // With a count of 10000 the filler comes as areas of 4096, 4096 and 1808 characters. The
      // count is lowered each time, so memory use stays small whatever the length.
      const std::size_t n = std::min<std::size_t>(count_, 4096);
      area_.assign(n, filler_);
      count_ -= n;
    } else {
      area_.swap(tail_);
    }
    if (area_.empty()) return traits_type::eof();
    // The area may have moved in memory, so all three pointers are set again. The read position
    // stays at the first character, as underflow only peeks.
    setg(&area_[0], &area_[0], &area_[0] + area_.size());
    return traits_type::to_int_type(area_[0]);
  }

private:
  std::wstring head_, tail_, area_;
  wchar_t filler_;
  std::size_t count_;
};

TEST(XmlArchiveBadInput, LineEndSplitBetweenPiecesOfALongValue) {
  // The first piece of the value ends with the CR, the next begins with its LF.
  generated_buffer buffer(L"<s>" + std::wstring(65535, L'x') + L"\r", L'x', 0, L"\nz</s>");
  std::wistream stream(&buffer);
  bracket_archive in(stream, ar::omit_header);
  std::wstring loaded;
  in >> make_nvp("s", loaded);
  // The value's first 65536 characters are the filler and the CR. With a filler count of 0 the
  // tail follows in the next get area, and the pair must still fold into one line feed.
  EXPECT_TRUE(loaded == std::wstring(65535, L'x') + L"\nz");
}

TEST(XmlArchiveBadInput, UnterminatedReferenceIsRefusedInLinearTime) {
  auto seconds_to_refuse = [](std::size_t size) {
    double fastest = 1e9;
    for (int run = 0; run < 3; ++run) {
      // The reference opens but no semicolon follows, so the reader has to decide when to give up.
      // The buffer is consumed by reading, hence a new one for each run.
      generated_buffer buffer(L"<s>&", L'a', size, L"</s>");
      std::wistream stream(&buffer);
      bracket_archive in(stream, ar::omit_header);
      std::wstring loaded;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_THROW(in >> make_nvp("s", loaded), xml_archive_exception);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      // The fastest of three runs counts, which keeps out delays from other work on the machine.
      fastest = std::min(fastest, took.count());
    }
    return fastest;
  };
  // Eight times the input: linear work takes about eight times as long, quadratic 64 times.
  const double small = seconds_to_refuse(2u << 20);
  const double large = seconds_to_refuse(16u << 20);
  // The factor 24 lies between the 8 expected of linear work and the 64 of quadratic work, and the
  // constant absorbs timer noise when both times are tiny.
  EXPECT_LT(large, 24 * small + 0.05) << small << " s, then " << large << " s";
}

TEST(XmlArchiveBadInput, HugeStringValueTakesLittleBeyondItsResult) {
  constexpr std::size_t size = 100u << 20;
  generated_buffer buffer(L"<s>&lt;", L'x', size, L"&amp;</s>");
  std::wistream stream(&buffer);
  bracket_archive in(stream, ar::omit_header);
  std::string loaded;
  // Reset after the setup, so that only allocations made while loading count. With a four-byte
  // wchar_t the bound below comes to 800 MiB for a value of 100 Mi characters.
  tavro_test::largest_allocation() = 0;
  in >> make_nvp("s", loaded);
  // The two references at the ends give one character each, hence two more than the filler.
  EXPECT_EQ(loaded.size(), size + 2);
  EXPECT_EQ(loaded.front(), '<');
  EXPECT_EQ(loaded.back(), '&');
  // The wide text, grown by doubling; never the whole input read ahead beside it.
  EXPECT_LE(tavro_test::largest_allocation(), 2 * size * sizeof(wchar_t));
}
