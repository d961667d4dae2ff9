// Out-of-line members of basic_text_oprimitive; included by the units that instantiate it.
#pragma once

#include <algorithm>
#include <charconv>  // std::to_chars: the classic locale's digits without the stream's facets
#include <cstring>
#include <ios>
#include <limits>
#include <type_traits>

#include <tavro/archive/add_facet.hpp>
#include <tavro/archive/basic_text_oprimitive.hpp>
#include <tavro/archive/codecvt_null.hpp>
#include <tavro/archive/detail/base64_run_encoder.hpp>
#include <tavro/archive/detail/stream_buffer_access.hpp>

namespace tavro {
namespace archive {

template <class OStream>
basic_text_oprimitive<OStream>::basic_text_oprimitive(OStream& stream, bool no_codecvt)
    : os(stream),
      flags_saver(stream),
      precision_saver(stream),
      archive_locale(),
      locale_saver(stream) {
  if (!no_codecvt) {
    archive_locale.reset(add_facet(std::locale::classic(), new codecvt_null<wchar_t>));
    os.imbue(*archive_locale);
  }
  // Flags that would change how a number is spelled; the saver puts the caller's back.
  using std::ios_base;
  const ios_base::fmtflags spelling = ios_base::basefield | ios_base::floatfield |
                                      ios_base::showpos | ios_base::showbase |
                                      ios_base::showpoint | ios_base::uppercase |
                                      ios_base::boolalpha;
  os.flags((os.flags() & ~spelling) | ios_base::dec);
  os.width(0);  // a pending width would pad the first number
}

template <class OStream>
basic_text_oprimitive<OStream>::~basic_text_oprimitive() = default;

template <class OStream>
void basic_text_oprimitive<OStream>::flush_quietly() {
  try {
    os.flush();
  } catch (...) {
  }
}

template <class OStream>
void basic_text_oprimitive<OStream>::put(int c) {
  check_stream();
  const wchar_t character = static_cast<wchar_t>(c);
  write(&character, 1);
}

template <class OStream>
void basic_text_oprimitive<OStream>::put(const char* s) {
  put(s, std::strlen(s));
}

template <class OStream>
void basic_text_oprimitive<OStream>::put(const char* s, std::size_t count) {
  check_stream();
  wchar_t chunk[256];
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(count - done, sizeof chunk / sizeof chunk[0]);
    for (std::size_t i = 0; i < n; ++i)
      chunk[i] = static_cast<wchar_t>(static_cast<unsigned char>(s[done + i]));
    write(chunk, n);
    done += n;
  }
}

template <class OStream>
void basic_text_oprimitive<OStream>::put(const wchar_t* s, std::size_t count) {
  check_stream();
  write(s, count);
}

template <class OStream>
void basic_text_oprimitive<OStream>::save_binary(const void* address, std::size_t count) {
  if (count == 0) return;
  check_stream();
  put(L'\n');
  using area = detail::stream_buffer_access;
  auto& buffer = *os.rdbuf();
  try {
    if (os.tie() != nullptr) os.tie()->flush();  // as every put() of a character would
  } catch (...) {  // the caller's exception mask; the archive reports the failure itself
    fail_stream();
  }
  // The text goes in runs straight into the put area. Where too little room is left, a short
  // run goes through write(), which fills the area and has the buffer make room, as sputc()
  // would for each character.
  detail::base64_run_encoder encoder(address, count);
  while (!encoder.done()) {
    const auto room = static_cast<std::size_t>(area::put_end(buffer) - area::put_next(buffer));
    if (room >= encoder.minimum_room) {
      const std::size_t written = encoder.encode(area::put_next(buffer), room);
      area::put_bump(buffer, static_cast<std::streamsize>(written));
      continue;
    }
    wchar_t run[256];
    write(run, encoder.encode(run, sizeof run / sizeof run[0]));
  }
  if (os.flags() & std::ios_base::unitbuf) {
    bool synced = false;
    try {
      synced = buffer.pubsync() != -1;
    } catch (...) {
    }
    if (!synced) fail_stream();
  }
}

template <class OStream>
void basic_text_oprimitive<OStream>::save(bool t) { save_number(static_cast<unsigned short>(t ? 1 : 0)); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(char t) { save_number(static_cast<short>(t)); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(signed char t) { save_number(static_cast<short>(t)); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(unsigned char t) { save_number(static_cast<unsigned short>(t)); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(wchar_t t) { save_number(static_cast<int>(t)); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(short t) { save_number(t); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(unsigned short t) { save_number(t); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(int t) { save_number(t); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(unsigned int t) { save_number(t); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(long t) { save_number(t); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(unsigned long t) { save_number(t); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(long long t) { save_number(t); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(unsigned long long t) { save_number(t); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(float t) { save_number(t); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(double t) { save_number(t); }
template <class OStream>
void basic_text_oprimitive<OStream>::save(long double t) { save_number(t); }

template <class OStream>
template <class T>
void basic_text_oprimitive<OStream>::save_number(T t) {
  check_stream();
  // max_digits10 significant digits (9 for float, 17 for double) bring every value back.
  constexpr int digits = std::numeric_limits<T>::max_digits10;
  if (std::is_floating_point<T>::value) os.precision(digits);
  // Always the classic form, whatever locale the stream has (its own, under omit_codecvt): a
  // reader under another decimal point or digit grouping would load another number.
  // std::to_chars gives the classic locale's very digits ("%.*g" for floating point), without
  // the stream's facets and sentry.
  char text[64];
  std::to_chars_result result;
  if constexpr (std::is_floating_point<T>::value) {
    result = std::to_chars(text, text + sizeof text, t, std::chars_format::general, digits);
  } else {
    result = std::to_chars(text, text + sizeof text, t);
  }
  wchar_t wide[sizeof text];
  const auto length = static_cast<std::size_t>(result.ptr - text);
  for (std::size_t i = 0; i < length; ++i) wide[i] = static_cast<wchar_t>(text[i]);
  write(wide, length);
}

template <class OStream>
void basic_text_oprimitive<OStream>::write(const wchar_t* s, std::size_t count) {
  if (count == 0) return;
  const auto wanted = static_cast<std::streamsize>(count);
  bool written = false;
  try {
    written = detail::stream_buffer_access::put(*os.rdbuf(), s, wanted) == wanted;
  } catch (...) {
  }
  if (!written) fail_stream();
}

template <class OStream>
void basic_text_oprimitive<OStream>::fail_stream() {
  try {
    os.setstate(std::ios_base::badbit);
  } catch (...) {  // the caller's exception mask; the archive reports the failure itself
  }
  throw archive_exception(archive_exception::stream_error);
}

}  // namespace archive
}  // namespace tavro
