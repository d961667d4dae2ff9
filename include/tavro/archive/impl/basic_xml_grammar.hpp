// The grammar that reads XML archives back: the header, start tags with their bookkeeping
// attributes, end tags and string values, read piece by piece from a wide stream.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <tavro/archive/basic_archive.hpp>
#include <tavro/grammar_engine/char_set.hpp>
#include <tavro/grammar_engine/rule.hpp>

namespace tavro {
namespace archive {

/// Reads what the XML output archive writes, and the other well-formed renderings of it that
/// XML tools make: a byte order mark, any XML declaration of version 1.0 or none, a document
/// type declaration without internal subset or none, comments and processing instructions
/// between markup and inside string values, attributes in any order and either quotes,
/// empty-element tags, CDATA sections in string values, the five predefined entities and
/// character references. Each operation reads the stream up to the end of what it matches:
/// the ">" that closes a tag, or the "<" after a string value, which stays in the stream (or,
/// when the stream buffer could not show what follows it, in the grammar for the next
/// operation). The values found are left in `rv`. An operation on a stream that has failed
/// throws `archive_exception` with `stream_error`.
///
/// Attributes are told apart by their whole names. One with a name the grammar does not know
/// is skipped, its value being anything up to the closing quote, so that a file with an
/// extra attribute still loads; one of ours with a value it cannot read makes the tag fail, and
/// a name that stands twice in one tag is a parsing error.
///
/// A character reference must name a character of XML 1.0. In files of version 3 and later
/// (and under `omit_header`), a line end in a string value, CR LF or a lone CR, reads as a line
/// feed, as XML requires; older files keep their raw carriage returns.
template <class CharType>
class basic_xml_grammar {
public:
  using string_type = std::basic_string<CharType>;
  using stream_type = std::basic_istream<CharType>;

  /// The results of the parses.
  struct return_values {
    // The name of the last start or end tag, valid until the next operation (it lies in the
    // stream buffer or in the grammar); after an operation that failed, unspecified.
    std::basic_string_view<CharType> object_name;
    class_id_type class_id{0};
    object_id_type object_id{0};
    version_type version{0};
    tracking_type tracking_level{false};
    string_type class_name;  // of the last start tag; the signature after `init`
    // Which bookkeeping attributes the last start tag carried: the numbers above keep their
    // values from tag to tag, and only these tell whether the last one set them.
    bool has_class_id = false;
    bool has_object_id = false;
    bool has_version = false;
    bool has_tracking_level = false;
    // Set when an attribute with one of our names has a value that cannot be read.
    bool malformed_attribute = false;
    // Set when the last start tag holds an attribute name twice.
    bool repeated_attribute = false;
    // Set when the last start tag is an empty-element tag ("<name/>"): no content, no end tag.
    bool empty_element = false;
    string_type encoding;  // the encoding that the XML declaration names, or empty
  };

  basic_xml_grammar();
  basic_xml_grammar(const basic_xml_grammar&) = delete;
  basic_xml_grammar& operator=(const basic_xml_grammar&) = delete;

  /// Reads the XML declaration, the DOCTYPE and the root start tag. Throws
  /// `xml_archive_exception` with `xml_archive_parsing_error` when one of them does not
  /// match, or when `utf8_stream` is set and the declaration names an encoding other than
  /// UTF-8 and US-ASCII, and `archive_exception` with `invalid_signature` for a foreign
  /// signature. The root's version is left in `rv.version`.
  void init(stream_type& is, bool utf8_stream = true);
  /// Reads one start tag into `rv`; false when the input is not one. A tag that holds an
  /// attribute name twice throws `xml_archive_exception` with `xml_archive_parsing_error`.
  bool parse_start_tag(stream_type& is);
  /// Reads one end tag; false when the input is not one.
  bool parse_end_tag(stream_type& is);
  /// Reads a start or end tag named `name`, an ASCII name, where it stands whole in the stream
  /// buffer as the writer writes it, as the operations above would read it; false, having
  /// read nothing, for any other tag or name, or another stream, which the operations above
  /// then read. These spare the caller comparing the name the tag holds.
  bool parse_start_tag(stream_type& is, const char* name);
  bool parse_end_tag(stream_type& is, const char* name);
  /// Reads the text of a string value up to the tag after it, passing over comments and
  /// processing instructions and taking CDATA sections as they are, and stores it in `s`;
  /// false for an unknown reference, a malformed construct or an input that ends first.
  bool parse_string(stream_type& is, string_type& s);
  /// Reads a string value of ASCII characters only, as the writer writes it, into `s`; false,
  /// having read nothing (though `s` may have changed), for any other value, which
  /// `parse_string` then reads.
  bool parse_ascii_string(stream_type& is, std::string& s);
  /// Reads the root end tag; a failed stream or another input is ignored.
  void windup(stream_type& is);

