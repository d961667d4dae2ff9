// Out-of-line members of basic_text_iprimitive; included by the units that instantiate it.
#pragma once

#include <cassert>
#include <charconv>  // std::from_chars: parses the classic spelling without the stream's facets
#include <cmath>    // std::fabs
#include <cstdint>
#include <limits>
#include <sstream>  // subnormal values that from_chars drops
#include <string>
#include <type_traits>

#include <tavro/archive/add_facet.hpp>
#include <tavro/archive/basic_text_iprimitive.hpp>
#include <tavro/archive/codecvt_null.hpp>
#include <tavro/archive/detail/base64_run_decoder.hpp>
#include <tavro/archive/detail/get_area_cursor.hpp>
#include <tavro/archive/detail/stream_buffer_access.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>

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

// How a message names an arithmetic type.
template <class T>
constexpr const char* arithmetic_name() {
  if (std::is_same<T, bool>::value) return "bool";
  if (std::is_same<T, short>::value) return "short";
  if (std::is_same<T, unsigned short>::value) return "unsigned short";
  if (std::is_same<T, int>::value) return "int";
  if (std::is_same<T, unsigned int>::value) return "unsigned int";
  if (std::is_same<T, long>::value) return "long";
  if (std::is_same<T, unsigned long>::value) return "unsigned long";
  if (std::is_same<T, long long>::value) return "long long";
  if (std::is_same<T, unsigned long long>::value) return "unsigned long long";
  if (std::is_same<T, float>::value) return "float";
  if (std::is_same<T, double>::value) return "double";
  if (std::is_same<T, long double>::value) return "long double";
  return "a number";
}
}  // namespace detail

template <class IStream>
basic_text_iprimitive<IStream>::basic_text_iprimitive(IStream& stream, bool no_codecvt)
    : is(stream),
      origin(stream),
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
  using iterators::dataflow_exception;
  using traits = typename IStream::traits_type;
  using area = detail::stream_buffer_access;
  auto& buffer = *is.rdbuf();
  // Like every get() of a character, the end of the input and a character read that equals
  // the end-of-file mark fail the stream.
  const auto at_end = [this] {
    is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    throw dataflow_exception(dataflow_exception::invalid_base64_character,
                             detail::exception_context::joined(
                                 position(0), "the stream ends inside a base64 block"));
  };
  // A character that is neither base64 nor white space is consumed, then refused.
  const auto refuse = [&] {
    const auto c = buffer.sbumpc();
    if (traits::eq_int_type(c, traits::eof())) at_end();
    const wchar_t character = traits::to_char_type(c);
    base64_refused(character);
  };
  detail::base64_run_decoder decoder(address, count);
  try {
    // What get() checks and flushes before each character, once for the block.
    const typename IStream::sentry ready(is, true);
    if (!ready)
      throw dataflow_exception(
          dataflow_exception::invalid_base64_character,
          detail::exception_context::joined(position(0), "the stream cannot be read"));
    while (!decoder.complete()) {
      const wchar_t* const next = area::get_next(buffer);
      const wchar_t* const end = area::get_end(buffer);
      if (next != end) {
        const wchar_t* const stop = decoder.decode(next, end);
        area::get_bump(buffer, stop - next);
        if (stop != end && !decoder.complete()) refuse();
        continue;
      }
      // An empty get area: one character read as get() reads it, which has the buffer refill
      // its area or, keeping none, hand over just that character.
      const auto c = buffer.sbumpc();
      if (traits::eq_int_type(c, traits::eof())) at_end();
      const wchar_t character = traits::to_char_type(c);
      if (decoder.decode(&character, &character + 1) == &character)
        base64_refused(character);
    }
    // The "=" after a block of whole groups: the chain's look-ahead takes it unseen.
    if (count % 3 == 0 && traits::eq_int_type(buffer.sbumpc(), traits::eof()))
      is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
  } catch (const dataflow_exception&) {
    throw;
  } catch (...) {  // the stream buffer's own failure, or the caller's exception mask
    fail_stream(std::ios_base::badbit, "the stream buffer failed");
  }
  // Only the closing look-ahead can fail without a decoding error: the "=" is missing.
  if (is.fail())
    fail_stream(std::ios_base::failbit, "the stream ends before the \"=\" closing a base64 block");
}

template <class IStream>
void basic_text_iprimitive<IStream>::base64_refused(wchar_t character) const {
  throw iterators::dataflow_exception(
      iterators::dataflow_exception::invalid_base64_character,
      detail::exception_context::joined(
          position(1), detail::stream_position::quote(&character, 1) + " in a base64 block"));
}

