// XML output archive: the exact document written, escaping, attributes, refused names and
// text, failing streams, the stream's state, and well-formedness as XML tools see it.
#include <gtest/gtest.h>
#include <unistd.h>  // getpid

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tavro/archive/detail/archive_pointer_oserializer.hpp>
#include <tavro/archive/impl/basic_xml_oarchive.ipp>  // for the archive derived below
#include <tavro/archive/impl/xml_woarchive_impl.ipp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/binary_object.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/version.hpp>

#include "archive_test_support.hpp"
#include "serialization_fixtures.hpp"

namespace ar = tavro::archive;
using ar::archive_exception;
using ar::xml_archive_exception;
using tavro::archive::iterators::dataflow_exception;
using tavro::serialization::make_binary_object;
using tavro::serialization::make_nvp;

namespace {

// Names a value for saving, temporaries included.
template <class T>
tavro::serialization::nvp<const T> named(const char* name, const T& value) {
  // The const reference lets a temporary bind, such as the 1 in a call for n. A temporary ends
  // with its full expression, so the result is meant for use in the same statement.
  return make_nvp(name, value);
}

// The values of the documented example: a tracked class at version 1.
struct item {
  // The defaults already are the example's values, so a default-constructed item can be saved as
  // it is. Changing one breaks the golden file comparison and the expected layouts below.
  unsigned int id = 7;
  std::string label = "x&y";
  std::wstring text = L"a<b \"c\"";
  char blob[3] = {'a', 'b', 'c'};
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // The order of these calls is the order of the elements in the document, and so part of the
    // stored format the golden file fixes.
    ar & make_nvp("id", id) & make_nvp("label", label) & make_nvp("text", text);
    ar & make_nvp("blob", make_binary_object(blob, sizeof blob));
  }
};

// Saves no members, so its element has class attributes but no content. That is the case where the
// end tag stays on the start tag's line.
struct nothing_inside {
  template <class Archive>
  void serialize(Archive&, const unsigned int) {}
};

struct holder {
  // No item can be made from an int, so the braces select the size constructor: two default items,
  // not a list with one element.
  std::vector<item> items{2};
  std::string empty;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & make_nvp("items", items) & make_nvp("empty", empty);
  }
};

}  // namespace

// The version and tracking level turn up in the first item tag as version 1 and tracking_level 1,
// and tracking adds the object id. Classes without such traits, like holder, are written with 0
// for both.
TAVRO_CLASS_VERSION(item, 1)
TAVRO_CLASS_TRACKING(item, track_always)

