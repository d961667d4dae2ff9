// Moves whole wide units between memory and a stream buffer. A value that fits in the buffer's
// current area is copied in place, with no virtual call and no sentry; anything else goes
// through the buffer's public sputn / sgetn.
#pragma once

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

  /// Writes `units` whole units from `address`; returns how many the buffer took.
  static std::streamsize put(buffer_type& buffer, const void* address, std::streamsize units) {
    wchar_t* const next = (buffer.*&stream_buffer_access::pptr)();
    if (units <= small_count && (buffer.*&stream_buffer_access::epptr)() - next >= units) {
      std::memcpy(next, address, static_cast<std::size_t>(units) * sizeof(wchar_t));
      (buffer.*&stream_buffer_access::pbump)(static_cast<int>(units));
      return units;
    }
    return buffer.sputn(static_cast<const wchar_t*>(address), units);
  }

  /// Reads `units` whole units into `address`; returns how many the buffer delivered.
  static std::streamsize get(buffer_type& buffer, void* address, std::streamsize units) {
    wchar_t* const next = (buffer.*&stream_buffer_access::gptr)();
    if (units <= small_count && (buffer.*&stream_buffer_access::egptr)() - next >= units) {
      std::memcpy(address, next, static_cast<std::size_t>(units) * sizeof(wchar_t));
      (buffer.*&stream_buffer_access::gbump)(static_cast<int>(units));
      return units;
    }
    return buffer.sgetn(static_cast<wchar_t*>(address), units);
  }

private:
  // Above this, sputn / sgetn's own bulk copy costs less than the call it saves.
  static constexpr std::streamsize small_count = 64;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