template <class IStream>
void basic_text_iprimitive<IStream>::load(bool& t) {
  unsigned short value;
  load_number(value);
  if (value > 1) fail_range(std::to_string(value), "bool");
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
    fail_range(std::to_string(value), "wchar_t");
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
  if (!complete)
    fail_stream(failure, failure == std::ios_base::badbit
                             ? "the stream buffer failed"
                             : "the stream ends within " + std::to_string(count) + " characters");
}

template <class IStream>
template <class T>
void basic_text_iprimitive<IStream>::load_byte(T& t) {
  short value;
  load_number(value);
  if (value < std::numeric_limits<signed char>::min() ||
      value > std::numeric_limits<unsigned char>::max())
    fail_range(std::to_string(value), "char");
  t = static_cast<T>(value);
}

template <class IStream>
template <class T>
void basic_text_iprimitive<IStream>::load_code_unit(T& t) {
  unsigned long value;
  load_number(value);
  if (value > std::numeric_limits<T>::max())
    fail_range(std::to_string(value), std::is_same<T, char16_t>::value ? "char16_t" : "char32_t");
  t = static_cast<T>(value);
}

template <class IStream>
template <class T>
void basic_text_iprimitive<IStream>::load_number(T& t) {
  check_stream();
  if (load_in_place(t)) return;
  char token[token_capacity];
  scanned scan{};
  try {
    scan = scan_number(token, std::is_floating_point<T>::value);
  } catch (...) {  // the stream buffer's own failure
    fail_stream(std::ios_base::badbit, "the stream buffer failed");
  }
  const std::size_t length = scan.length;
  const bool at_end = scan.at_end;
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
    fail_number(token, scan,
                result.ec == std::errc::result_out_of_range ||
                    (std::is_unsigned<T>::value && length > 1 && token[0] == '-' &&
                     token[1] >= '0' && token[1] <= '9'),
                detail::arithmetic_name<T>());
  if (at_end) {
    try {
      is.setstate(std::ios_base::eofbit);  // as the stream's own extraction would
    } catch (...) {
    }
  }
  t = value;
}

template <class IStream>
template <class T>
bool basic_text_iprimitive<IStream>::load_in_place(T& t) {
  using area = detail::stream_buffer_access;
  auto& buffer = *is.rdbuf();
  const wchar_t* const start = area::get_next(buffer);
  const wchar_t* const end = area::get_end(buffer);
  const wchar_t* next = start;
  while (next != end && is_space(*next)) ++next;
  // The scan below reads what scan_number reads, and stops short of `limit`: a number that
  // reaches it may go on beyond the area, or be too long for the token.
  const wchar_t* const limit =
      end - next > static_cast<std::ptrdiff_t>(token_capacity) ? next + token_capacity : end;
  if (next == limit) return false;
  const bool negative = *next == L'-';
  if (negative || *next == L'+') ++next;
  if constexpr (std::is_floating_point<T>::value) {
    if (next == limit || is_letter(*next)) return false;  // "inf", "nan": the general scan
    char token[token_capacity];
    std::size_t length = 0;
    if (negative) token[length++] = '-';
    const auto digits = [&] {
      for (; next != limit && is_digit(*next); ++next)
        token[length++] = static_cast<char>(*next);
    };
    digits();
    if (next != limit && *next == L'.') {
      token[length++] = '.';
      ++next;
      digits();
    }
    if (next != limit && (*next | 0x20) == L'e') {
      token[length++] = 'e';
      ++next;
      if (next != limit && (*next == L'-' || *next == L'+'))
        token[length++] = static_cast<char>(*next++);
      digits();
    }
    if (next == limit || (delimited_tokens && !is_space(*next))) return false;
    T value;
    const std::from_chars_result result =
        std::from_chars(token, token + length, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != token + length) return false;
    t = value;
  } else {
    if (negative && std::is_unsigned<T>::value) return false;
    // Nineteen digits cannot overflow the accumulator; longer numbers take the general scan.
    constexpr std::ptrdiff_t most_digits = std::numeric_limits<std::uint64_t>::digits10;
    const wchar_t* const digits = next;
    const wchar_t* const digits_end = limit - next > most_digits ? next + most_digits : limit;
    std::uint64_t magnitude = 0;
    for (; next != digits_end && is_digit(*next); ++next)
      magnitude = magnitude * 10 + static_cast<unsigned>(*next - L'0');
    if (next == digits || next == limit || is_digit(*next) ||
        (delimited_tokens && !is_space(*next)))
      return false;
    const auto largest = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    if (magnitude > largest + (negative ? 1 : 0)) return false;
    // Negated one short of the magnitude: the type's minimum has no positive counterpart.
    t = negative && magnitude != 0 ? static_cast<T>(-static_cast<T>(magnitude - 1) - 1)
                                   : static_cast<T>(magnitude);
  }
  area::get_bump(buffer, next - start);
  return true;
}

