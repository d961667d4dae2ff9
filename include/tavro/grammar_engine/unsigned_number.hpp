// Parsers of unsigned 32-bit numbers in decimal or hexadecimal digits.
#pragma once

#include <cstdint>
#include <cwctype>  // std::iswdigit, std::iswxdigit, std::towlower

#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// The value of a digit of radix 10 or 16, or -1 for a character that is none.
inline int digit_value(wchar_t c, unsigned radix) {
  const auto w = static_cast<std::wint_t>(c);
  if (std::iswdigit(w)) return static_cast<int>(c - L'0');
  if (radix == 16 && std::iswxdigit(w)) return static_cast<int>(std::towlower(w) - L'a') + 10;
  return -1;
}

/// Matches one or more digits of `Radix` (no sign, no prefix, leading zeros allowed) and
/// yields their value; a number beyond the 32-bit unsigned range does not match.
template <unsigned Radix>
class unsigned_number : public parser<unsigned_number<Radix>> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = std::uint32_t;

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<std::uint32_t> parse(scanner& s) const {
    constexpr std::uint32_t highest = UINT32_MAX;
    std::uint32_t value = 0;
    std::ptrdiff_t digits = 0;
    for (; !s.at_end(); ++s.position, ++digits) {
      const int digit = digit_value(*s.position, Radix);
      if (digit < 0) break;
      const auto d = static_cast<std::uint32_t>(digit);
      if (value > (highest - d) / Radix) return {};
      value = value * Radix + d;
    }
    if (digits == 0) return {};
    return {digits, value};
  }
};

/// A decimal and a hexadecimal number.
///@{
using decimal_uint = unsigned_number<10>;
using hex_uint = unsigned_number<16>;
///@}

}  // namespace grammar_engine
}  // namespace tavro