namespace {

// Names values itself, as a program's own archive class may: derived from the concrete class.
class naming_archive : public ar::xml_woarchive {
public:
  using xml_woarchive::xml_woarchive;
  using xml_woarchive::save_start;
  using xml_woarchive::save_end;
  using xml_woarchive::save;
};

// A program's own archive class derived from the implementation class.
class own_archive : public ar::xml_woarchive_impl<own_archive> {
public:
  // The constructor calls init() itself once the base is built with flags 0. The test's expected
  // document has the header before the first value and the root end tag after the last.
  explicit own_archive(std::wostream& os) : xml_woarchive_impl<own_archive>(os, 0) { init(); }
  void note(const char* text) {  // values it writes itself, named
    save_start("note");
    save_start("text");
    // A start tag stays open for attributes until content is announced, so this call must come
    // between save_start and the text. The outer element needs no such call, because the nested
    // save_start closes its tag.
    end_preamble();
    save(text);
    // Ends come in reverse order of the starts, each with the name of its own start.
    save_end("text");
    save_end("note");
  }
};

// What an archive writes when `save` is given it, by default without a header.
template <class Save, class Archive = naming_archive>
std::wstring written(Save save, unsigned flags = ar::omit_header) {
  std::wostringstream stream;
  {
    // The archive ends with the inner block, so the text returned includes what its destructor
    // writes, such as the root end tag.
    Archive out(stream, flags);
    save(out);
  }
  return stream.str();
}

// The version is spelled out, so raising the library's archive version makes the tests that use
// this header fail until the expected text is changed on purpose.
const std::wstring header =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    L"<!DOCTYPE tavro_serialization>\n"
    L"<tavro_serialization signature=\"tavro_archive\" version=\"3\">\n";
const std::wstring footer = L"</tavro_serialization>\n";

std::string file_contents(const std::string& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string
  // and no error.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A path of its own to this process, so that test runs side by side do not share files.
std::string scratch_path(const char* name) {
  // The caller removes the file, and has to use different names for files that exist at the same
  // time in one process.
  return ::testing::TempDir() + "tavro_xml_" + std::to_string(::getpid()) + "_" + name;
}


}  // namespace

TEST(XmlLayout, DocumentedExampleMatchesTheGoldenFileByteForByte) {
  const std::string path = scratch_path("example.xml");
  {
    std::wofstream file(path, std::ios::binary);
    // Destroyed before the file stream, so the root end tag is written and the file closed by the
    // time the bytes are compared.
    ar::xml_woarchive out(file);
    const int count = 3;
    const item it;
    out << named("count", count) << named("item", it);
  }
  EXPECT_EQ(file_contents(path), file_contents(std::string(TAVRO_TEST_DATA_DIR) + "/xml_v3.xml"));
  std::remove(path.c_str());
}

TEST(XmlLayout, HeaderAndRootElementFrameTheValues) {
  // With no values saved, the header and the root end tag are all there is, and omit_header drops
  // both and not just the first.
  EXPECT_EQ(written([](ar::xml_woarchive&) {}, 0), header + footer);
  EXPECT_EQ(written([](ar::xml_woarchive&) {}, ar::omit_header), L"");
  EXPECT_EQ(written([](ar::xml_woarchive& out) { out << named("n", 1) << named("m", 2); }),
            L"<n>1</n>\n<m>2</m>\n");
}

TEST(XmlLayout, NestingIndentsAndEmptyContentStaysOnTheTagsLine) {
  const std::wstring text = written([](ar::xml_woarchive& out) {
    const holder h;
    const nothing_inside none;
    const std::string empty;
    // A zero-length block still gets a valid pointer. Its element holds one line feed, unlike an
    // empty string, whose element holds nothing.
    const char byte = 0;
    out << named("h", h) << named("none", none) << named("s", empty);
    out << named("zero", make_binary_object(&byte, 0));
  });
  // Class ids follow first appearance: holder 0, the vector 1, item 2, nothing_inside 3. The
  // second item repeats no class attributes and carries only its object id. Encoded blocks start
  // at the left margin even when nested, while their end tags are indented.
  EXPECT_EQ(text,
            L"<h class_id=\"0\" tracking_level=\"0\" version=\"0\">\n"
            L"\t<items class_id=\"1\" tracking_level=\"0\" version=\"0\">\n"
            L"\t\t<count>2</count>\n"
            L"\t\t<item class_id=\"2\" tracking_level=\"1\" version=\"1\" object_id=\"_0\">\n"
            L"\t\t\t<id>7</id>\n"
            L"\t\t\t<label>x&amp;y</label>\n"
            L"\t\t\t<text>a&lt;b &quot;c&quot;</text>\n"
            L"\t\t\t<blob>\nYWJj=\n"
            L"\t\t\t</blob>\n"
            L"\t\t</item>\n"
            L"\t\t<item object_id=\"_1\">\n"
            L"\t\t\t<id>7</id>\n"
            L"\t\t\t<label>x&amp;y</label>\n"
            L"\t\t\t<text>a&lt;b &quot;c&quot;</text>\n"
            L"\t\t\t<blob>\nYWJj=\n"
            L"\t\t\t</blob>\n"
            L"\t\t</item>\n"
            L"\t</items>\n"
            L"\t<empty></empty>\n"
            L"</h>\n"
            L"<none class_id=\"3\" tracking_level=\"0\" version=\"0\"></none>\n"
            L"<s></s>\n"
            L"<zero>\n</zero>\n");
}

TEST(XmlLayout, DeepNestingIndentsEveryLevel) {
  const std::wstring text = written([](naming_archive& out) {
    // All 70 levels are opened before any is closed, so the indentation has to grow to 69 tabs.
    for (int level = 0; level != 70; ++level) out.save_start("e");
    for (int level = 0; level != 70; ++level) out.save_end("e");
  });
  std::wstring expected;
  for (int level = 0; level != 70; ++level) expected += L"\n" + std::wstring(level, L'\t') + L"<e>";
  for (int level = 69; level >= 0; --level) {
    // The innermost element is empty, so its end tag follows directly; the outer ones each start a
    // new line at their own depth.
    if (level != 69) expected += L"\n" + std::wstring(level, L'\t');
    expected += L"</e>";
  }
  // The loop puts a line feed before the outermost tag as well, which the real document does not
  // have, so the first character is dropped.
  EXPECT_EQ(text, expected.substr(1) + L"\n");
}

TEST(XmlLayout, EveryStandardTypeSavesUnderTheNamesOfTheObjectLayer) {
  const std::wstring text = written([](ar::xml_woarchive& out) {
    // The fragments are searched for one by one, so this test fixes names and texts but not their
    // order or the attributes around them.
    const fixtures::everything e = fixtures::make_everything();
    out << named("everything", e);
  });
  for (const wchar_t* tag : {L"<flag>1</flag>", L"<hue>2</hue>", L"<size>200</size>",
                             L"<count>6</count>", L"<item>13</item>", L"<key>", L"<value>",
                             L"<first>42</first>", L"<second>answer</second>",
                             L"<has_value>1</has_value>", L"<index>2</index>", L"<real>1.5</real>",
                             L"<imag>-2.5</imag>", L"<bits>", L"<element>three</element>",
                             L"<shape class_id=", L"<celsius>", L"\t<blob>\n8PHy8/Q\n\t</blob>"})
    EXPECT_NE(text.find(tag), std::wstring::npos) << tag;
}

TEST(XmlLayout, ProgramsArchiveClassesNameValuesThemselves) {
  std::wostringstream stream;
  { own_archive out(stream); out.note("a<b"); }
  // The expected text shows the note start tag closed without an explicit call, and the reserved
  // character escaped although the class passed it as a plain char pointer.
  EXPECT_EQ(stream.str(), header + L"<note>\n\t<text>a&lt;b</text>\n</note>\n" + footer);
}

TEST(XmlEscaping, ReservedCharactersInEveryKindOfString) {
  // A carriage return too: XML readers turn a raw one into a line feed.
  const std::wstring reserved = L"<&>\"'\r";
  // Four ways in are covered: wide and narrow string objects as named values, and wide and narrow
  // character pointers given to save directly. The last two need their brackets and end_preamble
  // written out.
  const std::wstring text = written([&](naming_archive& out) {
    out << named("ws", reserved) << named("s", std::string("<&>\"'\r"));
    out.save_start("wc");
    out.end_preamble();
    out.save(reserved.c_str());
    out.save_end("wc");
    out.save_start("c");
    out.end_preamble();
    out.save("<&>\"'\r");
    out.save_end("c");
    // Characters that need no escaping: letters beyond ASCII, tab and line feed, and the semicolon
    // and number sign that occur inside references.
    out << named("other", std::wstring(L"\u00e9\u4e16\U0001F600 \t\n;#"));
  });
  const std::wstring escaped = L"&lt;&amp;&gt;&quot;&apos;&#13;";
  EXPECT_EQ(text, L"<ws>" + escaped + L"</ws>\n<s>" + escaped + L"</s>\n<wc>" + escaped +
                      L"</wc>\n<c>" + escaped + L"</c>\n" +
                      L"<other>\u00e9\u4e16\U0001F600 \t\n;#</other>\n");
}

TEST(XmlEscaping, LongStringsAreWrittenWhole) {
  std::string narrow;
  // This gives 286 ampersands among 3714 characters, or 4858 once escaped. The pattern repeats
  // after 13 characters, an odd length, so the escapes fall at shifting offsets against the edge
  // of any buffer whose size is a power of two.
  for (int i = 0; i < 2000; ++i) narrow += (i % 7 == 0) ? "&" : "ab";
  std::wstring expected;
  for (int i = 0; i < 2000; ++i) expected += (i % 7 == 0) ? L"&amp;" : L"ab";
  const std::wstring wide(narrow.begin(), narrow.end());
  EXPECT_EQ(written([&](ar::xml_woarchive& out) {
              out << named("s", narrow) << named("w", wide);
            }),
            L"<s>" + expected + L"</s>\n<w>" + expected + L"</w>\n");
}

TEST(XmlAttributes, BookkeepingValuesArePlainDigits) {
  const std::wstring text = written([](naming_archive& out) {
    // The attributes are written while this tag is open, in the order of the insertions. No
    // end_preamble is needed, as save_end closes a start tag that has no content.
    out.save_start("a");
    out << ar::object_id_type(12) << ar::class_id_type(12) << ar::version_type(4294967295u)
        << ar::object_reference_type(2147483648u) << ar::class_id_reference_type(-3)
        << ar::class_id_optional_type(5) << ar::tracking_type(false)
        << ar::class_name_type(static_cast<const char*>(nullptr))
        << ar::class_name_type("std::map<int, a&b>");
    out.save_end("a");
  });
  // Object ids and references take an underscore, class ids and versions do not. The optional
  // class id is written under the same attribute name as the plain one, and a null class name
  // writes no attribute.
  EXPECT_EQ(text,
            L"<a object_id=\"_12\" class_id=\"12\" version=\"4294967295\" "
            L"object_reference=\"_2147483648\" class_id_reference=\"-3\" class_id=\"5\" "
            L"tracking_level=\"0\" class_name=\"std::map&lt;int, a&amp;b&gt;\"></a>\n");
}

TEST(XmlAttributes, DigitsIgnoreTheCallersLocale) {
  struct grouping : std::numpunct<wchar_t> {
    // With this facet in force, ordinary stream insertion would print 1234567 as 1,234,567, which
    // is not the digits the attribute must hold.
    wchar_t do_thousands_sep() const override { return L','; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::wostringstream stream;
  stream.imbue(std::locale(std::locale::classic(), new grouping));
  {
    // The omit_codecvt flag leaves the stream's own locale in place, grouping included, so the
    // digits have to come out plain in spite of it.
    naming_archive out(stream, ar::omit_header | ar::omit_codecvt);
    out.save_start("a");
    out << ar::object_id_type(1234567) << ar::version_type(1234);
    out.save_end("a");
  }
  EXPECT_EQ(stream.str(), L"<a object_id=\"_1234567\" version=\"1234\"></a>\n");
}

TEST(XmlAttributes, ClassNamesThatNoReaderCouldReadAreRefused) {
  // A quotation mark, a tab, a line feed and the delete character stand for the refused kinds.
  // Ampersands and angle brackets are accepted and escaped, as the test of plain digits shows.
  for (const char* name : {"say \"hi\"", "tab\there", "line\nfeed", "del\x7f"}) {
    const std::wstring text = written([&](naming_archive& out) {
      out.save_start("a");
      EXPECT_THROW(
          try { out << ar::class_name_type(name); } catch (const xml_archive_exception& e) {
            // The code is checked here and the exception thrown on, so that the surrounding macro
            // still sees it and reports a missing one.
            EXPECT_EQ(e.code, xml_archive_exception::xml_archive_tag_name_error);
            throw;
          },
          xml_archive_exception)
          << name;
      out.save_end("a");
    });
    // The refusal leaves no part of the attribute behind, and the tag can still be closed in the
    // normal way.
    EXPECT_EQ(text, L"<a></a>\n") << name;
  }
}

TEST(XmlAttributes, ClassNamesAreDecodedAsNamesAre) {
  auto with_class_name = [](const char* name) {
    return written([&](naming_archive& out) {
      out.save_start("a");
      out << ar::class_name_type(name);
      out.save_end("a");
    });
  };
  {
    // Kept in a block of its own, so this guard has ended before the one for the UTF-8 locale is
    // set up.
    tavro_test::c_locale ascii("C");
    ASSERT_TRUE(ascii.ok());
    const std::wstring text = written([&](naming_archive& out) {
      out.save_start("a");
      EXPECT_THROW(out << ar::class_name_type("caf\xc3\xa9"), xml_archive_exception);
      out.save_end("a");
    });
    EXPECT_EQ(text, L"<a></a>\n") << "nothing of the attribute";
  }
  tavro_test::c_locale unicode("C.UTF-8");
  if (!unicode.ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
  // The two bytes c3 a9 become the single character U+00E9, and escaping is applied to the decoded
  // text.
  EXPECT_EQ(with_class_name("caf\xc3\xa9 <&>"),
            L"<a class_name=\"caf\u00e9 &lt;&amp;&gt;\"></a>\n");
}

TEST(XmlNames, NamesTheReaderCannotReadAreRefusedBeforeAnythingIsWritten) {
  // Punctuation that XML itself allows in names, such as the dot, hyphen and colon, is refused
  // along with the empty name, a leading digit, a space and a markup character.
  for (const char* name : {"a.b", "a-b", "a:b", "a*", "+", "", "1abc", "9", "a b", "a<b"}) {
    std::wostringstream stream;
    naming_archive out(stream, ar::omit_header);
    out << named("before", 1);
    // Taken after one good value, so the later comparison shows that a refused name adds not even
    // a line feed or an opening bracket.
    const std::wstring before = stream.str();
    try {
      out << named(name, 2);
      ADD_FAILURE() << "accepted \"" << name << '"';
    } catch (const xml_archive_exception& e) {
      EXPECT_EQ(e.code, xml_archive_exception::xml_archive_tag_name_error) << name;
      EXPECT_STREQ(e.what(), "Invalid XML tag name");
    }
    EXPECT_EQ(stream.str(), before) << name;
    // The end tag is checked on its own as well, so a bad name cannot get in through save_end when
    // the start went unchecked.
    EXPECT_THROW(out.save_end(name), xml_archive_exception) << name;
  }
  // An underscore may stand first, and digits may follow the first character.
  EXPECT_EQ(written([](ar::xml_woarchive& out) {
              out << named("_", 1) << named("A_b9", 2) << named("x1", 3);
            }),
            L"<_>1</_>\n<A_b9>2</A_b9>\n<x1>3</x1>\n");
}

TEST(XmlNames, NonAsciiNamesAreCheckedAgainstTheReadersNameTables) {
  tavro_test::c_locale unicode("C.UTF-8");
  if (!unicode.ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
  const char* const refused[] = {
      "\xc3\x97",          // U+00D7, no letter
      "\xc2\xb7_",        // U+00B7, an extender, cannot begin a name
      "a\xe2\x82\xac",      // U+20AC
      "\xf0\x9f\x98\x80",  // U+1F600, beyond the tables
      "a\xc3",            // no whole character
      "a\xff",
  };
  for (const char* name : refused) {
    std::wostringstream stream;
    naming_archive out(stream, ar::omit_header);
    try {
      out << named(name, 1);
      ADD_FAILURE() << "accepted " << testing::PrintToString(std::string(name));
    } catch (const xml_archive_exception& e) {
      EXPECT_EQ(e.code, xml_archive_exception::xml_archive_tag_name_error);
    }
    EXPECT_EQ(stream.str(), L"") << testing::PrintToString(std::string(name));
  }
  // Accepted names load back under their names, with and without the check.
  const char* const accepted[] = {"caf\xc3\xa9", "a\xc2\xb7", "\xe4\xb8\x96", "\xc3\x80_9"};
  for (const unsigned flags : {0u, static_cast<unsigned>(ar::check_tag_names)}) {
    // The archive that writes ends with the block below, so the root end tag is in the stream
    // before the reader is built on it.
    std::wstringstream stream;
    {
      ar::xml_woarchive out(stream);
      int n = 0;
      for (const char* name : accepted) out << tavro::serialization::make_nvp(name, ++n);
    }
    ar::xml_wiarchive in(stream, flags);
    // The upper limit is the number of accepted names, and the values were numbered in the same
    // order. A name added to the array needs this limit raised.
    for (int expected = 1; expected <= 4; ++expected) {
      int n = 0;
      in >> tavro::serialization::make_nvp(accepted[expected - 1], n);
      EXPECT_EQ(n, expected);
    }
  }
}

TEST(XmlNames, NullNameWritesNothingAndLeavesTheTagOpen) {
  EXPECT_EQ(written([](naming_archive& out) {
              out.save_start("a");
              out.save_start(nullptr);
              out.save_end(nullptr);
              // Written after the null brackets, yet it lands in the start tag of a, which shows
              // that they did not close it.
              out << ar::version_type(3);
              out.save_end("a");
            }),
            L"<a version=\"3\"></a>\n");
}

TEST(XmlNarrowText, DecodedInTheCurrentLocale) {
  const std::string utf8 = "caf\xc3\xa9 \xe4\xb8\x96";
  {
    // In the C locale the bytes above 7f stand for no character, so the narrow text cannot be
    // converted. The block limits this locale to the first half of the test.
    tavro_test::c_locale ascii("C");
    ASSERT_TRUE(ascii.ok());
    std::wostringstream stream;
    naming_archive out(stream, ar::omit_header);
    out.save_start("s");
    out << ar::version_type(1);
    out.end_preamble();
    EXPECT_THROW(out.save(utf8), dataflow_exception);
    // Conversion fails before output starts, so the stream ends with the bracket that end_preamble
    // wrote.
    EXPECT_EQ(stream.str(), L"<s version=\"1\">") << "nothing of the string";
    std::wostringstream names;
    // A second stream and archive, because the first one was left in the middle of an element. A
    // name that cannot be decoded is reported as a tag name problem, not as a dataflow_exception.
    naming_archive out_names(names, ar::omit_header);
    EXPECT_THROW(out_names << named("caf\xc3\xa9", 1), xml_archive_exception);
    EXPECT_EQ(names.str(), L"");
  }
  tavro_test::c_locale unicode("C.UTF-8");
  if (!unicode.ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
  EXPECT_EQ(written([&](ar::xml_woarchive& out) {
              out << named("s", utf8) << named("caf\xc3\xa9", 1);
            }),
            L"<s>caf\u00e9 \u4e16</s>\n<caf\u00e9>1</caf\u00e9>\n");
  // A sequence cut short, a byte that begins none, an embedded null and a fault after 1003 good
  // bytes. The explicit length of 3 keeps the null inside the string; without it the string would
  // end there.
  for (const std::string& bad : {std::string("a\xc3"), std::string("a\xff"), std::string("a\0b", 3),
                                 std::string(1000, 'a') + "\xe4\xb8\x96\xff"}) {
    std::wostringstream stream;
    naming_archive out(stream, ar::omit_header);
    EXPECT_THROW(out << named("s", bad), dataflow_exception);
    // This holds for the long string too, so the whole text must have been converted before its
    // first character was written.
    EXPECT_EQ(stream.str(), L"<s>");
  }
}

TEST(XmlNarrowText, InsertionOperatorsDecodeInTheCurrentLocale) {
  tavro_test::c_locale unicode("C.UTF-8");
  if (!unicode.ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
  std::wostringstream stream;
  // The calls are qualified so that the library's operators are used; plain insertion could choose
  // the standard ones, which widen each byte by itself. The inner call returns the stream for the
  // outer one.
  ar::operator<<(ar::operator<<(stream, "gr\xc3\xbc\xc3\x9f "), 'x');
  EXPECT_EQ(stream.str(), L"gr\u00fc\u00df x");
  // The lead byte c3 needs a continuation byte, and a parenthesis is none. In the call after it,
  // the lone char cannot be a whole character either.
  EXPECT_THROW(ar::operator<<(stream, "\xc3("), dataflow_exception);
  EXPECT_THROW(ar::operator<<(stream, '\xc3'), dataflow_exception);
}

// A negative wchar_t is no character: it passes the escaping, which compares whole units, and
// the facet could only have written its low byte, turning text into markup.
TEST(XmlWideText, UnitsThatNoCharacterHasAreRefusedBeforeAnythingIsWritten) {
  const wchar_t negative = static_cast<wchar_t>(0x8000003c);  // its low byte is "<"
  const std::wstring unit(1, negative);
  // The unit comes first, in the middle, and behind a thousand plain characters and one that needs
  // escaping, so a check that stops early or runs piece by piece while writing would be found out.
  for (const std::wstring& text :
       {unit + L"ab", L"a" + unit + L"b", std::wstring(1000, L'a') + L"&" + unit}) {
    std::wostringstream stream;
    naming_archive out(stream, ar::omit_header);
    try {
      out << named("s", text);
      ADD_FAILURE() << "no exception";
    } catch (const dataflow_exception& e) {
      EXPECT_EQ(e.code, dataflow_exception::invalid_conversion);
    }
    EXPECT_EQ(stream.str(), L"<s>") << "nothing of the text";
  }

  // Markup forged from such units, followed by a value of its own, in a file.
  std::wstring forged;
  // Each unit keeps its ASCII code in the low byte and has the top bit set. Cut down to bytes, the
  // text would close a and add an element b with the value 99.
  for (const wchar_t c : std::wstring(L"x</a><b>99</b><a>"))
    forged.push_back(static_cast<wchar_t>(0x80000000u | static_cast<unsigned>(c)));
  const std::string path = scratch_path("forged.xml");
  {
    std::wofstream file(path, std::ios::binary);
    ar::xml_woarchive out(file);
    EXPECT_THROW(out << named("a", forged), dataflow_exception);
    // Both outcomes are allowed here: the archive may go on and write 1, or refuse. The checks
    // that follow depend on neither.
    try {
      out << named("b", 1);
    } catch (const archive_exception&) {  // an archive may refuse to go on after a failure
    }
  }
  EXPECT_EQ(file_contents(path).find("99"), std::string::npos);
  std::wifstream file(path, std::ios::binary);
  // Loading may fail or may give 1, so the test only rules out the forged 99. The initial 0 stands
  // for a load that never reached b.
  int b = 0;
  try {
    ar::xml_wiarchive in(file);
    std::wstring a;
    in >> make_nvp("a", a) >> make_nvp("b", b);
  } catch (const archive_exception&) {
  }
  EXPECT_NE(b, 99);
  std::remove(path.c_str());
}

// Every write reports its own failure: a stream that fails inside a string, a name, a number
// or a block throws from that very save, so that the last value of a document is not lost.
TEST(XmlFailingStream, EveryWriteReportsItsOwnFailure) {
  // One value of each kind, so that as the capacity grows the failure moves through names, narrow
  // and wide text, an encoded block and a number.
  const auto save = [](naming_archive& out) {
    out << named("name_of_a_value", std::string("a narrow string value"))
        << named("wide", std::wstring(L"a wide string value &"));
    const char block[40] = {};
    out << named("block", make_binary_object(block, sizeof block));
    out << named("number", 1234567);
  };
  // A run without a limit gives the reference text, whose length also sets how many capacities are
  // tried.
  const std::wstring complete = written(save);
  for (std::size_t capacity = 0; capacity < complete.size(); ++capacity) {
    tavro_test::limited_buffer buffer(capacity);
    std::wostream stream(&buffer);
    bool thrown = false;
    try {
      // Built inside the try block, so the archive is gone before the handler runs, and whatever
      // its destructor does falls under the final comparison too.
      naming_archive out(stream, ar::omit_header);
      save(out);
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::stream_error);
      thrown = true;
    }
    EXPECT_TRUE(thrown) << "capacity " << capacity << ": the loss went unreported";
    // What got through must be an exact prefix. Nothing may be left out, reordered or written
    // again around the point of failure.
    EXPECT_EQ(buffer.data(), complete.substr(0, capacity));
  }
}

TEST(XmlFailingStream, FailedStreamIsRefusedAtOnce) {
  std::wostringstream stream;
  naming_archive out(stream, ar::omit_header);
  // The stream fails after the archive was built without trouble, so the next save has to notice
  // it.
  stream.setstate(std::ios_base::failbit);
  try {
    out << named("n", 1);
    FAIL() << "no exception";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::stream_error);
  }
}

TEST(XmlStream, FacetWhileTheArchiveLivesAndStateRestoredAfter) {
  std::wostringstream stream;
  stream.precision(3);
  // The mask covers the whole base field, so decimal is cleared when hexadecimal is set. If these
  // settings reached the output, true would be a word and 255 would be ff.
  stream.setf(std::ios_base::boolalpha | std::ios_base::hex, std::ios_base::basefield | std::ios_base::boolalpha);
  // Locale and flags are recorded after the caller's changes, since those are what the archive
  // must put back.
  const std::locale before = stream.getloc();
  const auto flags = stream.flags();
  {
    ar::xml_woarchive out(stream, ar::omit_header);
    EXPECT_TRUE(std::has_facet<ar::detail::utf8_codecvt_facet>(stream.getloc()));
    out << named("d", 0.1) << named("b", true) << named("i", 255);
  }
  // The double takes 17 significant digits in spite of the caller's precision of 3, enough to read
  // back the same value.
  EXPECT_EQ(stream.str(), L"<d>0.10000000000000001</d>\n<b>1</b>\n<i>255</i>\n");
  EXPECT_TRUE(stream.getloc() == before);
  EXPECT_EQ(stream.flags(), flags);
  EXPECT_EQ(stream.precision(), 3);
  {
    // This archive writes a header, which still names UTF-8 as the encoding although no facet was
    // installed.
    ar::xml_woarchive out(stream, ar::omit_codecvt);
    EXPECT_TRUE(stream.getloc() == before);
  }
  EXPECT_NE(stream.str().find(L"encoding=\"UTF-8\""), std::wstring::npos);
}

TEST(XmlException, CodesAndTexts) {
  const std::pair<xml_archive_exception::exception_code, const char*> cases[] = {
      {xml_archive_exception::xml_archive_parsing_error, "unrecognized XML syntax"},
      {xml_archive_exception::xml_archive_tag_mismatch, "XML start/end tag mismatch"},
      {xml_archive_exception::xml_archive_tag_name_error, "Invalid XML tag name"}};
  for (const auto& [code, text] : cases) {
    // Both the copy and the view through std::exception must keep code and text, as happens when
    // an exception is caught by value or by a base class.
    const xml_archive_exception thrown(code);
    const xml_archive_exception copy(thrown);
    EXPECT_EQ(static_cast<int>(copy.code), static_cast<int>(code));
    EXPECT_STREQ(copy.what(), text);
    const std::exception& as_std = copy;
    EXPECT_STREQ(as_std.what(), text);
  }
  // Pins the number behind the mismatch code, which callers may have stored or compared as an int.
  EXPECT_EQ(static_cast<int>(xml_archive_exception(xml_archive_exception::xml_archive_tag_mismatch).code), 1);
  // A code beyond the XML ones reads as the archive_exception of that code.
  xml_archive_exception other(xml_archive_exception::xml_archive_parsing_error);
  // The code is changed after construction, so what() has to choose its text from the present code
  // and not from the one it was built with.
  other.code = archive_exception::stream_error;
  EXPECT_STREQ(other.what(), "stream error");
  try {
    throw xml_archive_exception(xml_archive_exception::xml_archive_tag_name_error);
  } catch (const archive_exception& e) {
    EXPECT_STREQ(e.what(), "Invalid XML tag name");
  }
}

TEST(XmlRegistry, SerializersOfTheXmlArchiveAreFoundThroughItsRegistryOnly) {
  struct registered {};
  struct saver : ar::detail::archive_pointer_oserializer<ar::xml_woarchive> {
    // The base constructor gets the type information under which the serializer is later looked
    // up. Building the object is what registers it: find gives null before and its address after.
    saver()
        : ar::detail::archive_pointer_oserializer<ar::xml_woarchive>(
              tavro::serialization::extended_type_info::get<registered>()) {}
    // Never called by this test; the overrides exist so that the class can be instantiated.
    void save_object_ptr(ar::detail::basic_oarchive&, const void*) const override {}
    const ar::detail::basic_serializer& get_basic_serializer() const override { return *this; }
  };
  const auto& type = tavro::serialization::extended_type_info::get<registered>();
  using xml = ar::detail::archive_pointer_oserializer<ar::xml_woarchive>;
  using text = ar::detail::archive_pointer_oserializer<ar::text_woarchive>;
  EXPECT_EQ(xml::find(type), nullptr);
  // Static, because the registry hands out the object's own address and so needs it to outlive
  // this test. The type is local to the test, so nothing else can have registered it before.
  static const saver registered_saver;
  EXPECT_EQ(xml::find(type), &registered_saver);
  EXPECT_EQ(text::find(type), nullptr);
}

namespace {

// Whether `tool` can be run; the interoperability test fails, naming the package, if not.
bool have_tool(const char* tool) {
  // The output is discarded and only the shell's exit status counts; command -v gives 0 when the
  // tool is found on the path.
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

std::string run(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    // A pipe that cannot be opened is reported as -1, so callers that compare the status with 0
    // treat it as a failed tool.
    status = -1;
    return output;
  }
  char chunk[4096];
  // Output is read to the end before the pipe is closed, so the tool can finish writing. The
  // status from pclose is 0 only for a normal exit with code 0.
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) != 0;) output.append(chunk, n);
  status = pclose(pipe);
  return output;
}

std::string utf8_hex(const std::wstring& text) {
  std::string bytes;
  // Encodes by hand, so the expected bytes do not depend on the library's own conversion. Each
  // wchar_t is taken as one whole code point: U+00E9 gives c3 a9, and U+1F600 gives f0 9f 98 80.
  for (const wchar_t wc : text) {
    const auto c = static_cast<unsigned long>(wc);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xc0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xe0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      bytes += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      bytes += static_cast<char>(0xf0 | (c >> 18));
      bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      bytes += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  // A dash keeps a second field on the output line for an element without text.
  if (bytes.empty()) return "-";
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char b : bytes) {
    // The casts matter where char is signed: a byte such as c3 would otherwise be negative and
    // index outside the digits.
    hex += digits[static_cast<unsigned char>(b) >> 4];
    hex += digits[static_cast<unsigned char>(b) & 0xf];
  }
  return hex;
}

struct interoperability_case {
  // Also used in the file name and placed between single quotes in a shell command, so it must
  // hold no quote or slash.
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*save)(ar::xml_woarchive&);
  // Tag and text of each element without child elements, in document order; empty when only
  // well-formedness is checked.
  std::vector<std::pair<std::string, std::wstring>> texts;
};

}  // namespace

// Real files, read by libxml2's checker and by Python's parser, which must see the texts that
// were saved.
TEST(XmlInteroperability, ToolsReadWhatWasWritten) {
  ASSERT_TRUE(have_tool("xmllint")) << "xmllint not found: install the Debian package libxml2-utils";
  ASSERT_TRUE(have_tool("python3")) << "python3 not found: install the Debian package python3";
  tavro_test::c_locale unicode("C.UTF-8");
  ASSERT_TRUE(unicode.ok()) << "the C.UTF-8 locale is needed for narrow UTF-8 text";
  const std::string script = std::string(TAVRO_TEST_DATA_DIR) + "/../tools/xml_element_texts.py";
  const interoperability_case cases[] = {
      {"special",
       [](ar::xml_woarchive& out) {
         out << named("all", std::wstring(L"<&>\"' a<b && c>d 'q' \"dq\""))
             << named("narrow", std::string("x&y <tag attr=\"v\"/> 'it'"))
             << named("lines", std::wstring(L"tab\there\nline ;&#38; ]]>"));
       },
       {{"all", L"<&>\"' a<b && c>d 'q' \"dq\""},
        {"narrow", L"x&y <tag attr=\"v\"/> 'it'"},
        {"lines", L"tab\there\nline ;&#38; ]]>"}}},
      {"unicode",
       [](ar::xml_woarchive& out) {
         out << named("latin", std::wstring(L"gr\u00fc\u00df \u00e9t\u00e9 \u00c5ngstr\u00f6m"))
             << named("cjk", std::wstring(L"\u4e16\u754c \u65e5\u672c\u8a9e"))
             << named("astral", std::wstring(L"\U0001F600\U00010348\U0010FFFD"))
             << named("utf8", std::string("caf\xc3\xa9 \xe4\xb8\x96 \xf0\x9f\x98\x80"))
             << named("caf\xc3\xa9", 1);
       },
       {{"latin", L"gr\u00fc\u00df \u00e9t\u00e9 \u00c5ngstr\u00f6m"},
        {"cjk", L"\u4e16\u754c \u65e5\u672c\u8a9e"},
        {"astral", L"\U0001F600\U00010348\U0010FFFD"},
        {"utf8", L"caf\u00e9 \u4e16 \U0001F600"},
        {"caf\xc3\xa9", L"1"}}},
      {"nested_empty_binary",
       [](ar::xml_woarchive& out) {
         // Elements with children, such as h and items, are not listed. A blob's text includes the
         // line feed and three tabs before its end tag, since a parser sees the indentation as
         // content; the top-level block has no tabs.
         const holder h;
         const unsigned char bytes[5] = {0, 0xff, 0x3c, 0x26, 0x0a};
         out << named("h", h) << named("empty_wide", std::wstring())
             << named("bytes", make_binary_object(bytes, sizeof bytes))
             << named("none", make_binary_object(bytes, 0));
       },
       {{"count", L"2"}, {"id", L"7"}, {"label", L"x&y"}, {"text", L"a<b \"c\""},
        {"blob", L"\nYWJj=\n\t\t\t"}, {"id", L"7"}, {"label", L"x&y"}, {"text", L"a<b \"c\""},
        {"blob", L"\nYWJj=\n\t\t\t"}, {"empty", L""}, {"empty_wide", L""},
        {"bytes", L"\nAP88Jgo\n"}, {"none", L"\n"}}},
      {"every_standard_type",
       [](ar::xml_woarchive& out) {
         // No texts are listed for this one, so it passes when both tools read the file without an
         // error.
         const fixtures::everything e = fixtures::make_everything();
         out << named("everything", e);
       },
       {}},
  };
  for (const interoperability_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch_path(c.name) + ".xml";
    {
      std::wofstream file(path, std::ios::binary);
      // The archive and then the file end with the block, so the tools find a closed root element
      // and flushed data.
      ar::xml_woarchive out(file);
      c.save(out);
    }
    int status = 0;
    // Error output is joined to the normal output, so the tool's complaint appears in the message
    // of a failed check.
    const std::string complaints = run("xmllint --noout '" + path + "' 2>&1", status);
    EXPECT_EQ(status, 0) << complaints;
    const std::string seen = run("python3 '" + script + "' '" + path + "' 2>&1", status);
    ASSERT_EQ(status, 0) << seen;
    if (!c.texts.empty()) {
      std::string expected;
      // One line for each element, its tag and then the text in hexadecimal. Line feeds and tabs
      // inside a text therefore cannot be confused with the line structure.
      for (const auto& [tag, text] : c.texts) expected += tag + " " + utf8_hex(text) + "\n";
      EXPECT_EQ(seen, expected);
    }
    std::remove(path.c_str());
  }
}

// Values with no content, which XML tools write as empty-element tags, rewritten by each of
// them and loaded back.
TEST(XmlInteroperability, EmptyValuesRewrittenByToolsLoadBack) {
  ASSERT_TRUE(have_tool("xmllint")) << "xmllint not found: install the Debian package libxml2-utils";
  ASSERT_TRUE(have_tool("python3")) << "python3 not found: install the Debian package python3";
  const std::string script = std::string(TAVRO_TEST_DATA_DIR) + "/../tools/rewrite_xml.py";
  const std::string path = scratch_path("empties.xml");
  // An array needs at least one element, so the empty block is made from the address of this one
  // with a length of 0.
  const unsigned char bytes[1] = {0};
  {
    std::wofstream file(path, std::ios::binary);
    ar::xml_woarchive out(file);
    // The values without content cover a narrow and a wide string, a block and an object whose tag
    // still carries class attributes. The last value has text, so a reader that takes too much or
    // too little at the others goes wrong there.
    out << named("s", std::string()) << named("w", std::wstring())
        << named("block", make_binary_object(bytes, 0)) << named("object", nothing_inside())
        << named("after", std::string("x"));
  }
  // Each name selects a way of rewriting in the script and becomes the ending of the file it
  // makes. All of them start from the same source file.
  for (const char* how : {"xmllint", "etree", "etree_ascii", "etree_bare", "minidom", "edited"}) {
    SCOPED_TRACE(how);
    const std::string rewritten = path + "." + how;
    int status = 0;
    const std::string complaints =
        run("python3 '" + script + "' " + how + " '" + path + "' '" + rewritten + "' 2>&1", status);
    ASSERT_EQ(status, 0) << complaints;
    for (const unsigned flags : {0u, static_cast<unsigned>(ar::check_tag_names)}) {
      // Opened again for each setting of the flags, because loading uses up the stream.
      std::wifstream file(rewritten, std::ios::binary);
      ar::xml_wiarchive in(file, flags);
      // The markers must be cleared by loading. An empty-element tag that was skipped without
      // setting the value would leave the question mark in place.
      std::string s = "?", after;
      std::wstring w = L"?";
      nothing_inside object;
      unsigned char none[1];
      in >> tavro::serialization::make_nvp("s", s) >> tavro::serialization::make_nvp("w", w) >>
          tavro::serialization::make_nvp("block", make_binary_object(none, 0)) >>
          tavro::serialization::make_nvp("object", object) >>
          tavro::serialization::make_nvp("after", after);
      EXPECT_EQ(s, "");
      EXPECT_EQ(w, L"");
      EXPECT_EQ(after, "x");
    }
    std::remove(rewritten.c_str());
  }
  // Removed only after the last round, as each rewriting reads it again.
  std::remove(path.c_str());
}
