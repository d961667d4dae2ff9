// Encodes a block of bytes as the text of a text or XML archive's raw block, in runs written
// straight into a character buffer such as a stream buffer's put area.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>  // std::memcpy: two characters at a time

#include <tavro/archive/iterators/from_6_bit.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// The two base64 characters of each 12-bit value, so that a group of 3 bytes takes two
/// look-ups.
struct base64_character_pairs {
  wchar_t of[4096][2];
  constexpr base64_character_pairs() : of() {
    constexpr const char (&alphabet)[65] = iterators::detail::from_6_bit<char>::alphabet;
    for (unsigned value = 0; value < 4096; ++value) {
      of[value][0] = static_cast<wchar_t>(alphabet[value >> 6]);
      of[value][1] = static_cast<wchar_t>(alphabet[value & 63u]);
    }
  }
};

/// Yields exactly the characters of the base64 encoder chain over a block (standard alphabet,
/// the remaining bits of a final partial group filled with zeros, a line feed after every 72
/// characters when more follow), then one "=" when the block's length is a multiple of 3: the
/// mark that the reader's look-ahead consumes. An empty block yields nothing.
///
/// `encode` writes as much of that text as fits into a caller's buffer, in whole groups, and
/// goes on from there at the next call; the bytes are read in place and must outlive it.
class base64_run_encoder {
public:
  /// The least room in which `encode` always makes progress: a line feed and a group.
  static constexpr std::size_t minimum_room = 5;

  base64_run_encoder(const void* address, std::size_t count)
      : next_(static_cast<const unsigned char*>(address)),
        groups_end_(next_ + count / 3 * 3),
        end_(next_ + count),
        tail_pending_(count != 0) {}

  /// True once the whole text has been handed out.
  bool done() const { return !tail_pending_; }

  /// Writes the next characters of the text into `out`, at most `room` of them, and returns
  /// how many. Returns 0 only when done or when `room` is below `minimum_room`.
  std::size_t encode(wchar_t* out, std::size_t room) {
    wchar_t* p = out;
    wchar_t* const limit = out + room;
    while (next_ < groups_end_) {
      if (column_ == line_length) {
        if (static_cast<std::size_t>(limit - p) < 1 + group_characters) return written(out, p);
        *p++ = L'\n';
        column_ = 0;
      }
      const std::size_t groups =
          std::min({(line_length - column_) / group_characters,
                    static_cast<std::size_t>(groups_end_ - next_) / group_bytes,
                    static_cast<std::size_t>(limit - p) / group_characters});
      if (groups == 0) return written(out, p);
      for (std::size_t i = 0; i < groups; ++i) {
        const unsigned value = unsigned{next_[0]} << 16 | unsigned{next_[1]} << 8 | next_[2];
        std::memcpy(p, digit_pairs.of[value >> 12], sizeof digit_pairs.of[0]);
        std::memcpy(p + 2, digit_pairs.of[value & 0xFFF], sizeof digit_pairs.of[0]);
        next_ += group_bytes;
        p += group_characters;
      }
      column_ += groups * group_characters;
    }
    if (tail_pending_) {
      // One or two bytes left over give two or three characters, the first of a new line if
      // this one is full; a block of whole groups ends with the mark, on the line it ends.
      const auto left = static_cast<std::size_t>(end_ - next_);
      const std::size_t line_feed = left != 0 && column_ == line_length ? 1 : 0;
      const std::size_t needed = line_feed + (left == 0 ? 1 : left + 1);
      if (static_cast<std::size_t>(limit - p) < needed) return written(out, p);
      if (line_feed != 0) *p++ = L'\n';
      if (left == 0) {
        *p++ = L'=';
      } else {
        const unsigned value =
            unsigned{next_[0]} << 16 | (left == 2 ? unsigned{next_[1]} << 8 : 0u);
        *p++ = digit(value >> 18);
        *p++ = digit(value >> 12);
        if (left == 2) *p++ = digit(value >> 6);
        next_ = end_;
      }
      tail_pending_ = false;
    }
    return written(out, p);
  }

private:
  static constexpr std::size_t line_length = 72;
  static constexpr std::size_t group_bytes = 3;
  static constexpr std::size_t group_characters = 4;

  static constexpr const char (&alphabet)[65] = iterators::detail::from_6_bit<char>::alphabet;
  static constexpr base64_character_pairs digit_pairs{};

  static wchar_t digit(unsigned value) { return static_cast<wchar_t>(alphabet[value & 63u]); }
  static std::size_t written(const wchar_t* out, const wchar_t* p) {
    return static_cast<std::size_t>(p - out);
  }

  const unsigned char* next_;
  const unsigned char* const groups_end_;  // past the last whole group of 3 bytes
  const unsigned char* const end_;
  std::size_t column_ = 0;  // characters on the current line
  bool tail_pending_;       // the partial group or the mark is still to come
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
