// `text_wiarchive`: loads what a `text_woarchive` saved, and refuses streams that are not
// text archives or come from a newer library version.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include <tavro/archive/basic_text_iarchive.hpp>
#include <tavro/archive/basic_text_iprimitive.hpp>
#include <tavro/archive/detail/archive_pointer_iserializer.hpp>

namespace tavro {
namespace archive {

/// Joins the text primitive and archive layers, and reads strings; `init` reads and checks the
/// header.
template <class Archive>
class text_wiarchive_impl : public basic_text_iprimitive<std::basic_istream<wchar_t>>,
                            public basic_text_iarchive<Archive> {
public:
  ~text_wiarchive_impl() override = default;

  /// Reads a block of `count` bytes as the text primitive layer does; in an archive of
  /// version 2 or later, the line feed that follows the block must be there.
  void load_binary(void* address, std::size_t count) {
    primitive::load_binary(address, count);
    if (count != 0) this->check_delimiter();
  }

  /// Reads a zero-terminated string into a buffer of `capacity` characters; throws
  /// `array_size_too_short` before reading its characters when the stored string and its
  /// terminator do not fit.
  void load(char* s, std::size_t capacity);
  /// As above, for a wide string in a buffer of `capacity` wide characters.
  void load(wchar_t* ws, std::size_t capacity);

protected:
  friend class detail::interface_iarchive<Archive>;
  friend class load_access;

  using primitive = basic_text_iprimitive<std::basic_istream<wchar_t>>;

  // The header comes through the concrete archive, which must exist by then: its constructor
  // calls `init` unless `omit_header` is set. A stream without a header is taken for one of
  // the current version, whose tokens are delimited.
  text_wiarchive_impl(std::basic_istream<wchar_t>& stream, unsigned int flags)
      : primitive(stream, (flags & omit_codecvt) != 0), basic_text_iarchive<Archive>(flags) {
    this->delimited_tokens = true;
  }

  template <class T>
  void load(T& t) {
    primitive::load(t);
  }
  // A string is its length, one separator and exactly that many characters. A stored length
  // is trusted only as far as characters arrive: memory grows with them, chunk by chunk, and
  // a string longer than its stream ends in `stream_error`. Each narrow character is the byte
  // value of its wide character; one beyond 255 (which this library never writes) is
  // narrowed through the stream's locale, NUL when it has no narrow form.
  void load(std::string& s);
  void load(std::wstring& ws);
  // These trust the stored length: the buffer must hold it and a terminator. Prefer the forms
  // that take the buffer's capacity.
  void load(char* s);
  void load(wchar_t* ws);

  template <class T>
  void load_override(T& t, int) {
    basic_text_iarchive<Archive>::load_override(t, 0);
  }

  /// A stream that has failed already is a stream error, not a foreign signature. An archive
  /// of version 1 may end with its last token, even with the version in its header; from
  /// version 2 on, every token is delimited, the version too.
  void init() {
    this->check_stream();
    this->delimited_tokens = false;
    basic_text_iarchive<Archive>::init();
    this->delimited_tokens = this->get_library_version() >= 2;
    this->check_delimiter();
  }

private:
  // The stored length and the separator after it.
  std::size_t load_length();
  void load_characters(char* s, std::size_t length);
};

/// Text input archive on a wide stream. Construct it on the stream a `text_woarchive` wrote,
/// with the same flags; load values with `>>` (or `&`), raw blocks with `load_binary` and the
/// byte count they were saved with. Destroying it gives the stream back its locale, precision
/// and format flags. Errors are `archive_exception`s, and `iterators::dataflow_exception` for a
/// damaged base64 block.
///
/// Flags (default 0): `omit_header` reads no signature and version (for streams written
/// without them). `omit_codecvt` leaves the stream's own locale in place, so that its facet
/// decodes the characters (numbers are read in the classic form all the same); by default the
/// stream gets the classic locale and `codecvt_null`.
class text_wiarchive : public text_wiarchive_impl<text_wiarchive> {
public:
  /// Starts an archive on the open `stream` and reads its header (unless `omit_header`),
  /// throwing if it is not one of this format; the stream must outlive the archive.
  explicit text_wiarchive(std::basic_istream<wchar_t>& stream, unsigned int flags = 0)
      : text_wiarchive_impl<text_wiarchive>(stream, flags) {
    if ((flags & omit_header) == 0) init();
  }
  ~text_wiarchive() override;
};

extern template class text_wiarchive_impl<text_wiarchive>;
namespace detail {
extern template class archive_pointer_serializer<text_wiarchive, basic_pointer_iserializer>;
extern template basic_serializer_map& serializer_map<text_wiarchive, basic_pointer_iserializer>();
}  // namespace detail

}  // namespace archive
}  // namespace tavro
