// The primitive layer of the binary output archive: every value as its native bytes, carried
// in whole wide units; also the stream set-up (null facet, saved locale).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/detail/ios_state_savers.hpp>
#include <tavro/archive/detail/stream_buffer_access.hpp>

namespace tavro {
namespace archive {

class save_access;

/// Writes values of the concrete archive `Archive` into `os` as native bytes in wide units: a
/// block of n bytes takes ceil(n / sizeof(wchar_t)) units, the last padded with zero bytes.
template <class Archive, class OStream>
class basic_binary_oprimitive {
public:
  /// Writes `count` bytes from `address`, padded to whole units. Throws `stream_error`, and
  /// leaves the stream failed, when the stream is failed already or does not take them all.
  // Always inline, with the two steps below: each primitive value comes through here, and a
  // compiler out of inlining budget for a large translation unit would otherwise call them
  // (half again the time of a save).
  [[gnu::always_inline]] void save_binary(const void* address, std::size_t count) {
    assert(count <= static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max()));
    check_stream();
    const std::size_t whole_units = count / unit_size;
    const std::size_t tail = count % unit_size;
    if (whole_units != 0) put_units(address, whole_units);
    if (tail != 0) {
      wchar_t last_unit = 0;
      std::memcpy(&last_unit, static_cast<const char*>(address) + whole_units * unit_size, tail);
      put_units(&last_unit, 1);
    }
  }

protected:
  friend class save_access;

  using stream_type = OStream;
  static constexpr std::size_t unit_size = sizeof(wchar_t);

  basic_binary_oprimitive(OStream& os, bool no_codecvt);
  ~basic_binary_oprimitive();

  Archive* This() { return static_cast<Archive*>(this); }

  /// Flushes the stream, dropping any exception: the archive's last write, from a destructor.
  void flush_quietly();

  /// Writes the native-format record of the header: the sizes of int, long, float, double and
  /// the byte-order mark.
  void init();

  template <class T, class = std::enable_if_t<std::is_arithmetic<T>::value>>
  void save(const T& t) {
    save_binary(&t, sizeof(T));
  }
  /// The padding of a long double goes as zeros, not as whatever memory held: the same value,
  /// the same bytes.
  void save(const long double& t);
  void save(const std::string& s);
  void save(const std::wstring& ws);
  void save(const char* s);
  void save(const wchar_t* ws);

  OStream& os;
  std::unique_ptr<std::locale> archive_locale;

private:
  [[gnu::always_inline]] void check_stream() const {
    if (os.fail()) throw archive_exception(archive_exception::stream_error);
  }
  // A value that fits in the buffer's put area is copied there inline; anything else (a full
  // area, a failure) takes the out-of-line path.
  [[gnu::always_inline]] void put_units(const void* address, std::size_t units) {
    if (!detail::stream_buffer_access::put_in_place(*os.rdbuf(), address,
                                                    static_cast<std::streamsize>(units)))
      put_units_through_buffer(address, units);
  }
  void put_units_through_buffer(const void* address, std::size_t units);

  detail::locale_saver<OStream> locale_saver;
};

}  // namespace archive
}  // namespace tavro
