// A parser of signed 32-bit decimal numbers.
#pragma once

#include <cstdint>

#include <tavro/grammar_engine/unsigned_number.hpp>

namespace tavro {
namespace grammar_engine {

/// Matches an optional "+" or "-" and one or more decimal digits, and yields the number; one
/// outside the 32-bit signed range (-2147483648 is inside) does not match. On no match the
/// position is where the number would have begun.
class decimal_int : public parser<decimal_int> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = std::int32_t;

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<std::int32_t> parse(scanner& s) const {
    const wchar_t* const start = s.position;
    auto fail = [&] {
      s.position = start;
      return match_result<std::int32_t>();
    };
    if (s.at_end()) return fail();
    const bool negative = *s.position == L'-';
    if (negative || *s.position == L'+') ++s.position;
    std::int32_t value = 0;
    const wchar_t* const first_digit = s.position;
    for (; !s.at_end(); ++s.position) {
      const int digit = digit_value(*s.position, 10);
      if (digit < 0) break;
      if (negative) {
        if (value < (INT32_MIN + digit) / 10) return fail();
        value = value * 10 - digit;
      } else {
        if (value > (INT32_MAX - digit) / 10) return fail();
        value = value * 10 + digit;
      }
    }
    if (s.position == first_digit) return fail();
    return {s.position - start, value};
  }
};

}  // namespace grammar_engine
}  // namespace tavro
