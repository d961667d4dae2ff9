// Moves whole wide units between memory and a stream buffer, copying straight into and out of
// the buffer's own areas. Binary data may hold the unit equal to the end-of-file mark
// (0xFFFFFFFF: any -1); the buffer's generic sputn / sgetn pass single units through
// overflow() and uflow(), which take that unit for "no character" and drop it or stop at it.
// Here no unit ever travels as such a return or argument value.
#pragma once

#include <algorithm>
#include <climits>
#include <cstring>  // std::memcpy: the caller's memory need not be aligned for wchar_t
#include <streambuf>

namespace tavro {
namespace archive {
namespace detail {

/// Reaches the get and put areas of any wide stream buffer through the buffer's own protected
/// interface (pointers to its protected members, formed in this derived class).
class stream_buffer_access : private std::basic_streambuf<wchar_t> {
public:
  using buffer_type = std::basic_streambuf<wchar_t>;
  using traits = buffer_type::traits_type;

  /// Copies `units` whole units from `address` into the put area when they fit there; returns
  /// false, having written nothing, when they do not.
  // This and the two steps over the get area below are always inline: the archives call them
  // for every value, and a caller whose inlining budget ran out would otherwise pay a call and
  // a copy of unknown size for each number.
  [[gnu::always_inline]] static bool put_in_place(buffer_type& buffer, const void* address,
                                                  std::streamsize units) {
    wchar_t* const next = put_next(buffer);
    if (put_end(buffer) - next < units) return false;
    std::memcpy(next, address, bytes_of(units));
    put_bump(buffer, units);
    return true;
  }

  /// Writes `units` whole units from `address`; returns how many the buffer took.
  static std::streamsize put(buffer_type& buffer, const void* address, std::streamsize units) {
    if (put_in_place(buffer, address, units)) return units;
    return put_slowly(buffer, static_cast<const char*>(address), units);
  }

  /// Copies `units` whole units from the get area into `address` when it holds them; returns
  /// false, having read nothing, when it does not.
  [[gnu::always_inline]] static bool get_in_place(buffer_type& buffer, void* address,
                                                  std::streamsize units) {
    wchar_t* const next = get_next(buffer);
    if (get_end(buffer) - next < units) return false;
    std::memcpy(address, next, bytes_of(units));
    get_bump(buffer, units);
    return true;
  }

  /// Steps over the get area's next `units` units and returns where they begin, when the area
  /// holds them; returns nullptr, having read nothing, when it does not. They stay valid until
  /// the buffer is next used.
  [[gnu::always_inline]] static const wchar_t* take_in_place(buffer_type& buffer,
                                                              std::streamsize units) {
    wchar_t* const next = get_next(buffer);
    if (get_end(buffer) - next < units) return nullptr;
    get_bump(buffer, units);
    return next;
  }

  /// Reads `units` whole units into `address`; returns how many the buffer delivered.
  static std::streamsize get(buffer_type& buffer, void* address, std::streamsize units) {
    if (get_in_place(buffer, address, units)) return units;
    return get_slowly(buffer, static_cast<char*>(address), units);
  }

  /// The buffer's get area: next character, end, and a step of `n` characters.
  static wchar_t* get_next(buffer_type& buffer) { return (buffer.*&stream_buffer_access::gptr)(); }
  static wchar_t* get_end(buffer_type& buffer) { return (buffer.*&stream_buffer_access::egptr)(); }
  static void get_bump(buffer_type& buffer, std::streamsize n) {
    for (; n > INT_MAX; n -= INT_MAX) (buffer.*&stream_buffer_access::gbump)(INT_MAX);
    (buffer.*&stream_buffer_access::gbump)(static_cast<int>(n));
  }

  /// The buffer's put area: next free place, end, and a step of `n` characters.
  static wchar_t* put_next(buffer_type& buffer) { return (buffer.*&stream_buffer_access::pptr)(); }
  static wchar_t* put_end(buffer_type& buffer) { return (buffer.*&stream_buffer_access::epptr)(); }
  static void put_bump(buffer_type& buffer, std::streamsize n) {
    for (; n > INT_MAX; n -= INT_MAX) (buffer.*&stream_buffer_access::pbump)(INT_MAX);
    (buffer.*&stream_buffer_access::pbump)(static_cast<int>(n));
  }

private:
  static constexpr std::size_t unit_size = sizeof(wchar_t);

  // The bytes that `units` units take; never negative where it is used.
  static std::size_t bytes_of(std::streamsize units) {
    return static_cast<std::size_t>(units) * unit_size;
  }

  static bool is_end_of_file_mark(wchar_t unit) {
    return traits::eq_int_type(traits::to_int_type(unit), traits::eof());
  }

  static std::streamsize put_slowly(buffer_type& buffer, const char* from, std::streamsize units) {
    std::streamsize done = 0;
    while (done < units) {
      const std::streamsize room = put_end(buffer) - put_next(buffer);
      if (room > 0) {
        const std::streamsize n = std::min(room, units - done);
        std::memcpy(put_next(buffer), from + bytes_of(done), bytes_of(n));
        put_bump(buffer, n);
        done += n;
        continue;
      }
      // No room: overflow() writes the area out or grows it, taking one unit along.
      wchar_t unit;
      std::memcpy(&unit, from + bytes_of(done), unit_size);
      if (is_end_of_file_mark(unit) ? !put_end_of_file_mark(buffer, unit)
                                    : traits::eq_int_type(buffer.sputc(unit), traits::eof()))
        break;
      ++done;
    }
    return done;
  }

  // overflow() takes this unit for "no character": make room without it, then place it.
  static bool put_end_of_file_mark(buffer_type& buffer, wchar_t unit) {
    if (traits::eq_int_type((buffer.*&stream_buffer_access::overflow)(traits::eof()),
                            traits::eof()))
      return false;  // a file buffer has now written its area out and has room again
    if (put_end(buffer) - put_next(buffer) <= 0) {
      // A buffer that grows only for a real character (a string buffer): give it one, then
      // replace it where it was stored.
      if (traits::eq_int_type(buffer.sputc(L'\0'), traits::eof())) return false;
      wchar_t* const next = put_next(buffer);
      if (next == nullptr || next <= (buffer.*&stream_buffer_access::pbase)())
        return false;  // unbuffered: the unit cannot go
      next[-1] = unit;
      return true;
    }
    *put_next(buffer) = unit;
    put_bump(buffer, 1);
    return true;
  }

  static std::streamsize get_slowly(buffer_type& buffer, char* to, std::streamsize units) {
    std::streamsize done = 0;
    while (done < units) {
      const std::streamsize available = get_end(buffer) - get_next(buffer);
      if (available > 0) {
        const std::streamsize n = std::min(available, units - done);
        std::memcpy(to + bytes_of(done), get_next(buffer), bytes_of(n));
        get_bump(buffer, n);
        done += n;
        continue;
      }
      // Refill. Its result cannot tell the end-of-file mark as data from the end itself, so
      // the get area decides; only a buffer without one hands out single characters.
      const traits::int_type c = buffer.sgetc();
      if (get_end(buffer) - get_next(buffer) > 0) continue;
      if (traits::eq_int_type(c, traits::eof())) break;
      const wchar_t unit = traits::to_char_type(c);
      std::memcpy(to + bytes_of(done), &unit, unit_size);
      buffer.sbumpc();
      ++done;
    }
    return done;
  }
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
