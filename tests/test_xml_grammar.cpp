// The XML grammar: the header, start and end tags with their attributes, string values and
// their references, the character classes of names, and where each operation leaves the stream.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_xml_archive.hpp>
#include <tavro/archive/impl/basic_xml_grammar.hpp>

#include "archive_test_support.hpp"

#if TAVRO_TEST_HAVE_LIBXML2
#include <libxml/chvalid.h>  // the XML 1.0 character classes, an independent table
#endif

namespace ar = tavro::archive;
using ar::archive_exception;
using ar::xml_archive_exception;
using grammar = ar::basic_xml_grammar<wchar_t>;

namespace {

using tavro_test::rest_of;

// Copies char by char, each becoming one wchar_t with no decoding, so it is right for ASCII text
// only.
std::wstring widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Stops before the root tag, so that a test can append its own root, or none.
const std::wstring declaration =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    L"<!DOCTYPE tavro_serialization>\n";

// The version is taken as text so that a case can pass what is no valid number, such as "-1". The
// line feed after the ">" is not part of the tag: a test that looks at the rest of the stream
// finds it there.
std::wstring root(const std::string& signature, const std::string& version) {
  return L"<tavro_serialization signature=\"" + widened(signature) + L"\" version=\"" +
         widened(version) + L"\">\n";
}

// The code `init` raises on `text`, or -1 when it accepts it.
int init_code(const std::wstring& text) {
  // A new grammar and stream for each call, so no case sees what an earlier one left behind.
  grammar g;
  std::wistringstream is(text);
  try {
    g.init(is);
  } catch (const archive_exception& e) {
    // Catching the base class brings both kinds of failure here, the parsing error and the foreign
    // signature, and the tables tell them apart by this number. The result -1 for success relies
    // on no code having that value.
    return e.code;
  }
  return -1;
}

}  // namespace

TEST(XmlGrammarHeader, AcceptsWhatTheWriterWritesAndLeavesTheVersion) {
  grammar g;
  std::wistringstream is(declaration + root(ar::ARCHIVE_SIGNATURE(), "7") + L"<count>");
  // Reads through the ">" of the root tag and no further, which is why the line feed from root()
  // is still in front of "<count>" below.
  g.init(is);
  EXPECT_EQ(g.rv.version, 7u);
  EXPECT_EQ(rest_of(is), L"\n<count>");
}

TEST(XmlGrammarHeader, RefusesOtherHeaders) {
  const std::string signature = ar::ARCHIVE_SIGNATURE();
  // Two outcomes are kept apart: a header that does not match the grammar is a parsing error, and
  // a complete header with another signature is invalid_signature. A missing signature attribute
  // therefore counts as parsing. The signature cut by one character and the one with an added "x"
  // show that the whole text is compared, not a common prefix.
  const int parsing = xml_archive_exception::xml_archive_parsing_error;
  const int foreign = archive_exception::invalid_signature;
  struct {
    std::wstring text;
    int code;
  } cases[] = {
      {declaration + root(signature, "1"), -1},
      {L"<?xml version=\"1.0\"?><!DOCTYPE anything at all>" + root(signature, "1"), -1},
      {L"<?xml version=\"1.1\"?><!DOCTYPE x>" + root(signature, "1"), parsing},
      {declaration + root(signature, "-1"), parsing},
      {declaration + L"<tavro_serialization version=\"1\">", parsing},
      {declaration + L"<tavro_serialization signature=\"" + widened(signature) + L"\">", parsing},
      {declaration + L"<tavro_serialization signature=\"" + widened(signature) +
           L"\" version=\"1\" version=\"1\">", parsing},
      {declaration + root(signature.substr(0, signature.size() - 1), "1"), foreign},
      {declaration + root(signature + "x", "1"), foreign},
      {declaration + root("other", "1"), foreign},
      {L"", parsing},
      {declaration, parsing},
      {declaration + L"<tavro_serialization signature=\"" + widened(signature), parsing},
  };
  for (const auto& c : cases) EXPECT_EQ(init_code(c.text), c.code) << std::string(c.text.begin(), c.text.end());
}

