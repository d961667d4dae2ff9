// `text_woarchive`: saves values into a wide output stream as readable text: decimal numbers,
// length-prefixed strings and base64 blocks, separated by spaces and line feeds.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include <tavro/archive/basic_text_oarchive.hpp>
#include <tavro/archive/basic_text_oprimitive.hpp>
#include <tavro/archive/detail/archive_pointer_oserializer.hpp>

namespace tavro {
namespace archive {

/// Joins the text primitive and archive layers, and writes strings and blocks; `init` writes
/// the header.
template <class Archive>
class text_woarchive_impl : public basic_text_oprimitive<std::basic_ostream<wchar_t>>,
                            public basic_text_oarchive<Archive> {
public:
  /// Ends the archive with a line feed (see `text_woarchive`) and flushes the stream; after a
  /// failed save (`failed()`) it writes nothing.
  ~text_woarchive_impl() override;

  /// Writes `count` bytes from `address` as a base64 block on lines of their own; the next
  /// token follows the block's last line feed directly. The reader must be given the same
  /// `count`: the text does not record it. Refused, as every save is, once a save has failed.
  void save_binary(const void* address, std::size_t count);

protected:
  friend class detail::interface_oarchive<Archive>;
  friend class save_access;

  using primitive = basic_text_oprimitive<std::basic_ostream<wchar_t>>;

  // The header goes through the concrete archive, which must exist by then: its constructor
  // calls `init` unless `omit_header` is set.
  text_woarchive_impl(std::basic_ostream<wchar_t>& stream, unsigned int flags)
      : primitive(stream, (flags & omit_codecvt) != 0), basic_text_oarchive<Archive>(flags) {}

  // Each value is a token of its own.
  template <class T>
  void save(const T& t) {
    this->newtoken();
    primitive::save(t);
  }
  // A string is its length, one space, and its characters as they are: it may hold spaces
  // and line feeds, since the reader takes exactly that many characters.
  void save(const std::string& s);
  void save(const std::wstring& ws);
  void save(const char* s);
  void save(const wchar_t* ws);

private:
  void save_length(std::size_t length);
};

/// Text output archive on a wide stream. Construct it on an open stream, save values with `<<`
/// (or `&`), raw blocks with `save_binary`; destroying it flushes the stream and gives back its
/// locale, precision and format flags. Destruction also ends the archive with a line feed
/// (unless it ends with one already), so that its last token is delimited: a reader finds an
/// archive cut anywhere damaged, and two archives written one after the other into one stream
/// stay apart. Once a save has thrown, every later save throws `stream_error`, and destruction
/// writes no line feed and does not flush: the archive ends where the failure cut it.
///
/// Flags (default 0): `omit_header` writes no signature and version (the reader must omit
/// them too). `omit_codecvt` leaves the stream's own locale in place, so that its facet
/// encodes the characters, for example as UTF-8 with `utf8_codecvt_facet` (numbers are
/// written in the classic form all the same); by default the stream gets the classic locale
/// and `codecvt_null`, which writes each wide unit as its own native bytes.
class text_woarchive : public text_woarchive_impl<text_woarchive> {
public:
  /// Starts an archive on the open `stream` and writes its header (unless `omit_header`);
  /// the stream must outlive the archive.
  explicit text_woarchive(std::basic_ostream<wchar_t>& stream, unsigned int flags = 0)
      : text_woarchive_impl<text_woarchive>(stream, flags) {
    if ((flags & omit_header) == 0) init();
  }
  ~text_woarchive() override;
};

extern template class text_woarchive_impl<text_woarchive>;
namespace detail {
extern template class archive_pointer_serializer<text_woarchive, basic_pointer_oserializer>;
extern template basic_serializer_map& serializer_map<text_woarchive, basic_pointer_oserializer>();
}  // namespace detail

}  // namespace archive
}  // namespace tavro
