// Out-of-line members of basic_binary_iprimitive; included by the units that instantiate it.
#pragma once

#include <algorithm>

#include <tavro/archive/add_facet.hpp>
#include <tavro/archive/basic_binary_iprimitive.hpp>
#include <tavro/archive/codecvt_null.hpp>

namespace tavro {
namespace archive {

template <class Archive, class IStream>
basic_binary_iprimitive<Archive, IStream>::basic_binary_iprimitive(IStream& stream,
                                                                   bool no_codecvt)
    : is(stream), archive_locale(), locale_saver(stream) {
  if (!no_codecvt) {
    archive_locale.reset(add_facet(std::locale::classic(), new codecvt_null<wchar_t>));
    is.imbue(*archive_locale);
  }
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::init() {
  const unsigned char required_sizes[] = {4, 4, 4, 8};  // int, long, float, double
  for (const unsigned char required : required_sizes) {
    unsigned char size;
    This()->load(size);
    if (size != required) throw archive_exception(archive_exception::incompatible_native_format);
  }
  int byte_order_mark;
  This()->load(byte_order_mark);
  if (byte_order_mark != 1)
    throw archive_exception(archive_exception::incompatible_native_format);
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::load(std::string& s) {
  std::size_t length;
  This()->load(length);
  load_characters(s, length);
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::load(std::wstring& ws) {
  std::size_t length;
  This()->load(length);
  load_characters(ws, length);
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::load(char* s) {
  std::size_t length;
  This()->load(length);
  load_binary(s, length);
  s[length] = '\0';
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::load(wchar_t* ws) {
  std::size_t length;
  This()->load(length);
  load_binary(ws, length * sizeof(wchar_t));
  ws[length] = L'\0';
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::load(char* s, std::size_t capacity) {
  std::size_t length;
  This()->load(length);
  if (length >= capacity) throw archive_exception(archive_exception::array_size_too_short);
  load_binary(s, length);
  s[length] = '\0';
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::load(wchar_t* ws, std::size_t capacity) {
  std::size_t length;
  This()->load(length);
  if (length >= capacity) throw archive_exception(archive_exception::array_size_too_short);
  load_binary(ws, length * sizeof(wchar_t));
  ws[length] = L'\0';
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::get_units_through_buffer(void* address,
                                                                         std::size_t units) {
  const auto wanted = static_cast<std::streamsize>(units);
  std::ios_base::iostate failure = std::ios_base::eofbit | std::ios_base::failbit;
  bool complete = false;
  try {
    complete = detail::stream_buffer_access::get(*is.rdbuf(), address, wanted) == wanted;
  } catch (...) {
    failure = std::ios_base::badbit;
  }
  if (!complete) {
    try {
      is.setstate(failure);
    } catch (...) {  // the caller's exception mask; the archive reports the failure itself
    }
    throw archive_exception(archive_exception::stream_error);
  }
}

}  // namespace archive
}  // namespace tavro