// The renderings of the header that XML tools write, and what no tool may.
TEST(XmlGrammarHeader, WellFormedVariants) {
  const std::wstring signature = widened(ar::ARCHIVE_SIGNATURE());
  // Unlike root(), this ends at the ">", so after a successful init exactly the appended "<next>"
  // must remain. The accepted cases all carry version 4, in whichever order and quotes the
  // attributes come, and the loop checks that number.
  const std::wstring root_tag =
      L"<tavro_serialization signature=\"" + signature + L"\" version=\"4\">";
  const int parsing = xml_archive_exception::xml_archive_parsing_error;
  struct {
    std::wstring text;
    int code;
  } cases[] = {
      {L"\xFEFF" + declaration + root_tag, -1},
      {L"\xFEFF" + root_tag, -1},
      {root_tag, -1},
      {L"<?xml version='1.0' encoding='us-ascii'?>\n" + root_tag, -1},
      {L"<?xml version = \"1.0\" encoding = 'utf-8' standalone = 'no' ?>" + root_tag, -1},
      {L"<?xml version=\"1.0\" standalone=\"yes\"?>" + root_tag, -1},
      {L"<?xml version=\"1.0\" encoding=\"Utf-8\"?>\n<!-- a > b -->\n<?pi x > y?>\n"
       L"<!DOCTYPE tavro_serialization SYSTEM \"a>b\">\n<!---->" + root_tag, -1},
      {L"<tavro_serialization extra='>' version = '4'\n\tsignature='" + signature + L"' >", -1},
      {L"<tavro_serialization signature=\"" + signature + L"\" version=\"4\"/>", -1},
      // Another encoding is refused, never misread.
      {L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + root_tag, parsing},
      {L"<?xml version='1.0' encoding='UTF-16'?>" + root_tag, parsing},
      {L"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?>" + root_tag, parsing},
      {L"<?xml version=\"1.0\" encoding=\"UTF-8'?>" + root_tag, parsing},
      {L"<!DOCTYPE tavro_serialization [<!ENTITY e \"x\">]>" + root_tag, parsing},
      {L"<!DOCTYPE a><!DOCTYPE b>" + root_tag, parsing},
      {L"<!-- a -- b -->" + root_tag, parsing},
      {L"<!-- a --->" + root_tag, parsing},
      {L"<!-- a --><?xml version='1.0' encoding='ISO-8859-1'?>" + root_tag, parsing},
      {L"text" + root_tag, parsing},
  };
  for (const auto& c : cases) {
    grammar g;
    std::wistringstream is(c.text + L"<next>");
    // Stays -1 when init does not throw, the same convention as init_code; the grammar and the
    // stream are needed afterwards, so that helper cannot be used here.
    int code = -1;
    try {
      g.init(is);
    } catch (const archive_exception& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.code) << std::string(c.text.begin(), c.text.end());
    // Version and stream position are checked for accepted headers only; after a refusal this test
    // expects nothing of either.
    if (code == -1) {
      EXPECT_EQ(g.rv.version, 4u);
      EXPECT_EQ(rest_of(is), L"<next>") << "the stream stops after the root tag";
    }
  }
  // Under omit_codecvt the stream's facet decides, whatever the declaration names.
  grammar g;
  // The same declaration is refused with a parsing error in the table above, where init gets the
  // stream alone. Only the false passed as second argument makes it acceptable.
  std::wistringstream latin(L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + root_tag);
  EXPECT_NO_THROW(g.init(latin, false));
}

