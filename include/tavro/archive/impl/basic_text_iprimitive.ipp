// Out-of-line members of basic_text_iprimitive; included by the units that instantiate it.
#pragma once

#include <cassert>
#include <charconv>  // std::from_chars: parses the classic spelling without the stream's facets
#include <cmath>    // std::fabs
#include <limits>
#include <sstream>  // subnormal values that from_chars drops
#include <string>
#include <type_traits>

#include <tavro/archive/add_facet.hpp>
#include <tavro/archive/basic_text_iprimitive.hpp>
#include <tavro/archive/codecvt_null.hpp>
#include <tavro/archive/detail/get_area_cursor.hpp>
#include <tavro/archive/iterators/binary_from_base64.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/iterators/istream_iterator.hpp>
#include <tavro/archive/iterators/remove_whitespace.hpp>
#include <tavro/archive/iterators/transform_width.hpp>

namespace tavro {
namespace archive {
namespace detail {
// from_chars may report a subnormal value as out of range (libstdc++ does for long double), and
// drop it. The classic locale's stream extraction keeps it; anything else stays refused.
template <class T>
std::errc parse_subnormal(const char* token, std::size_t length, T& value) {
  std::istringstream text(std::string(token, length));
  text.imbue(std::locale::classic());
  T parsed{};
  text >> parsed;
  if (!text || text.peek() != std::char_traits<char>::eof() || parsed == 0 ||
      std::fabs(parsed) >= std::numeric_limits<T>::min())
    return std::errc::result_out_of_range;
  value = parsed;
  return std::errc();
}
}  // namespace detail

template <class IStream>
basic_text_iprimitive<IStream>::basic_text_iprimitive(IStream& stream, bool no_codecvt)
    : is(stream),
      flags_saver(stream),
      precision_saver(stream),
      archive_locale(),
      locale_saver(stream) {
  if (!no_codecvt) {
    archive_locale.reset(add_facet(std::locale::classic(), new codecvt_null<wchar_t>));
    is.imbue(*archive_locale);
  }
  is.unsetf(std::ios_base::boolalpha);
}

template <class IStream>
void basic_text_iprimitive<IStream>::load_binary(void* address, std::size_t count) {
  if (count == 0) return;
  assert(static_cast<std::size_t>((std::numeric_limits<std::streamsize>::max)()) >
         (count + sizeof(wchar_t) - 1) / sizeof(wchar_t));
  check_stream();
  using namespace iterators;
  using decoder =
      transform_width<binary_from_base64<remove_whitespace<istream_iterator<wchar_t>>, wchar_t>,
                      8, 6, wchar_t>;
  char* const bytes = static_cast<char*>(address);
  try {
    decoder it{istream_iterator<wchar_t>(is)};
    for (std::size_t i = 0; i + 1 < count; ++i, ++it) bytes[i] = static_cast<char>(*it);
    bytes[count - 1] = static_cast<char>(*it);
    // The "=" after a block whose length is a multiple of 3: the look-ahead takes it unseen.
    if (count % 3 == 0) ++it;
  } catch (const dataflow_exception&) {
    throw;
  } catch (...) {  // the caller's exception mask on the stream's own reads
    fail_stream(std::ios_base::badbit);
  }
  // Only the closing look-ahead can fail without a decoding error: the "=" is missing.
  if (is.fail()) throw archive_exception(archive_exception::stream_error);
}

template <class IStream>
void basic_text_iprimitive<IStream>::load(bool& t) {
  unsigned short value;
  load_number(value);
  if (value > 1) fail_stream(std::ios_base::failbit);
  t = value != 0;
}

template <class IStream>
void basic_text_iprimitive<IStream>::load(char& t) { load_byte(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(signed char& t) { load_byte(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(unsigned char& t) { load_byte(t); }

template <class IStream>
void basic_text_iprimitive<IStream>::load(wchar_t& t) {
  // Written as a signed number; a reader of the same width may see it as unsigned.
  using signed_type = std::make_signed_t<wchar_t>;
  using unsigned_type = std::make_unsigned_t<wchar_t>;
  long long value;
  load_number(value);
  if (value < std::numeric_limits<signed_type>::min() ||
      value > static_cast<long long>(std::numeric_limits<unsigned_type>::max()))
    fail_stream(std::ios_base::failbit);
  t = value < 0 ? static_cast<wchar_t>(static_cast<signed_type>(value))
                : static_cast<wchar_t>(static_cast<unsigned_type>(value));
}

template <class IStream>
void basic_text_iprimitive<IStream>::load(char16_t& t) { load_code_unit(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(char32_t& t) { load_code_unit(t); }

template <class IStream>
void basic_text_iprimitive<IStream>::load(short& t) { load_number(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(unsigned short& t) { load_number(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(int& t) { load_number(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(unsigned int& t) { load_number(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(long& t) { load_number(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(unsigned long& t) { load_number(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(long long& t) { load_number(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(unsigned long long& t) { load_number(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(float& t) { load_number(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(double& t) { load_number(t); }
template <class IStream>
void basic_text_iprimitive<IStream>::load(long double& t) { load_number(t); }

template <class IStream>
void basic_text_iprimitive<IStream>::get(wchar_t* s, std::size_t count) {
  check_stream();
  if (count == 0) return;
  const auto wanted = static_cast<std::streamsize>(count);
  std::ios_base::iostate failure = std::ios_base::eofbit | std::ios_base::failbit;
  bool complete = false;
  try {
    complete = detail::stream_buffer_access::get(*is.rdbuf(), s, wanted) == wanted;
  } catch (...) {
    failure = std::ios_base::badbit;
  }
  if (!complete) fail_stream(failure);
}

template <class IStream>
template <class T>
void basic_text_iprimitive<IStream>::load_byte(T& t) {
  short value;
  load_number(value);
  if (value < std::numeric_limits<signed char>::min() ||
      value > std::numeric_limits<unsigned char>::max())
    fail_stream(std::ios_base::failbit);
  t = static_cast<T>(value);
}

template <class IStream>
template <class T>
void basic_text_iprimitive<IStream>::load_code_unit(T& t) {
  unsigned long value;
  load_number(value);
  if (value > std::numeric_limits<T>::max()) fail_stream(std::ios_base::failbit);
  t = static_cast<T>(value);
}

template <class IStream>
template <class T>
void basic_text_iprimitive<IStream>::load_number(T& t) {
  check_stream();
  char token[token_capacity];
  std::size_t length = 0;
  bool at_end = false;
  try {
    length = scan_number(token, std::is_floating_point<T>::value, at_end);
  } catch (...) {  // the stream buffer's own failure
    fail_stream(std::ios_base::badbit);
  }
  T value{};
  std::from_chars_result result{token, std::errc::invalid_argument};
  if (length != 0) {
    if constexpr (std::is_floating_point<T>::value) {
      result = std::from_chars(token, token + length, value, std::chars_format::general);
      if (result.ec == std::errc::result_out_of_range)
        result = {token + length, detail::parse_subnormal(token, length, value)};
    } else {
      result = std::from_chars(token, token + length, value);
    }
  }
  // An unsigned type takes no minus sign: from_chars refuses it, where a stream would wrap.
  if (result.ec != std::errc() || result.ptr != token + length)
    fail_stream(at_end ? std::ios_base::eofbit | std::ios_base::failbit : std::ios_base::failbit);
  if (at_end) {
    try {
      is.setstate(std::ios_base::eofbit);  // as the stream's own extraction would
    } catch (...) {
    }
  }
  t = value;
}

template <class IStream>
std::size_t basic_text_iprimitive<IStream>::scan_number(char* token, bool floating,
                                                        bool& at_end) {
  using traits = typename IStream::traits_type;
  using int_type = typename traits::int_type;
  detail::get_area_cursor buffer(*is.rdbuf());
  wchar_t point = L'.';
  wchar_t separator = L'\0';
  bool grouped = false;
  if (!archive_locale) {
    const auto& punctuation = std::use_facet<std::numpunct<wchar_t>>(is.getloc());
    point = punctuation.decimal_point();
    separator = punctuation.thousands_sep();
    grouped = !punctuation.grouping().empty();
  }
  auto is_space = [](int_type c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); };
  auto is_digit = [](int_type c) { return c >= L'0' && c <= L'9'; };
  auto is_letter = [](int_type c) { return (c | 0x20) >= L'a' && (c | 0x20) <= L'z'; };

  auto next = [&] {
    buffer.advance();
    return buffer.peek();
  };
  int_type c = buffer.peek();
  while (is_space(c)) c = next();
  std::size_t length = 0;
  bool too_long = false;
  auto take = [&](char character) {
    if (length < token_capacity) token[length++] = character; else too_long = true;
    c = next();
  };
  auto digits = [&] {
    const std::size_t first = length;
    for (;;) {
      if (is_digit(c)) take(static_cast<char>(c));
      else if (grouped && length > first && c == static_cast<int_type>(separator)) c = next();
      else break;
    }
  };

  if (c == L'-') take('-');
  else if (c == L'+') c = next();  // from_chars takes no plus sign
  if (floating && is_letter(c)) {
    while (is_letter(c)) take(static_cast<char>(c | 0x20));  // "inf", "infinity", "nan"
  } else {
    digits();
    if (floating) {
      if (c == static_cast<int_type>(point)) {
        take('.');
        digits();
      }
      if (c == L'e' || c == L'E') {
        take('e');
        if (c == L'-' || c == L'+') take(static_cast<char>(c));
        digits();
      }
    }
  }
  at_end = traits::eq_int_type(c, traits::eof());
  return too_long ? 0 : length;
}

template <class IStream>
void basic_text_iprimitive<IStream>::fail_stream(std::ios_base::iostate state) {
  try {
    is.setstate(state);
  } catch (...) {  // the caller's exception mask; the archive reports the failure itself
  }
  throw archive_exception(archive_exception::stream_error);
}

}  // namespace archive
}  // namespace tavro
