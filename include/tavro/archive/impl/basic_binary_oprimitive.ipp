// Out-of-line members of basic_binary_oprimitive; included by the units that instantiate it.
#pragma once

#include <cstring>  // std::memcpy
#include <cwchar>   // std::wcslen

#include <tavro/archive/add_facet.hpp>
#include <tavro/archive/basic_binary_oprimitive.hpp>
#include <tavro/archive/codecvt_null.hpp>
#include <tavro/serialization/array_optimization.hpp>  // value_bytes

namespace tavro {
namespace archive {

template <class Archive, class OStream>
basic_binary_oprimitive<Archive, OStream>::basic_binary_oprimitive(OStream& stream,
                                                                   bool no_codecvt)
    : os(stream), archive_locale(), locale_saver(stream) {
  if (!no_codecvt) {
    archive_locale.reset(add_facet(std::locale::classic(), new codecvt_null<wchar_t>));
    os.imbue(*archive_locale);
  }
}

template <class Archive, class OStream>
basic_binary_oprimitive<Archive, OStream>::~basic_binary_oprimitive() = default;

template <class Archive, class OStream>
void basic_binary_oprimitive<Archive, OStream>::flush_quietly() {
  try {
    os.flush();
  } catch (...) {
  }
}

template <class Archive, class OStream>
void basic_binary_oprimitive<Archive, OStream>::init() {
  // Sizes of int, long, float and double as the reader requires them, then 1 in native order.
  This()->save(static_cast<unsigned char>(4));
  This()->save(static_cast<unsigned char>(4));
  This()->save(static_cast<unsigned char>(4));
  This()->save(static_cast<unsigned char>(8));
  This()->save(static_cast<int>(1));
}

template <class Archive, class OStream>
void basic_binary_oprimitive<Archive, OStream>::save(const long double& t) {
  unsigned char bytes[sizeof t] = {};
  std::memcpy(bytes, &t, serialization::value_bytes<long double>());
  save_binary(bytes, sizeof t);
}

template <class Archive, class OStream>
void basic_binary_oprimitive<Archive, OStream>::save(const std::string& s) {
  const std::size_t length = s.size();
  This()->save(length);
  save_binary(s.data(), length);
}

template <class Archive, class OStream>
void basic_binary_oprimitive<Archive, OStream>::save(const std::wstring& ws) {
  const std::size_t length = ws.size();
  This()->save(length);
  save_binary(ws.data(), length * sizeof(wchar_t));
}

template <class Archive, class OStream>
void basic_binary_oprimitive<Archive, OStream>::save(const char* s) {
  const std::size_t length = std::strlen(s);
  This()->save(length);
  save_binary(s, length);
}

template <class Archive, class OStream>
void basic_binary_oprimitive<Archive, OStream>::save(const wchar_t* ws) {
  const std::size_t length = std::wcslen(ws);
  This()->save(length);
  save_binary(ws, length * sizeof(wchar_t));
}

template <class Archive, class OStream>
void basic_binary_oprimitive<Archive, OStream>::put_units_through_buffer(const void* address,
                                                                         std::size_t units) {
  const auto wanted = static_cast<std::streamsize>(units);
  bool written = false;
  try {
    written = detail::stream_buffer_access::put(*os.rdbuf(), address, wanted) == wanted;
  } catch (...) {
  }
  if (!written) {
    try {
      os.setstate(std::ios_base::badbit);
    } catch (...) {  // the caller's exception mask; the archive reports the failure itself
    }
    throw archive_exception(archive_exception::stream_error);
  }
}

}  // namespace archive
}  // namespace tavro
