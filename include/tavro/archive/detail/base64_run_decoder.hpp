// Decodes the base64 text of a text or XML archive's raw block in runs read straight from a
// character buffer such as a stream buffer's get area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <tavro/archive/iterators/remove_whitespace.hpp>
#include <tavro/archive/iterators/to_6_bit.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// The bits that each character below 128 gives at each of the 4 places of a group, and a bit
/// of its own for a character that is not base64: a whole group is four look-ups and one test.
struct base64_group_bits {
  static constexpr std::uint32_t refused = 1u << 31;
  std::uint32_t bits[4][128];
  constexpr base64_group_bits() : bits() {
    for (unsigned code = 0; code < 128; ++code) {
      const int value = iterators::detail::to_6_bit<wchar_t>::value_of(code);
      for (unsigned place = 0; place < 4; ++place) {
        bits[place][code] =
            value < 0 ? refused : static_cast<std::uint32_t>(value) << (18 - 6 * place);
      }
    }
  }
};

/// Decodes `count` bytes into the buffer at `address` as the base64 decoder chain does: white
/// space (as the chain classifies it) is skipped anywhere, each base64 character adds 6 bits,
/// and each byte is stored as soon as its 8 bits are in, so that when decoding stops early
/// the buffer holds exactly the bytes decoded so far. The text of a block ends with the
/// character that completes its last byte; what follows it (the mark after a block of whole
/// groups, a line feed) is left to the caller.
///
/// `decode` takes the text in pieces of any length and goes on from there at the next call.
class base64_run_decoder {
public:
  base64_run_decoder(void* address, std::size_t count)
      : out_(static_cast<unsigned char*>(address)), end_(out_ + count) {}

  /// True once every byte of the block has been stored.
  bool complete() const { return out_ == end_; }

  /// Decodes from [next, end) and returns where it stopped: just past the character that
  /// completed the block, at `end` when the piece ran out first, or at a character that is
  /// neither base64 nor white space (which is left unread).
  const wchar_t* decode(const wchar_t* next, const wchar_t* end) {
    while (out_ != end_ && next != end) {
      if (bits_ == 0) next = decode_groups(next, end);
      if (out_ == end_ || next == end) break;
      const int value = to_6_bit::value_of(code_of(*next));
      if (value < 0) {
        if (is_text(*next)) return next;  // not white space either
        ++next;
        continue;
      }
      ++next;
      accumulator_ = accumulator_ << 6 | static_cast<unsigned>(value);
      bits_ += 6;
      if (bits_ >= 8) {
        bits_ -= 8;
        *out_++ = static_cast<unsigned char>(accumulator_ >> bits_);
      }
    }
    return next;
  }

private:
  using to_6_bit = iterators::detail::to_6_bit<wchar_t>;

  static unsigned long code_of(wchar_t c) { return static_cast<std::make_unsigned_t<wchar_t>>(c); }
  // The chain's own test for a character that is not white space.
  static bool is_text(wchar_t c) {
    return iterators::detail::remove_whitespace_predicate<wchar_t>()(c);
  }

  // Whole groups of 4 characters to 3 bytes, while the next 4 characters are all base64 and
  // 3 bytes or more are still wanted: the run between two line feeds.
  const wchar_t* decode_groups(const wchar_t* next, const wchar_t* end) {
    const auto& table = group_table;
    while (end_ - out_ >= 3 && end - next >= 4) {
      const unsigned long c0 = code_of(next[0]), c1 = code_of(next[1]), c2 = code_of(next[2]),
                          c3 = code_of(next[3]);
      if ((c0 | c1 | c2 | c3) >= 128) break;
      const std::uint32_t value = table.bits[0][c0] | table.bits[1][c1] | table.bits[2][c2] |
                                  table.bits[3][c3];
      if (value & base64_group_bits::refused) break;
      out_[0] = static_cast<unsigned char>(value >> 16);
      out_[1] = static_cast<unsigned char>(value >> 8);
      out_[2] = static_cast<unsigned char>(value);
      out_ += 3;
      next += 4;
    }
    return next;
  }

  static constexpr base64_group_bits group_table{};

  unsigned char* out_;
  unsigned char* const end_;
  unsigned accumulator_ = 0;  // the bits not yet stored are its lowest `bits_`
  unsigned bits_ = 0;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
