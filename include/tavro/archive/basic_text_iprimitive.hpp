// The primitive layer of the text input archives: reads back single values written as decimal
// text and blocks written as base64, and sets up the stream. The XML input archive reads
// through it too.
#pragma once

#include <cstddef>
#include <ios>
#include <istream>
#include <locale>
#include <memory>
#include <string>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/detail/ios_state_savers.hpp>
#include <tavro/archive/detail/stream_closing.hpp>
#include <tavro/archive/detail/stream_position.hpp>

namespace tavro {
namespace archive {

class load_access;

/// Reads single values from the wide input stream `is`, each skipping the white space before
/// it (space, tab, line feed, vertical tab, form feed, carriage return, whatever `skipws`
/// says) and stopping at the first character that cannot continue the number, which stays in
/// the stream. Every load reports its own failure: a number that is missing, malformed, signed
/// where the type is unsigned, or out of the type's range, and a stream that has failed or
/// ends early, throw `archive_exception` with `stream_error` and leave the stream failed
/// (the caller's exception mask does not change that); the value is left as it was. The
/// exception's context says where ("at offset 41", the offset of the token in wide units from
/// where the archive began reading) and what was expected and found ("expected a number,
/// found \"x\"", "99999999999 does not fit int").
///
/// Construction saves the stream's format flags, precision and locale, and destruction puts
/// them back. Unless `no_codecvt` is set the stream gets the classic locale plus
/// `codecvt_null<wchar_t>`; with it set, the stream keeps its own locale, whose conversion
/// facet decodes the characters. Numbers are read in the classic form either way (a "." for
/// the decimal point, no digit grouping). Floating-point values also read "inf", "infinity" and
/// "nan" (any case, with a sign), as the writers write infinities and NaNs. A `char` type reads
/// any byte value (-128 to 255) and `wchar_t` any value of 32 bits, signed or not.
template <class IStream>
class basic_text_iprimitive {
public:
  /// Reads a block of `count` bytes that the writer saved with the same `count`: its base64
  /// text, skipping white space anywhere in it, and the character after a block whose length
  /// is a multiple of 3 (the writer's "="), taken unseen. The text is decoded in runs straight
  /// from the stream buffer's get area, consuming exactly what the base64 decoder chain of the
  /// iterators consumes. A character outside base64 (consumed), or the stream ending inside
  /// the text, throws `iterators::dataflow_exception` with `invalid_base64_character`; the
  /// buffer then holds the bytes decoded so far. A missing "=", or a stream buffer that fails,
  /// throws `archive_exception` with `stream_error`.
  void load_binary(void* address, std::size_t count);

protected:
  friend class load_access;

  using stream_type = IStream;

  basic_text_iprimitive(IStream& is, bool no_codecvt);
  virtual ~basic_text_iprimitive() = default;

  /// Where the stream is, `back` units before its position now, for the context of an
  /// error: "at offset N". The XML reader, which reads through this layer, says it in lines
  /// and columns instead.
  virtual std::string position(std::streamoff back) const;

  void load(bool& t);
  void load(char& t);
  void load(signed char& t);
  void load(unsigned char& t);
  void load(wchar_t& t);
  void load(char16_t& t);
  void load(char32_t& t);
  void load(short& t);
  void load(unsigned short& t);
  void load(int& t);
  void load(unsigned int& t);
  void load(long& t);
  void load(unsigned long& t);
  void load(long long& t);
  void load(unsigned long long& t);
  void load(float& t);
  void load(double& t);
  void load(long double& t);
  void load(version_type& t) { load(t.t); }
  void load(object_id_type& t) { load(t.t); }
  void load(class_id_type& t) { load(t.t); }
  void load(tracking_type& t) { load(t.t); }

  /// Reads exactly `count` wide characters, unformatted.
  void get(wchar_t* s, std::size_t count);

  /// Throws `stream_error` when the stream has failed or the archive is closed.
  void check_stream() const {
    if (is.fail() || closing.closed()) fail_before_reading();
  }
  /// Sets `state` on the stream, whatever its exception mask, and throws `stream_error` with
  /// the position `back` units before the stream's and `what` as context.
  [[noreturn]] void fail_stream(std::ios_base::iostate state, const std::string& what,
                                std::streamoff back = 0) const;

  /// Throws `stream_error`, and fails the stream, when `delimited_tokens` is set and no white
  /// space comes next: what the archive read last was cut off by the end of the stream.
  void check_delimiter();

  IStream& is;
  detail::stream_closing closing;
  /// Whether every token must be followed by white space, as in a stream whose writer ends it
  /// with a line feed: a number that the end of the stream (or any other character) cuts short
  /// is then a `stream_error`, not a different number. Off unless the archive sets it; the
  /// archive checks its strings and blocks with `check_delimiter`.
  bool delimited_tokens = false;

private:
  static constexpr std::size_t token_capacity = 64;

  template <class T>
  void load_number(T& t);
  // A number that lies whole in the stream buffer's get area, the character after it too, read
  // straight from there. False, having consumed nothing, for anything else (a number cut by
  // the area's end, an unusual spelling, an error), which the general scan then reads.
  template <class T>
  bool load_in_place(T& t);
  // A narrow character type: any byte, in either signedness.
  template <class T>
  void load_byte(T& t);
  // char16_t or char32_t: written as an unsigned number, read back within the type's range.
  template <class T>
  void load_code_unit(T& t);
  // What scanning a number gave: its characters in the token, and where it stopped.
  struct scanned {
    std::size_t length;  // 0 for no number, a token too long or one not delimited
    std::size_t taken;   // the characters kept in the token
    bool at_end;         // the stream ended
    bool too_long;
    typename IStream::int_type stop;  // the character after it
  };
  scanned scan_number(char* token, bool floating);
  static bool is_space(typename IStream::int_type c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
  }
  // One comparison: any other character, end-of-file too, wraps around above 9.
  static bool is_digit(typename IStream::int_type c) {
    return static_cast<unsigned>(c) - unsigned{L'0'} <= 9u;
  }
  static bool is_letter(typename IStream::int_type c) {
    return (c | 0x20) >= L'a' && (c | 0x20) <= L'z';
  }
  [[noreturn]] void fail_before_reading() const;
  // A character of a base64 block, just consumed, that is not base64.
  [[noreturn]] void base64_refused(wchar_t character) const;
  // A number that did not scan or parse into a `type_name`.
  [[noreturn]] void fail_number(const char* token, const scanned& scan, bool out_of_range,
                                const char* type_name) const;
  // A value read as a wider type that is outside `type_name`.
  [[noreturn]] void fail_range(const std::string& digits, const char* type_name) const;

protected:
  /// Where the archive began reading.
  detail::stream_position origin;

private:
  detail::flags_saver<IStream> flags_saver;
  detail::precision_saver<IStream> precision_saver;

protected:
  /// The locale this layer or the archive above it imbued: always the classic locale plus a
  /// conversion facet; null when the stream keeps the caller's locale.
  std::unique_ptr<std::locale> archive_locale;

private:
  detail::locale_saver<IStream> locale_saver;
};

extern template class basic_text_iprimitive<std::basic_istream<wchar_t>>;

}  // namespace archive
}  // namespace tavro