  /// Whether the operations take their shortcuts for the tags and values the writer writes,
  /// which match exactly what the rules match (on by default). Off, every tag and value is
  /// copied out of the stream and matched by the rules alone: the tests compare the two.
  void use_fast_paths(bool on) { fast_paths_ = on; }

  /// Whether `c` may begin, or continue, an element name (XML 1.0 Second Edition, Appendix B):
  /// the tables the grammar reads names with.
  static bool is_name_start(wchar_t c);
  static bool is_name_character(wchar_t c);

  /// The last tag or declaration that did not match: its first characters, for a message,
  /// whether it is longer, and how far before the stream's position it begins (negative past
  /// white space that was not consumed).
  const string_type& refused() const { return refused_; }
  bool refused_cut() const { return refused_cut_; }
  std::streamoff refused_back() const { return refused_back_; }

  return_values rv;

private:
  using rule = grammar_engine::rule;
  using char_set = grammar_engine::char_set;

  struct name_tables;
  static const name_tables& tables();

  void init_rules();
  bool parse_markup(stream_type& is, const rule& rule_, bool prolog);
  bool parse_scanned_markup(stream_type& is, const rule& rule_, bool prolog);
  [[gnu::always_inline]] inline void forget_start_tag();
  std::basic_streambuf<CharType>* may_take_shortcut(const stream_type& is) const;
  [[gnu::always_inline]] inline std::basic_streambuf<CharType>* plain_get_area(
      const stream_type& is, const CharType*& first, const CharType*& last) const;
  // Inline in each caller, so that reading any name (a null `name`) pays nothing for the
  // comparison with an expected one.
  [[gnu::always_inline]] inline bool take_plain_start_tag(stream_type& is, const char* name);
  [[gnu::always_inline]] inline bool take_plain_end_tag(stream_type& is, const char* name);
  bool find_text(stream_type& is, const CharType*& first, const CharType*& last) const;
  bool take_plain_text(stream_type& is, string_type& s);
  bool read_text(stream_type& is);
  bool read_markup_in_text(stream_type& is);
  void release_large_buffer();
  bool deliver(string_type& s);

  // The characters of a string value matched at a time.
  static constexpr std::size_t piece_length = 1u << 16;

  rule S, NameHead, NameTail, Name, Eq, AttributeList, STag, ETag, CharDataChars, CharData,
      CharRef1, CharRef2, CharRef, AmpRef, LTRef, GTRef, AposRef, QuoteRef, Reference, content,
      ClassIDAttribute, ObjectIDAttribute, AmpName, LTName, GTName, ClassNameChar, ClassName,
      ClassNameAttribute, TrackingAttribute, VersionAttribute, UnusedAttribute, Attribute,
      XMLDecl, SignatureAttribute, RootAttribute, SerializationWrapper;

  char_set Letter, Sch, NameChar;

  // The text of the string value being read, references resolved; moved out into the caller's
  // string when it is long.
  string_type contents_;
  string_type name_;  // the name the rules matched last
  string_type collected_;  // what the current operation read; kept to spare allocations
  // Characters after a string value that the stream buffer could not show without handing
  // them out: the beginning of the next tag, which the next operation reads first.
  string_type pending_;
  bool root_is_empty_ = false;
  bool fast_paths_ = true;

  // The attribute names of the current start tag, pointing into the text being matched; a
  // tag with many of them is checked through the set (filled anew when a tag reaches that
  // many), so that no tag takes quadratic time.
  std::vector<std::basic_string_view<CharType>> attribute_names_;
  std::unordered_set<std::basic_string_view<CharType>> many_attribute_names_;

  // Line ends in string values: whether CR LF and CR read as LF, and the length of the value
  // read so far when its last raw character was a CR (the LF that may follow is dropped).
  bool normalize_line_ends_ = true;
  std::size_t after_carriage_return_ = string_type::npos;

  // Kept only when a parse fails, so that matching pays nothing for it.
  void keep_refused(const CharType* begin, const CharType* end, bool consumed);
  static constexpr std::size_t refused_shown = 40;
  string_type refused_;
  bool refused_cut_ = false;
  std::streamoff refused_back_ = 0;
};

extern template class basic_xml_grammar<wchar_t>;

}  // namespace archive
}  // namespace tavro
