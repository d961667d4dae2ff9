// Where a reader is in its stream, for the context of an error: taken once when the archive
// begins reading and again only when an error is reported, so reading pays nothing for it.
#pragma once

#include <cstddef>
#include <ios>
#include <istream>
#include <streambuf>
#include <string>

namespace tavro {
namespace archive {
namespace detail {

/// The position of a wide input stream relative to where it was at construction, as its
/// stream buffer reports it (`pubseekoff(0, cur)`): wide units for string streams and most
/// buffers; for a file, its bytes divided by the width of the file's encoding, or bytes where
/// the encoding has no fixed width (UTF-8).
class stream_position {
public:
  explicit stream_position(std::basic_istream<wchar_t>& is);

  /// "at offset N", `back` units before where the stream is now ("at byte N" in a file of
  /// variable width); "" when the buffer cannot tell (a pipe, a buffer that does not seek).
  std::string describe(std::basic_istream<wchar_t>& is, std::streamoff back = 0) const;

  /// "line L, column C" (1-based, in characters) of the character `back` characters before
  /// where the stream is now; "" when the buffer cannot seek. Reads the stream again from
  /// the start up to there, then puts it back where it was: a cost paid only for an error.
  std::string describe_line(std::basic_istream<wchar_t>& is, std::streamoff back = 0) const;

  /// `characters` between double quotes for a message: printable ASCII as it is (a quote or
  /// a backslash after a backslash), anything else as \u and its code in hexadecimal.
  static std::string quote(const wchar_t* characters, std::size_t count);

  /// For a file, the bytes between where its buffer reads now and the end of the file: a bound
  /// on the characters left to read. 0 for any other buffer, or when the file cannot tell. The
  /// buffer is moved to the end and back, and reads what follows anew.
  static std::size_t bytes_left_in_file(std::basic_streambuf<wchar_t>& buffer);

private:
  std::basic_streambuf<wchar_t>::pos_type start_;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
