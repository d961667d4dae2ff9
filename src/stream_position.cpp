#include <tavro/archive/detail/stream_position.hpp>

#include <cwchar>  // std::mbstate_t
#include <fstream>
#include <locale>
#include <streambuf>
#include <type_traits>

namespace tavro {
namespace archive {
namespace detail {

namespace {

using buffer_type = std::basic_streambuf<wchar_t>;
using traits = buffer_type::traits_type;
using codecvt = std::codecvt<wchar_t, char, std::mbstate_t>;

// The buffer's own idea of where it is, or -1; a buffer's exceptions are not the error being
// reported.
buffer_type::pos_type position_of(const std::basic_istream<wchar_t>& is) {
  buffer_type* const buffer = is.rdbuf();
  if (buffer == nullptr) return buffer_type::pos_type(-1);
  try {
    return buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  } catch (...) {
    return buffer_type::pos_type(-1);
  }
}

// The width in bytes of each wide unit in the buffer's positions: 1 for buffers that count
// wide units, the encoding's width for a file, 0 for a file of variable width.
int position_width(const buffer_type& buffer) {
  if (dynamic_cast<const std::basic_filebuf<wchar_t>*>(&buffer) == nullptr) return 1;
  const std::locale locale = buffer.getloc();
  if (!std::has_facet<codecvt>(locale)) return 1;
  const int width = std::use_facet<codecvt>(locale).encoding();
  return width < 0 ? 0 : width;
}

// The bytes that `c` takes in the file's encoding.
std::streamoff external_length(const codecvt& conversion, wchar_t c) {
  std::mbstate_t state{};
  const wchar_t* from_next = nullptr;
  char bytes[16];
  char* to_next = bytes;
  conversion.out(state, &c, &c + 1, from_next, bytes, bytes + sizeof bytes, to_next);
  return to_next > bytes ? to_next - bytes : 1;
}

}  // namespace

stream_position::stream_position(std::basic_istream<wchar_t>& is) : start_(position_of(is)) {}

std::string stream_position::describe(std::basic_istream<wchar_t>& is,
                                      std::streamoff back) const {
  const std::streamoff now = position_of(is);
  const std::streamoff start = start_;
  if (start < 0 || now < 0) return std::string();
  const int width = position_width(*is.rdbuf());
  std::streamoff distance = (width == 0 ? now - start : (now - start) / width) - back;
  if (distance < 0) distance = 0;
  return (width == 0 ? "at byte " : "at offset ") + std::to_string(distance);
}

std::string stream_position::describe_line(std::basic_istream<wchar_t>& is,
                                           std::streamoff back) const {
  const buffer_type::pos_type now = position_of(is);
  if (std::streamoff(start_) < 0 || std::streamoff(now) < 0) return std::string();
  buffer_type& buffer = *is.rdbuf();
  const int width = position_width(buffer);
  const std::streamoff distance = std::streamoff(now) - std::streamoff(start_);
  unsigned long long line = 1, column = 1;
  try {
    if (buffer.pubseekpos(start_, std::ios_base::in) != start_) return std::string();
    // The characters to read again: from the distance, or, in a file of variable width, by
    // converting each back to its bytes until they make up the distance.
    std::streamoff characters = width == 0 ? 0 : distance / width;
    if (width == 0) {
      const codecvt& conversion = std::use_facet<codecvt>(buffer.getloc());
      for (std::streamoff bytes = 0; bytes < distance; ++characters) {
        const traits::int_type c = buffer.sbumpc();
        if (traits::eq_int_type(c, traits::eof())) break;
        bytes += external_length(conversion, traits::to_char_type(c));
      }
      buffer.pubseekpos(start_, std::ios_base::in);
    }
    bool after_return = false;
    for (std::streamoff i = 0; i < characters - back; ++i) {
      const traits::int_type c = buffer.sbumpc();
      if (traits::eq_int_type(c, traits::eof())) break;
      // A line ends at a line feed, a carriage return, or both together.
      if (c == L'\n' && after_return) {
        after_return = false;
        continue;
      }
      after_return = c == L'\r';
      if (c == L'\n' || c == L'\r') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    buffer.pubseekpos(now, std::ios_base::in);
  } catch (...) {  // a buffer's own failure: the error being reported matters more
    return std::string();
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::size_t stream_position::bytes_left_in_file(buffer_type& buffer) {
  if (dynamic_cast<std::basic_filebuf<wchar_t>*>(&buffer) == nullptr) return 0;
  const auto failed = buffer_type::pos_type(buffer_type::off_type(-1));
  try {
    const buffer_type::pos_type here = buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == failed) return 0;
    const buffer_type::pos_type end = buffer.pubseekoff(0, std::ios_base::end, std::ios_base::in);
    if (buffer.pubseekpos(here, std::ios_base::in) == failed || end == failed || end < here)
      return 0;
    return static_cast<std::size_t>(end - here);
  } catch (...) {  // the buffer's own failure: nothing is known
    return 0;
  }
}

std::string stream_position::quote(const wchar_t* characters, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string quoted(1, '"');
  for (std::size_t i = 0; i != count; ++i) {
    const auto c =
        static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(characters[i]));
    if (c == '"' || c == '\\') quoted.push_back('\\');
    if (c >= 0x20 && c < 0x7F) {
      quoted.push_back(static_cast<char>(c));
      continue;
    }
    quoted += "\\u";
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
      quoted.push_back(digits[(c >> shift) & 0xF]);
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
