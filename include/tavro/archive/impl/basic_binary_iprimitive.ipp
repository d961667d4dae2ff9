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
    : is(stream), archive_locale(), stream_base(stream), locale_saver(stream), origin(stream) {
  if (!no_codecvt) {
    archive_locale.reset(add_facet(std::locale::classic(), new codecvt_null<wchar_t>));
    is.imbue(*archive_locale);
  }
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::init() {
  const unsigned char required_sizes[] = {4, 4, 4, 8};  // int, long, float, double
  const char* const names[] = {"int", "long", "float", "double"};
  for (std::size_t i = 0; i != 4; ++i) {
    unsigned char size;
    This()->load(size);
    if (size != required_sizes[i])
      This()->throw_load_error(archive_exception::incompatible_native_format,
                               std::string(names[i]) + " takes " + std::to_string(size) +
                                   " bytes in the archive, " + std::to_string(required_sizes[i]) +
                                   " here");
  }
  int byte_order_mark;
  This()->load(byte_order_mark);
  if (byte_order_mark != 1)
    This()->throw_load_error(archive_exception::incompatible_native_format,
                             "the archive's byte order is not this machine's");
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
  if (length >= capacity) too_short(length, capacity);
  load_binary(s, length);
  s[length] = '\0';
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::load(wchar_t* ws, std::size_t capacity) {
  std::size_t length;
  This()->load(length);
  if (length >= capacity) too_short(length, capacity);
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
    This()->throw_load_error(archive_exception::stream_error,
                             failure == std::ios_base::badbit
                                 ? std::string("the stream buffer failed")
                                 : "expected " + std::to_string(units) +
                                       " more units, found the end of the stream");
  }
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::fail_before_reading() {
  if (closing.closed()) closing.refuse_value();
  This()->throw_load_error(archive_exception::stream_error,
                           "the stream had failed before this value");
}

template <class Archive, class IStream>
void basic_binary_iprimitive<Archive, IStream>::too_short(std::size_t length,
                                                          std::size_t capacity) {
  This()->throw_load_error(archive_exception::array_size_too_short,
                           "a string of " + std::to_string(length) +
                               " characters for a buffer of " + std::to_string(capacity));
}

}  // namespace archive
}  // namespace tavro