template <class IStream>
typename basic_text_iprimitive<IStream>::scanned basic_text_iprimitive<IStream>::scan_number(
    char* token, bool floating) {
  using traits = typename IStream::traits_type;
  using int_type = typename traits::int_type;
  detail::get_area_cursor buffer(*is.rdbuf());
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
    while (is_digit(c)) take(static_cast<char>(c));
  };

  if (c == L'-') take('-');
  else if (c == L'+') c = next();  // from_chars takes no plus sign
  if (floating && is_letter(c)) {
    while (is_letter(c)) take(static_cast<char>(c | 0x20));  // "inf", "infinity", "nan"
  } else {
    digits();
    if (floating) {
      if (c == L'.') {  // the classic point, whatever the stream's locale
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
  const bool at_end = traits::eq_int_type(c, traits::eof());
  // Cut off, or run into something else.
  if ((delimited_tokens && !is_space(c)) || too_long) return {0, length, at_end, too_long, c};
  return {length, length, at_end, false, c};
}

template <class IStream>
void basic_text_iprimitive<IStream>::check_delimiter() {
  if (!delimited_tokens) return;
  check_stream();
  using traits = typename IStream::traits_type;
  typename IStream::int_type c = traits::eof();
  try {
    c = is.rdbuf()->sgetc();
  } catch (...) {  // the stream buffer's own failure
    fail_stream(std::ios_base::badbit, "the stream buffer failed");
  }
  if (traits::eq_int_type(c, traits::eof()))
    fail_stream(std::ios_base::eofbit | std::ios_base::failbit,
                "expected white space, found the end of the stream");
  if (!is_space(c)) {
    const wchar_t character = traits::to_char_type(c);
    fail_stream(std::ios_base::failbit, "expected white space, found " +
                                            detail::stream_position::quote(&character, 1));
  }
}

template <class IStream>
std::string basic_text_iprimitive<IStream>::position(std::streamoff back) const {
  return origin.describe(is, back);
}

template <class IStream>
void basic_text_iprimitive<IStream>::fail_stream(std::ios_base::iostate state,
                                                 const std::string& what,
                                                 std::streamoff back) const {
  try {
    is.setstate(state);
  } catch (...) {  // the caller's exception mask; the archive reports the failure itself
  }
  throw archive_exception(archive_exception::stream_error,
                          detail::exception_context::joined(position(back), what));
}

template <class IStream>
void basic_text_iprimitive<IStream>::fail_before_reading() const {
  if (closing.closed()) closing.refuse_value();
  throw archive_exception(archive_exception::stream_error,
                          detail::exception_context::joined(
                              position(0), "the stream had failed before this value"));
}

template <class IStream>
void basic_text_iprimitive<IStream>::fail_number(const char* token, const scanned& scan,
                                                 bool out_of_range, const char* type_name) const {
  using traits = typename IStream::traits_type;
  const std::ios_base::iostate state =
      scan.at_end ? std::ios_base::eofbit | std::ios_base::failbit : std::ios_base::failbit;
  const auto back = static_cast<std::streamoff>(scan.taken);
  const std::string taken(token, scan.taken);
  if (out_of_range) fail_stream(state, taken + " does not fit " + type_name, back);
  if (scan.too_long)
    fail_stream(state, "expected a number, found \"" + taken + "...\", too long for one", back);
  if (scan.at_end)
    fail_stream(state, scan.taken == 0 ? "expected a number, found the end of the stream"
                                       : "the number \"" + taken + "\" is cut off by the end of "
                                         "the stream",
                back);
  // What follows, as far as the buffer holds it unread, so that the message shows the token.
  std::wstring found(taken.begin(), taken.end());
  if (!traits::eq_int_type(scan.stop, traits::eof())) {
    found.push_back(traits::to_char_type(scan.stop));
    const wchar_t* next = detail::stream_buffer_access::get_next(*is.rdbuf());
    const wchar_t* const end = detail::stream_buffer_access::get_end(*is.rdbuf());
    if (next != end && *next == traits::to_char_type(scan.stop)) ++next;
    for (; next != end && found.size() < 16 && !is_space(*next) && *next != L'<'; ++next)
      found.push_back(*next);
  }
  fail_stream(state, "expected a number, found " +
                         detail::stream_position::quote(found.data(), found.size()),
              back);
}

template <class IStream>
void basic_text_iprimitive<IStream>::fail_range(const std::string& digits,
                                                const char* type_name) const {
  fail_stream(std::ios_base::failbit, digits + " does not fit " + type_name,
              static_cast<std::streamoff>(digits.size()));
}

}  // namespace archive
}  // namespace tavro
