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

// The buffer's own idea of where it is, or -1; a buffer's exceptions are not the error being
// reported.
std::streamoff position_of(std::basic_istream<wchar_t>& is) {
  std::basic_streambuf<wchar_t>* const buffer = is.rdbuf();
  if (buffer == nullptr) return -1;
  try {
    return buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  } catch (...) {
    return -1;
  }
}

}  // namespace

stream_position::stream_position(std::basic_istream<wchar_t>& is) : start_(position_of(is)) {}

std::string stream_position::describe(std::basic_istream<wchar_t>& is,
                                      std::streamoff back) const {
  const std::streamoff now = position_of(is);
  if (start_ < 0 || now < 0) return std::string();
  std::streamoff distance = now - start_;
  // A file buffer counts the bytes of the file, not the wide units they decode to.
  if (dynamic_cast<std::basic_filebuf<wchar_t>*>(is.rdbuf()) != nullptr) {
    using codecvt = std::codecvt<wchar_t, char, std::mbstate_t>;
    const std::locale locale = is.rdbuf()->getloc();
    const int width = std::has_facet<codecvt>(locale) ? std::use_facet<codecvt>(locale).encoding() : 1;
    if (width <= 0) {
      distance -= back;
      return "at byte " + std::to_string(distance < 0 ? 0 : distance);
    }
    distance /= width;
  }
  distance -= back;
  return "at offset " + std::to_string(distance < 0 ? 0 : distance);
}

std::string stream_position::quote(const wchar_t* characters, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string quoted(1, '"');
  for (std::size_t i = 0; i != count; ++i) {
    const auto c = static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(characters[i]));
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      quoted.push_back(static_cast<char>(c));
      continue;
    }
    quoted += "\\u";
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) quoted.push_back(digits[(c >> shift) & 0xF]);
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
