// `binary_woarchive`: saves values in their native representation into a wide output stream.
// Fast and exact, but read back only by a `binary_wiarchive` of the same native format.
#pragma once

#include <cstddef>
#include <ostream>

#include <tavro/archive/basic_binary_oarchive.hpp>
#include <tavro/archive/detail/archive_pointer_oserializer.hpp>
#include <tavro/archive/basic_binary_oprimitive.hpp>

namespace tavro {
namespace archive {

/// Joins the binary primitive and archive layers. The most-derived class calls `init()` in
/// its own constructor unless `omit_header` is set: the header goes through the concrete
/// archive, which does not exist yet while this constructor runs.
template <class Archive>
class binary_woarchive_impl
    : public basic_binary_oprimitive<Archive, std::basic_ostream<wchar_t>>,
      public basic_binary_oarchive<Archive> {
  using primitive = basic_binary_oprimitive<Archive, std::basic_ostream<wchar_t>>;

public:
  /// Flushes the stream, unless a save has failed (`failed()`): the document stays as the
  /// failure left it.
  ~binary_woarchive_impl() override {
    if (!this->failed()) this->flush_quietly();
  }

  /// Writes `count` bytes from `address`, padded to whole units; refused, as every save is, once
  /// a save has failed.
  void save_binary(const void* address, std::size_t count) {
    this->guarded_save([&] { primitive::save_binary(address, count); });
  }

protected:
  friend class detail::interface_oarchive<Archive>;
  friend class save_access;

  binary_woarchive_impl(std::basic_ostream<wchar_t>& stream, unsigned int flags)
      : primitive(stream, (flags & omit_codecvt) != 0), basic_binary_oarchive<Archive>(flags) {}

  /// Signature and library version, then the native-format record.
  void init() {
    basic_binary_oarchive<Archive>::init();
    primitive::init();
  }
};

/// Binary output archive on a wide stream. Construct it on an open stream, save values with
/// `<<` (or `&`), raw blocks with `save_binary`; destroying it flushes the stream and restores
/// the stream's locale. Once a save has thrown, every later save throws `stream_error` and the
/// stream is not flushed.
///
/// Flags (default 0): `omit_header` writes no header (the reader must also omit it);
/// `omit_codecvt` leaves the stream's own locale in place instead of installing the null
/// facet that writes each wide unit as its own bytes.
class binary_woarchive : public binary_woarchive_impl<binary_woarchive> {
public:
  /// Starts an archive on the open `stream` and writes its header (unless `omit_header`);
  /// the stream must outlive the archive.
  explicit binary_woarchive(std::basic_ostream<wchar_t>& stream, unsigned int flags = 0)
      : binary_woarchive_impl<binary_woarchive>(stream, flags) {
    if ((flags & omit_header) == 0) init();
  }
  ~binary_woarchive() override;
};

extern template class basic_binary_oprimitive<binary_woarchive, std::basic_ostream<wchar_t>>;
namespace detail {
extern template class archive_pointer_serializer<binary_woarchive, basic_pointer_oserializer>;
extern template basic_serializer_map& serializer_map<binary_woarchive, basic_pointer_oserializer>();
}  // namespace detail

}  // namespace archive
}  // namespace tavro