TEST(XmlGrammarTags, StartTagAttributes) {
  grammar g;
  // Four tags in one stream, read in order by one grammar, so the checks below also see which
  // results are reset between tags and which carry over.
  std::wistringstream is(
      L"\n\t<item class_id=\"3\" tracking_level=\"1\" version=\"0\">rest"
      L"<ptr class_id_reference=\"-2\" object_reference=\"_12\" class_name=\"a&amp;b&quot;\">"
      L"<plain>"
      L"<spaced  class_id = \"+4\"\tobject_id=\"_5\" >");
  ASSERT_TRUE(g.parse_start_tag(is));
  EXPECT_EQ(g.rv.object_name, L"item");
  EXPECT_EQ(g.rv.class_id, 3);
  EXPECT_TRUE(g.rv.tracking_level);
  EXPECT_EQ(g.rv.version, 0u);
  EXPECT_TRUE(g.rv.class_name.empty());
  EXPECT_TRUE(g.rv.has_class_id && g.rv.has_tracking_level && g.rv.has_version);
  EXPECT_FALSE(g.rv.has_object_id);
  EXPECT_EQ(is.get(), L'r') << "the stream stops right after the tag";
  // get() took the "r", so three more characters remove the rest of "rest" and the next tag starts
  // at its "<".
  is.ignore(3);

  ASSERT_TRUE(g.parse_start_tag(is));
  EXPECT_EQ(g.rv.class_id, -2) << "a class id reference reads as a class id";
  // The "_" in front of an object id is syntax and not part of the number: "_12" gives 12.
  EXPECT_EQ(g.rv.object_id, 12u);
  EXPECT_EQ(g.rv.class_name, L"a&b\"") << "references are decoded in a class name";
  EXPECT_FALSE(g.rv.has_version);

  ASSERT_TRUE(g.parse_start_tag(is));
  // The has_ flags are cleared for each tag while the numbers are not, so class_id still holds the
  // -2 of the tag before. A number means something only when its flag is set. The class name has
  // no flag checked here and is emptied instead.
  EXPECT_FALSE(g.rv.has_class_id || g.rv.has_object_id || g.rv.has_version ||
               g.rv.has_tracking_level)
      << "a tag without attributes answers for none";
  EXPECT_EQ(g.rv.class_id, -2) << "the numbers themselves stay";
  EXPECT_TRUE(g.rv.class_name.empty());

  ASSERT_TRUE(g.parse_start_tag(is));
  EXPECT_EQ(g.rv.object_name, L"spaced");
  // White space around the "=" and a leading "+" are both accepted.
  EXPECT_EQ(g.rv.class_id, 4);
  EXPECT_EQ(g.rv.object_id, 5u);
}

TEST(XmlGrammarTags, WhichStartTagsMatch) {
  // A tag that does not match makes parse_start_tag return false; it does not throw. The numeric
  // limits are tested one past the end: 4294967296 is 2^32, too large for an unsigned 32-bit
  // version, and 2147483648 is 2^31, too large for a signed 32-bit class id. A bad value in a
  // bookkeeping attribute fails the whole tag, whereas an unknown attribute needs only proper
  // quoting.
  struct {
    const wchar_t* text;
    bool hit;
  } cases[] = {
      {L"<a>", true},
      {L"<_a.b-c:d>", true},
      {L":x>", false},
      {L"<:x>", true},
      {L"<9a>", false},
      {L"<-a>", false},
      {L"<.a>", false},
      {L"<>", false},
      {L"<a/>", true},
      {L"<a b='1' />", true},
      {L"<!-- note -->", false},
      {L"<![CDATA[x]]>", false},
      {L"text>", false},
      {L"</a>", false},
      {L"<a class_id='1'>", true},
      {L"<a class_id='1\">", false},
      {L"<a colour='>' shade=\"'>'\">", true},
      {L"<a object_id=\"1\">", false},  // an object id carries its "_"
      {L"<a tracking_level=\"-1\">", false},
      {L"<a version=\"4294967296\">", false},
      {L"<a class_id=\"2147483648\">", false},
      {L"<a class_id=\"5x\">", false},  // ours, but not a value it takes
      {L"<a class_name=\"unclosed>", false},
      {L"<a colour=\"red & &#1; blue\">", true},  // unknown: skipped
      {L"<a colour=\"\" class_id=\"1\">", true},
      {L"<a colour=red>", false},
      // Bookkeeping attributes by their whole names: the others are skipped.
      {L"<a class_idx=\"?\" object_id_=\"\" versions=\"\" tracking_levels=\"\">", true},
      {L"<a class_id_reference=\"x\">", false},
      {L"<a", false},  // the input ends inside the tag
  };
  for (const auto& c : cases) {
    grammar g;
    std::wistringstream is(c.text);
    EXPECT_EQ(g.parse_start_tag(is), c.hit) << std::wstring(c.text).size() << " "
                                            << std::string(c.text, c.text + std::wcslen(c.text));
  }
}

