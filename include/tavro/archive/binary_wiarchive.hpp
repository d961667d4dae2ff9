// `binary_wiarchive`: loads what a `binary_woarchive` of the same native format saved, and
// refuses archives of another signature, newer version, native format or byte order.
#pragma once

#include <istream>

#include <tavro/archive/basic_binary_iarchive.hpp>
#include <tavro/archive/detail/archive_pointer_iserializer.hpp>
#include <tavro/archive/basic_binary_iprimitive.hpp>

namespace tavro {
namespace archive {

/// Joins the binary primitive and archive layers. The most-derived class calls `init()` in
/// its own constructor unless `omit_header` is set: the header goes through the concrete
/// archive, which does not exist yet while this constructor runs.
template <class Archive>
class binary_wiarchive_impl
    : public basic_binary_iprimitive<Archive, std::basic_istream<wchar_t>>,
      public basic_binary_iarchive<Archive> {
public:
  ~binary_wiarchive_impl() override = default;

protected:
  friend class detail::interface_iarchive<Archive>;
  friend class load_access;

  binary_wiarchive_impl(std::basic_istream<wchar_t>& stream, unsigned int flags)
      : basic_binary_iprimitive<Archive, std::basic_istream<wchar_t>>(
            stream, (flags & omit_codecvt) != 0),
        basic_binary_iarchive<Archive>(flags) {}

  template <class T>
  void load_override(T& t, int) {
    basic_binary_iarchive<Archive>::load_override(t, 0);
  }

  /// Signature and library version, then the native-format record.
  void init() {
    basic_binary_iarchive<Archive>::init();
    basic_binary_iprimitive<Archive, std::basic_istream<wchar_t>>::init();
  }
};

/// Binary input archive on a wide stream. Construct it on the stream a `binary_woarchive`
/// wrote, with the same flags; load values with `>>` (or `&`), raw blocks with `load_binary`.
/// Destroying it restores the stream's locale. Errors are `archive_exception`s.
///
/// Flags (default 0): `omit_header` reads no header; `omit_codecvt` leaves the stream's own
/// locale in place instead of installing the null facet.
class binary_wiarchive : public binary_wiarchive_impl<binary_wiarchive> {
public:
  /// Starts an archive on the open `stream` and reads its header (unless `omit_header`),
  /// throwing if it is not one of this format; the stream must outlive the archive.
  explicit binary_wiarchive(std::basic_istream<wchar_t>& stream, unsigned int flags = 0)
      : binary_wiarchive_impl<binary_wiarchive>(stream, flags) {
    if ((flags & omit_header) == 0) init();
  }
  ~binary_wiarchive() override;
};

extern template class basic_binary_iprimitive<binary_wiarchive, std::basic_istream<wchar_t>>;
namespace detail {
extern template class archive_pointer_serializer<binary_wiarchive, basic_pointer_iserializer>;
extern template basic_serializer_map& serializer_map<binary_wiarchive, basic_pointer_iserializer>();
}  // namespace detail

}  // namespace archive
}  // namespace tavro
