// `xml_woarchive`: saves named values into a wide output stream as an XML 1.0 document in
// UTF-8, one element per value, for reading back by the XML input archive or any XML tool.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include <tavro/archive/basic_text_oprimitive.hpp>
#include <tavro/archive/basic_xml_oarchive.hpp>
#include <tavro/archive/detail/archive_pointer_oserializer.hpp>

namespace tavro {
namespace archive {

/// Joins the text primitive layer (numbers, base64 blocks, the stream's saved state) and the
/// XML archive layer, writes strings as escaped character content, and installs the UTF-8
/// facet.
template <class Archive>
class xml_woarchive_impl : public basic_text_oprimitive<std::basic_ostream<wchar_t>>,
                           public basic_xml_oarchive<Archive> {
public:
  /// Writes the root end tag unless `omit_header` is set, and flushes the stream; a failure
  /// of either is dropped. After a failed save (`failed()`) it writes nothing.
  ~xml_woarchive_impl() override;

  /// Closes an open start tag and writes `count` bytes from `address` as a line feed and base64
  /// text on lines of at most 72 characters (nothing for a count of 0); the element's end tag
  /// then goes on a line of its own. The reader must be given the same `count`. Refused, as
  /// every save is, once a save has failed.
  void save_binary(const void* address, std::size_t count);

protected:
  friend class detail::interface_oarchive<Archive>;
  friend class basic_xml_oarchive<Archive>;
  friend class save_access;

  using primitive = basic_text_oprimitive<std::basic_ostream<wchar_t>>;

  // The header goes through the concrete archive, which must exist by then: its constructor
  // calls `init` unless `omit_header` is set.
  xml_woarchive_impl(std::basic_ostream<wchar_t>& stream, unsigned int flags);

  template <class T>
  void save(const T& t) {
    primitive::save(t);
  }
  // Strings are character content: "<", ">", "&" and both quotes as entities, a carriage
  // return as a character reference. Narrow text is decoded in the C library's current locale
  // first; a string that does not decode throws `dataflow_exception` with `invalid_conversion`
  // and writes nothing.
  void save(const char* s);
  void save(const std::string& s);
  void save(const wchar_t* ws);
  void save(const std::wstring& ws);

private:
  void save_text(const char* s, std::size_t count);
  void save_text(const wchar_t* s, std::size_t count);
};

/// XML output archive on a wide stream. Construct it on an open stream and save named values:
/// `ar << make_nvp("count", n)`, or `ar & TAVRO_NVP(n)` (a value without a name does not
/// compile); raw blocks go inside a named `make_binary_object`. Destroying the archive closes
/// the root element, flushes the stream and gives back its locale, precision and format flags.
/// Once a save has thrown, every later save throws `stream_error`, and destruction neither
/// closes the root element nor flushes: a reader finds the document unfinished.
///
///     <?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
///     <!DOCTYPE tavro_serialization>
///     <tavro_serialization signature="tavro_archive" version="3">
///     <count>3</count>
///     </tavro_serialization>
///
/// Flags (default 0): `omit_header` writes no declaration, document type or root element, so
/// the values are written as a fragment (the reader must omit the header too). `omit_codecvt`
/// leaves the stream's own locale and facet in place (the declaration still says UTF-8); by
/// default the stream gets the classic locale plus `utf8_codecvt_facet`, so a file holds UTF-8.
///
/// Element names are ASCII letters, digits and "_", not beginning with a digit, and non-ASCII
/// characters where the reader's XML name tables allow them; other names, and names that do
/// not decode, throw `xml_archive_tag_name_error` before anything of the element is written.
/// Narrow strings and names are decoded with the C library's current locale (the "C" locale
/// knows ASCII only: call `std::setlocale(LC_ALL, "")` under a UTF-8 locale to save UTF-8
/// `std::string`s).
///
/// XML 1.0 cannot hold every character: control characters below U+0020 other than tab, line
/// feed and carriage return, U+FFFE, U+FFFF and lone surrogates are written as they are, and
/// XML tools refuse such a document. Store such data as a binary object. A carriage return in
/// text is written as `&#13;`, since readers turn a raw one into a line feed.
class xml_woarchive : public xml_woarchive_impl<xml_woarchive> {
public:
  /// Starts an archive on the open `stream` and writes its header (unless `omit_header`);
  /// the stream must outlive the archive.
  explicit xml_woarchive(std::basic_ostream<wchar_t>& stream, unsigned int flags = 0)
      : xml_woarchive_impl<xml_woarchive>(stream, flags) {
    if ((flags & omit_header) == 0) init();
  }
  ~xml_woarchive() override;
};

/// Writes the narrow text `t`, decoded character by character in the C library's current
/// locale, into `os`; text that does not decode throws `dataflow_exception` with
/// `invalid_conversion`.
std::basic_ostream<wchar_t>& operator<<(std::basic_ostream<wchar_t>& os, const char* t);
/// Writes the single-byte character `t`, decoded in the C library's current locale.
std::basic_ostream<wchar_t>& operator<<(std::basic_ostream<wchar_t>& os, const char t);

extern template class basic_xml_oarchive<xml_woarchive>;
extern template class xml_woarchive_impl<xml_woarchive>;
namespace detail {
extern template class archive_pointer_serializer<xml_woarchive, basic_pointer_oserializer>;
extern template basic_serializer_map& serializer_map<xml_woarchive, basic_pointer_oserializer>();
}  // namespace detail

}  // namespace archive
}  // namespace tavro