TEST(XmlGrammarTags, AttributesThatBeginWithOurNamesAreNotOurs) {
  grammar g;
  // The longer names come with values that would show if a prefix were enough:
  // object_reference_was would replace object id 0 with 2, and class_id_x and versionx would set
  // their flags. It stands after object_reference so that a wrong match would overwrite the right
  // value.
  std::wistringstream is(
      L"<p object_reference=\"_0\" object_reference_was=\"_2\" class_id_x=\"5\" "
      L"versionx=\"9\" class_name_old=\"b\">");
  ASSERT_TRUE(g.parse_start_tag(is));
  EXPECT_EQ(g.rv.object_id, 0u);
  EXPECT_FALSE(g.rv.has_class_id || g.rv.has_version);
  EXPECT_TRUE(g.rv.class_name.empty());
}

TEST(XmlGrammarTags, RepeatedAttributeIsAParsingError) {
  // Holds the names n0 to n39 and no closing ">", so a case can add a repeated name and the last
  // check can close it as it is.
  std::wstring many_distinct = L"<a";
  for (int i = 0; i < 40; ++i) many_distinct += L" n" + std::to_wstring(i) + L"=\"\"";
  // A repeat is an error whether the values differ, as for x, or agree, as for class_id, and
  // whether the name is a bookkeeping one or unknown. Repeating n3 and n39 covers a name from
  // early in the long list and the one directly before.
  const std::wstring cases[] = {
      L"<a x=\"1\" x=\"2\">",
      L"<a class_id=\"1\" tracking_level=\"0\" class_id=\"1\">",
      L"<a version=\"1\" version = \"1\">",
      L"<a object_reference=\"_0\"\tobject_reference=\"_2\">",
      many_distinct + L" n3=\"\">",  // beyond the names compared one by one
      many_distinct + L" n39=\"\">",
  };
  for (const auto& text : cases) {
    grammar g;
    std::wistringstream is(text);
    try {
      g.parse_start_tag(is);
      // Reached only when nothing was thrown; the return value does not matter, since a repeat
      // must raise and not merely fail to match.
      ADD_FAILURE() << std::string(text.begin(), text.end());
    } catch (const xml_archive_exception& e) {
      EXPECT_EQ(e.code, xml_archive_exception::xml_archive_parsing_error);
    }
  }
  grammar g;
  // Both tags carry the same forty names and go through the same grammar, so names kept from the
  // first tag would make the second one throw.
  std::wistringstream distinct(many_distinct + L">" + many_distinct + L">");
  EXPECT_TRUE(g.parse_start_tag(distinct));
  EXPECT_TRUE(g.parse_start_tag(distinct)) << "the names of the tag before are not this tag's";
}

TEST(XmlGrammarTags, EndTags) {
  grammar g;
  // White space is accepted before the "</" and before the ">". After get() takes the "x", the
  // next end tag is "</x</y>", which fails because a "<" comes where the ">" should be.
  std::wistringstream is(L"\n\t\t</a.b >x</x</y>");
  ASSERT_TRUE(g.parse_end_tag(is));
  EXPECT_EQ(g.rv.object_name, L"a.b");
  EXPECT_EQ(is.get(), L'x');
  EXPECT_FALSE(g.parse_end_tag(is));
  std::wistringstream cut(L"</a");
  // The order of these checks matters: this call meets the end of input inside the tag, returns
  // false and leaves the stream failed, and the two calls after it depend on that state.
  EXPECT_FALSE(g.parse_end_tag(cut));
  EXPECT_TRUE(cut.fail());
  EXPECT_THROW(g.parse_end_tag(cut), archive_exception) << "a failed stream is a stream error";
  EXPECT_NO_THROW(g.windup(cut)) << "windup on a failed stream reads and reports nothing";
}

