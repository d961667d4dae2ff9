// A parser of one given character.
#pragma once

#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// Matches one character equal to its own and yields it. A narrow character is widened with
/// sign extension, so a byte of 0x80 or more matches no character of that code.
class char_lit : public parser<char_lit> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = wchar_t;

  /// Matches `c`; a narrow character stands for the wide one of the same value.
  ///@{
  explicit char_lit(char c) : c_(static_cast<wchar_t>(static_cast<signed char>(c))) {}
  explicit char_lit(wchar_t c) : c_(c) {}
  ///@}

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<wchar_t> parse(scanner& s) const {
    if (s.at_end() || *s.position != c_) return {};
    return {1, *s.position++};
  }

private:
  wchar_t c_;
};

}  // namespace grammar_engine
}  // namespace tavro
