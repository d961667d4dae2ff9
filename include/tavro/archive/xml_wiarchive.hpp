// `xml_wiarchive`: loads what an `xml_woarchive` saved: a UTF-8 XML document with one element
// per named value.
#pragma once

#include <cstddef>
#include <exception>
#include <istream>
#include <memory>
#include <string>

#include <tavro/archive/basic_text_iprimitive.hpp>
#include <tavro/archive/basic_xml_archive.hpp>
#include <tavro/archive/basic_xml_iarchive.hpp>
#include <tavro/archive/detail/archive_pointer_iserializer.hpp>
#include <tavro/archive/impl/basic_xml_grammar.hpp>

namespace tavro {
namespace archive {

/// Joins the text primitive layer (numbers, base64 blocks) to the XML archive layer, owns the
/// grammar, installs the UTF-8 facet, reads the header, string values and the root end tag.
template <class Archive>
class xml_wiarchive_impl : public basic_text_iprimitive<std::basic_istream<wchar_t>>,
                           public basic_xml_iarchive<Archive> {
public:
  ~xml_wiarchive_impl() override;

  /// The stream the archive reads.
  std::basic_istream<wchar_t>& get_is() { return this->is; }

  /// Reads the root end tag, as the destructor would, and throws `archive_exception`
  /// `stream_error` when it is missing (a file cut before it) or another tag, or when
  /// elements are still open. The archive then takes no more values (`stream_error`) and its
  /// destructor reads nothing; a second `close` does nothing.
  void close();

  /// Reads `count` bytes of base64 text; an empty element (`<b/>`) holds no bytes, and a count
  /// other than 0 there throws `archive_exception` with `stream_error`.
  void load_binary(void* address, std::size_t count);

  /// Reads a string value into a buffer of `capacity` characters, converted to the C
  /// library's multi-byte encoding; throws `array_size_too_short`, having written nothing,
  /// when it and its terminator do not fit.
  void load(char* s, std::size_t capacity);
  /// As above, for a wide string in a buffer of `capacity` wide characters.
  void load(wchar_t* ws, std::size_t capacity);

protected:
  friend class detail::interface_iarchive<Archive>;
  friend class basic_xml_iarchive<Archive>;
  friend class load_access;

  using primitive = basic_text_iprimitive<std::basic_istream<wchar_t>>;

  // The header comes through the concrete archive, which must exist by then: its constructor
  // calls `init` unless `omit_header` is set.
  xml_wiarchive_impl(std::basic_istream<wchar_t>& stream, unsigned int flags);

  template <class T>
  void load(T& t) {
    check_content();
    primitive::load(t);
  }
  // A string value is its text up to the next tag, with its references resolved. Text that
  // holds an unknown reference or ends first throws `xml_archive_exception` with
  // `xml_archive_parsing_error`. A narrow string gets the C library's multi-byte form.
  void load(std::string& s);
  void load(std::wstring& ws);
  // These cannot tell the buffer's size: prefer the forms that take its capacity.
  void load(char* s);
  void load(wchar_t* ws);

  template <class T>
  void load_override(T& t, int) {
    basic_xml_iarchive<Archive>::load_override(t, 0);
  }

  /// "line L, column C in <a>/<b>": the line and column `back` characters before where the
  /// stream is, and the open elements.
  std::string position(std::streamoff back) const override;
  std::string read_position() const override { return position(0); }

  /// Reads the header; a version newer than this library's is `unsupported_version`.
  void init();

  /// Converts `ws` to multi-byte text at `s` with a terminating NUL when that fits in
  /// `capacity` bytes; otherwise writes nothing and returns false.
  static bool copy_to_ptr(char* s, std::size_t capacity, const std::wstring& ws);

  std::unique_ptr<basic_xml_grammar<wchar_t>> gimpl;

private:
  // An empty element holds no number or block: loading one there is `stream_error`.
  void check_content() const;
  void load_text(std::wstring& ws);
  void release_long_text();
  [[noreturn]] void text_refused() const;
  [[noreturn]] void conversion_refused() const;
  [[noreturn]] void too_short(std::size_t capacity) const;

  std::wstring text;  // a value for a narrow or fixed-size target, kept to spare allocations

  bool header_read = false;
  int exceptions_at_construction = std::uncaught_exceptions();
};

/// XML input archive on a wide stream. Construct it on the stream an `xml_woarchive` wrote,
/// with the same flags, or on what an XML tool made of it (a byte order mark, another or no
/// declaration, comments, attributes in another order, empty-element tags, CDATA sections:
/// see the README); load named values with `>> make_nvp(name, value)` (or `&`), in the order
/// they were saved. Destroying it reads the root end tag, and gives the stream back its
/// locale, precision and format flags. Errors are `archive_exception`s (`stream_error` for a
/// tag that is missing or not ours), `xml_archive_exception` for a header or string value it
/// cannot parse, and `iterators::dataflow_exception` for a damaged base64 block or text the C
/// library's locale cannot convert.
///
/// Flags (default 0): `omit_header` reads no XML declaration, DOCTYPE and root tags (for
/// streams written without them). `omit_codecvt` leaves the stream's own locale in place; by
/// default the stream gets the classic locale and the UTF-8 facet. `check_tag_names` compares
/// the name of each start and end tag, below the outermost level, with the name the program
/// loads; without it, names are not checked.
class xml_wiarchive : public xml_wiarchive_impl<xml_wiarchive> {
public:
  /// Starts an archive on the open `stream` and reads its header (unless `omit_header`),
  /// throwing if it is not one of this format; the stream must outlive the archive.
  explicit xml_wiarchive(std::basic_istream<wchar_t>& stream, unsigned int flags = 0)
      : xml_wiarchive_impl<xml_wiarchive>(stream, flags) {
    if ((flags & omit_header) == 0) init();
  }
  ~xml_wiarchive() override;
};

extern template class basic_xml_iarchive<xml_wiarchive>;
extern template class xml_wiarchive_impl<xml_wiarchive>;
namespace detail {
extern template class archive_pointer_serializer<xml_wiarchive, basic_pointer_iserializer>;
extern template basic_serializer_map& serializer_map<xml_wiarchive, basic_pointer_iserializer>();
}  // namespace detail

}  // namespace archive
}  // namespace tavro