TEST(XmlGrammarStrings, ReferencesAndWhereTheStreamStops) {
  // The line end case, traced from "d": a lone CR gives one line feed and the CR LF pair after it
  // gives one more. Then &#13;&#10; stays CR LF, because only literal characters are normalised.
  // In the final CR followed by &#10; the two do not form a pair, so they give two line feeds.
  // Among the refused numbers, 4294967296 would wrap to 0 in 32 bits, and the low bits of
  // 0x8000003C are those of "<".
  struct {
    const wchar_t* text;
    bool hit;
    std::wstring value;
  } cases[] = {
      {L"a&lt;b&#65;&#x42;</s>", true, L"a<bAB"},
      {L"</s>", true, L""},
      {L" two  words\t\n</s>", true, L" two  words\t\n"},
      {L"&amp;&lt;&gt;&apos;&quot;</s>", true, L"&<>'\""},
      {L"&#xfF;</s>", true, L"\xff"},
      // References name characters of XML 1.0, and no other number.
      {L"&#9;&#xA;&#xD;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#1114111;</s>", true,
       L"\t\n\r \xD7FF\xE000\xFFFD\U00010000\U0010FFFF"},
      {L"&#0;</s>", false, L""},
      {L"&#x1F;</s>", false, L""},
      {L"&#xD800;</s>", false, L""},
      {L"&#xDFFF;</s>", false, L""},
      {L"&#xFFFE;</s>", false, L""},
      {L"&#65535;</s>", false, L""},
      {L"&#x110000;</s>", false, L""},
      {L"&#xFFFFFFFF;</s>", false, L""},
      {L"&#x8000003C;</s>", false, L""},
      // Line ends read as line feeds; a reference to CR stays a CR.
      {L"a\r\nb\rc\n\rd\r\r\ne&#13;&#10;\r&#10;</s>", true, L"a\nb\nc\n\nd\n\ne\r\n\n\n"},
      {L"\r</s>", true, L"\n"},
      {L"&nbsp;</s>", false, L""},
      {L"a & b</s>", false, L""},
      {L"&#4294967296;</s>", false, L""},
      {L"&#12</s>", false, L""},
      {L"no end", false, L""},
  };
  for (const auto& c : cases) {
    grammar g;
    std::wistringstream is(c.text);
    // Serves both outcomes: a failed parse must leave the caller's string alone, and a successful
    // one must replace it, even by the empty value of "</s>".
    std::wstring value = L"unchanged";
    EXPECT_EQ(g.parse_string(is, value), c.hit) << std::string(c.text, c.text + std::wcslen(c.text));
    if (c.hit) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(rest_of(is), L"</s>") << "the \"<\" stays in the stream";
    } else {
      EXPECT_EQ(value, L"unchanged");
    }
  }
}

TEST(XmlGrammarStrings, ManyReferencesNeedNoStack) {
  std::wstring text;
  // A matcher that recursed once per reference would go 100000 levels deep here.
  for (int i = 0; i < 100000; ++i) text += L"&amp;";
  text += L"</s>";
  grammar g;
  std::wistringstream is(text);
  std::wstring value;
  ASSERT_TRUE(g.parse_string(is, value));
  EXPECT_EQ(value, std::wstring(100000, L'&'));
}

