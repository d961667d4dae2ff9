// The primitive layer of the text output archives: single values as decimal text, blocks of
// raw bytes as base64, and the stream set-up. The XML output archive writes through it too.
#pragma once

#include <cstddef>
#include <locale>
#include <memory>
#include <ostream>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/detail/ios_state_savers.hpp>

namespace tavro {
namespace archive {

class save_access;

/// Writes single values into the wide output stream `os` as decimal text, and raw blocks as
/// base64. Every write reports its own failure: when the stream has failed already, or does
/// not take what is written, it throws `archive_exception` with `stream_error` (the caller's
/// exception mask does not change that).
///
/// Construction saves the stream's format flags, precision and locale, and destruction puts
/// them back (the archive above flushes the stream first, unless a save has failed). Unless
/// `no_codecvt` is set the stream gets the classic locale plus `codecvt_null<wchar_t>`, so
/// that each wide character reaches a file as its own bytes; with it set, the stream keeps its
/// own locale, whose conversion facet encodes the characters. Numbers never follow the
/// stream's locale: while the layer exists they are written in classic decimal (a "." for the
/// decimal point, no digit grouping), with the default float field, no show-positive,
/// show-base, show-point or upper-case letters, and bools as 0 and 1, whatever the caller left
/// set: the readers parse exactly that.
///
/// `float` is written with 9 significant digits and `double` with 17 (`long double` with its
/// `max_digits10`), enough for every value to come back exactly; infinities and NaNs are
/// written "inf", "-inf", "nan", "-nan". `char` types and `wchar_t` are written as numbers.
template <class OStream>
class basic_text_oprimitive {
public:
  /// Writes `c` as one wide character.
  void put(int c);
  /// Writes the zero-terminated `s`, each narrow character as the wide character of its byte
  /// value (so ASCII text is written as it reads).
  void put(const char* s);
  /// Writes `count` narrow characters, each as the wide character of its byte value, 0 to 255:
  /// every byte comes back unchanged, whatever the locale.
  void put(const char* s, std::size_t count);
  /// Writes `count` wide characters as they are.
  void put(const wchar_t* s, std::size_t count);

  /// Writes `count` bytes from `address` as a line feed, then their base64 text (standard
  /// alphabet, a line feed after every 72 characters when more follow), then one "=" when
  /// `count` is a multiple of 3 and none otherwise (the mark the reader's decoder consumes):
  /// the characters of the base64 encoder chain of the iterators, encoded in runs straight
  /// into the stream buffer's put area. Writes nothing when `count` is 0.
  void save_binary(const void* address, std::size_t count);

protected:
  friend class save_access;

  using stream_type = OStream;

  basic_text_oprimitive(OStream& os, bool no_codecvt);
  ~basic_text_oprimitive();

  void save(bool t);
  void save(char t);
  void save(signed char t);
  void save(unsigned char t);
  void save(wchar_t t);
  void save(char16_t t) { save(static_cast<unsigned int>(t)); }
  void save(char32_t t) { save(static_cast<unsigned int>(t)); }
  void save(short t);
  void save(unsigned short t);
  void save(int t);
  void save(unsigned int t);
  void save(long t);
  void save(unsigned long t);
  void save(long long t);
  void save(unsigned long long t);
  void save(float t);
  void save(double t);
  void save(long double t);
  void save(const version_type& t) { save(t.t); }
  void save(const object_id_type& t) { save(t.t); }
  void save(const object_reference_type& t) { save(t.t); }
  void save(const class_id_type& t) { save(t.t); }
  void save(const class_id_reference_type& t) { save(t.t); }
  void save(const tracking_type& t) { save(t.t); }

  /// Flushes the stream, dropping any exception: the archive's last write, from a destructor.
  void flush_quietly();

  /// Throws `stream_error` when the stream has failed.
  void check_stream() const {
    if (os.fail()) throw archive_exception(archive_exception::stream_error);
  }

  OStream& os;

private:
  template <class T>
  void save_number(T t);
  // Writes `count` wide characters to the stream buffer; a refusal fails the stream and throws.
  void write(const wchar_t* s, std::size_t count);
  [[noreturn]] void fail_stream();

  detail::flags_saver<OStream> flags_saver;
  detail::precision_saver<OStream> precision_saver;

protected:
  /// The locale this layer or the archive above it imbued: always the classic locale plus a
  /// conversion facet; null when the stream keeps the caller's locale.
  std::unique_ptr<std::locale> archive_locale;

private:
  detail::locale_saver<OStream> locale_saver;
};

extern template class basic_text_oprimitive<std::basic_ostream<wchar_t>>;

}  // namespace archive
}  // namespace tavro
