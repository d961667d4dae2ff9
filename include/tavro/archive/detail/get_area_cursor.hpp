// Reads a wide stream buffer one character at a time without a virtual call per character,
// for the text readers' number scanner.
#pragma once

#include <streambuf>

#include <tavro/archive/detail/stream_buffer_access.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Reads a wide stream buffer one character at a time, straight from its get area while that
/// holds characters (a number is scanned without a call per character), through `sgetc` /
/// `sbumpc` when the buffer has to refill it or keeps no get area at all. What was read is
/// given back to the buffer at destruction.
class get_area_cursor {
public:
  using buffer_type = std::basic_streambuf<wchar_t>;
  using traits_type = buffer_type::traits_type;
  using int_type = buffer_type::int_type;

  explicit get_area_cursor(buffer_type& buffer) : buffer_(buffer) { take_area(); }
  ~get_area_cursor() { give_back(); }
  get_area_cursor(const get_area_cursor&) = delete;
  get_area_cursor& operator=(const get_area_cursor&) = delete;

  /// The current character, or end-of-file.
  int_type peek() {
    if (next_ != end_) return traits_type::to_int_type(*next_);
    give_back();
    const int_type c = buffer_.sgetc();
    if (traits_type::eq_int_type(c, traits_type::eof())) return c;
    take_area();
    unbuffered_ = next_ == end_;
    return c;
  }
  /// Steps past the character that `peek` returned.
  void advance() {
    if (next_ != end_) {
      ++next_;
    } else if (unbuffered_) {
      buffer_.sbumpc();
      unbuffered_ = false;
    }
  }

private:
  using area = stream_buffer_access;

  void take_area() {
    start_ = next_ = area::get_next(buffer_);
    end_ = area::get_end(buffer_);
  }
  void give_back() {
    area::get_bump(buffer_, static_cast<int>(next_ - start_));
    start_ = next_;
  }

  buffer_type& buffer_;
  wchar_t* start_ = nullptr;
  wchar_t* next_ = nullptr;
  wchar_t* end_ = nullptr;
  bool unbuffered_ = false;
};

}  // namespace detail

}  // namespace archive
}  // namespace tavro