TEST(XmlGrammarStrings, LongValuesWithReferencesEverywhere) {
  // Long enough to be matched in several pieces, with references that straddle any cut.
  std::wstring text, expected;
  for (int i = 0; i < 60000; ++i) {
    // Adds "ab<Ac" to the value: &lt; gives "<", and 0x41 is "A" however many zeros precede it.
    // The piece repeats, so wherever the text is cut, a reference is close by.
    text += L"ab&lt;&#x0000000041;c";
    expected += L"ab<Ac";
  }
  const std::wstring tail(300000, L'z');  // a reference long before the end, then plain text
  grammar g;
  // Three strings in one stream: many references, one reference followed by a long plain run, and
  // many good references before a bad one.
  std::wistringstream is(text + L"</s>&amp;" + tail + L"</t>" + text + L"&bad;" + tail + L"</u>x");
  std::wstring value;
  ASSERT_TRUE(g.parse_string(is, value));
  // Compared inside EXPECT_TRUE, so a mismatch does not print strings of 300000 characters.
  EXPECT_TRUE(value == expected);
  // Steps over "</s>", which parse_string leaves in the stream; the next string would otherwise
  // start at its "<". The same holds for "</t>" below.
  is.ignore(4);
  ASSERT_TRUE(g.parse_string(is, value));
  EXPECT_TRUE(value == L"&" + tail);
  is.ignore(4);
  EXPECT_FALSE(g.parse_string(is, value)) << "an unknown reference after many pieces";
  // Even when the value is refused, the stream stands at the end of the string and not at the bad
  // reference, 300000 characters earlier.
  EXPECT_EQ(rest_of(is), L"</u>x") << "the stream still stops at the \"<\"";
}

TEST(XmlGrammarNames, EveryCodePointClassifiedAsXml10SecondEditionSays) {
#if TAVRO_TEST_HAVE_LIBXML2
  // A name is a Letter, "_" or ":", then NameChars; a tag "<c>" tests Letter and "<ac>"
  // NameChar (or white space before the ">"). All tags go through one stream.
  auto letter = [](unsigned c) { return xmlIsBaseChar(c) || xmlIsIdeographic(c); };
  auto name_char = [&](unsigned c) {
    return letter(c) || xmlIsDigit(c) || xmlIsCombining(c) || xmlIsExtender(c) || c == '.' ||
           c == '-' || c == '_' || c == ':';
  };
  std::wstring heads, tails;
  // Characters that open markup or a quoted value would swallow the tags after them.
  auto skipped = [](unsigned c) { return c == '>' || c == '"' || c == '\'' || c == '!' || c == '?'; };
  // Surrogate values and 0 are included as plain wchar_t values; appending them one at a time
  // keeps the 0 inside the string.
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    if (skipped(c)) continue;
    heads += L'<';
    heads += static_cast<wchar_t>(c);
    heads += L'>';
    tails += L"<a";
    tails += static_cast<wchar_t>(c);
    tails += L'>';
  }
  grammar g;
  std::wistringstream head_stream(heads), tail_stream(tails);
  int wrong = 0;
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    // Must skip exactly the characters left out when the streams were built, or the expected
    // answers would no longer belong to the tags being read.
    if (skipped(c)) continue;
    const bool head = c == '_' || c == ':' || letter(c);
    // "<a/>" is an empty-element tag.
    const bool tail = name_char(c) || c == 0x20 || c == 0x09 || c == 0x0D || c == 0x0A || c == '/';
    // The two streams stay in step only if a refused tag is consumed through its ">" as well, so
    // that the next call starts at the next tag.
    if (g.parse_start_tag(head_stream) != head) ++wrong, ADD_FAILURE() << "first character " << c;
    if (g.parse_start_tag(tail_stream) != tail) ++wrong, ADD_FAILURE() << "later character " << c;
    // Once a stream is out of step nearly any later character could fail, so the loop ends after a
    // few reports and does not go on through 65536 values.
    if (wrong > 10) break;
  }
#else
  // Without the library the test is reported as skipped, so a run does not show it as passed when
  // nothing was compared.
  GTEST_SKIP() << "no independent table of the XML character classes (libxml2) was found";
#endif
}
