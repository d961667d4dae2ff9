// The primitive layer of the binary input archive: reads back the native bytes that the binary
// output archive wrote, in whole wide units; also the stream set-up.
#pragma once

#include <algorithm>  // std::min
#include <cassert>
#include <cstddef>
#include <cstring>
#include <istream>
#include <limits>
#include <locale>
#include <memory>
#include <string>
#include <type_traits>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/detail/ios_state_savers.hpp>
#include <tavro/archive/detail/replace_text.hpp>
#include <tavro/archive/detail/stream_buffer_access.hpp>
#include <tavro/archive/detail/stream_closing.hpp>
#include <tavro/archive/detail/stream_position.hpp>

namespace tavro {
namespace archive {

class load_access;

/// Reads values of the concrete archive `Archive` from `is`, each in the whole units the
/// writer gave it. A stored length is trusted only as far as data actually arrives: strings
/// grow chunk by chunk, so a damaged length ends in `stream_error`, not in a huge allocation.
/// An error's context gives its offset, in wide units from where the archive began reading.
template <class Archive, class IStream>
class basic_binary_iprimitive {
public:
  /// Reads `count` bytes into `address`, dropping the padding of the last unit. Throws
  /// `stream_error`, and leaves the stream failed, when the stream is failed already or ends
  /// before all of them arrived; bytes not read keep their old values.
  // Always inline, with the two steps below: each primitive value comes through here, and a
  // caller whose inlining budget the string loads used up would otherwise call all three.
  [[gnu::always_inline]] void load_binary(void* address, std::size_t count) {
    assert(count <= static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max()));
    check_stream();
    const std::size_t whole_units = count / unit_size;
    const std::size_t tail = count % unit_size;
    if (whole_units != 0) get_units(address, whole_units);
    if (tail != 0) {
      wchar_t last_unit;
      get_units(&last_unit, 1);
      std::memcpy(static_cast<char*>(address) + whole_units * unit_size, &last_unit, tail);
    }
  }

  /// Reads a zero-terminated string into a buffer of `capacity` characters; throws
  /// `array_size_too_short` before writing anything when the stored string does not fit.
  void load(char* s, std::size_t capacity);
  /// As above, for a wide string in a buffer of `capacity` wide characters.
  void load(wchar_t* ws, std::size_t capacity);

  /// Replaces the contents of `s` (a `std::basic_string` of any character type) by `length`
  /// characters in their native bytes, as one `save_binary` of them wrote them. They are
  /// copied at once when the stream buffer holds them all, read chunk by chunk otherwise, so
  /// memory follows the data present, not the length. When the stream ends first, `s` keeps
  /// its old value.
  template <class String>
  void load_characters(String& s, std::size_t length) {
    check_stream();
    read_characters(s, length);
  }

protected:
  friend class load_access;

  using stream_type = IStream;
  static constexpr std::size_t unit_size = sizeof(wchar_t);

  basic_binary_iprimitive(IStream& is, bool no_codecvt);
  ~basic_binary_iprimitive() = default;

  Archive* This() { return static_cast<Archive*>(this); }

  /// Reads and checks the native-format record of the header.
  void init();

  /// "at offset N", `back` units before where the stream is now, for an error's context.
  std::string position(std::streamoff back = 0) const { return origin.describe(is, back); }

  template <class T, class = std::enable_if_t<std::is_arithmetic<T>::value>>
  [[gnu::always_inline]] void load(T& t) {
    load_binary(&t, sizeof(T));
  }
  // A damaged byte must not become an invalid bool: any non-zero byte is true.
  void load(bool& t) {
    unsigned char byte;
    load_binary(&byte, 1);
    t = byte != 0;
  }
  // Inline: a string's length and characters are mostly one step each over the get area.
  void load(std::string& s) { load_string(s); }
  void load(std::wstring& ws) { load_string(ws); }
  // These trust the stored length: the buffer must hold it and a terminator. Prefer the forms
  // that take the buffer's capacity.
  void load(char* s);
  void load(wchar_t* ws);

  IStream& is;
  std::unique_ptr<std::locale> archive_locale;
  detail::stream_closing closing;

private:
  [[gnu::always_inline]] void check_stream() {
    if (stream_base.fail() || closing.closed()) fail_before_reading();
  }
  [[noreturn]] void fail_before_reading();
  [[noreturn]] void too_short(std::size_t length, std::size_t capacity);
  // A value that the buffer's get area holds is copied from there inline; anything else (an
  // empty area, the end of the stream) takes the out-of-line path.
  [[gnu::always_inline]] void get_units(void* address, std::size_t units) {
    if (!detail::stream_buffer_access::get_in_place(*stream_base.rdbuf(), address,
                                                    static_cast<std::streamsize>(units)))
      get_units_through_buffer(address, units);
  }
  void get_units_through_buffer(void* address, std::size_t units);

  template <class String>
  void load_string(String& s) {
    std::size_t length;
    This()->load(length);
    // The length arrived, so the stream is good: no second check.
    read_characters(s, length);
  }

  template <class String>
  void read_characters(String& s, std::size_t length) {
    using char_type = typename String::value_type;
    if (length == 0) {
      s.clear();
      return;
    }
    // Most strings lie whole in the buffer's get area: one copy from there, without first
    // filling the string with zeros.
    if constexpr (alignof(char_type) <= alignof(wchar_t)) {
      auto& buffer = *stream_base.rdbuf();
      const auto available = static_cast<std::size_t>(
          detail::stream_buffer_access::get_end(buffer) -
          detail::stream_buffer_access::get_next(buffer));
      if (length <= available * unit_size / sizeof(char_type)) {
        const auto units = static_cast<std::streamsize>(
            (length * sizeof(char_type) + unit_size - 1) / unit_size);
        const auto* const stored = reinterpret_cast<const char_type*>(
            detail::stream_buffer_access::take_in_place(buffer, units));
        detail::replace_text(s, stored, length);
        return;
      }
    }
    read_characters_in_chunks(s, length);
  }

  // Grows a new string chunk by chunk, so that a damaged length costs no more memory than the
  // data present, and `s` is replaced only once all of it arrived.
  template <class String>
  void read_characters_in_chunks(String& s, std::size_t length) {
    using char_type = typename String::value_type;
    // A multiple of the unit size, so that chunk boundaries fall on unit boundaries.
    constexpr std::size_t chunk_bytes = 64 * 1024;
    constexpr std::size_t chunk = chunk_bytes / sizeof(char_type);
    String loaded(s.get_allocator());
    for (std::size_t done = 0; done < length;) {
      const std::size_t n = std::min(chunk, length - done);
      loaded.resize(done + n);
      load_binary(&loaded[done], n * sizeof(char_type));
      done += n;
    }
    s.swap(loaded);
  }

  // The stream's virtual base, found once: each value reads the state and the buffer from
  // here, without the lookup through the stream's virtual table.
  std::basic_ios<typename IStream::char_type, typename IStream::traits_type>& stream_base;
  detail::locale_saver<IStream> locale_saver;
  detail::stream_position origin;
};

}  // namespace archive
}  // namespace tavro
