// A parser of one given sequence of characters.
#pragma once

#include <string>

#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// Matches exactly its characters, in order. Narrow characters are widened as by `char_lit`.
class string_lit : public parser<string_lit> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = nil_value;

  /// Matches the characters of `s`; narrow ones stand for the wide ones of the same value.
  ///@{
  explicit string_lit(const char* s) {
    for (; *s != '\0'; ++s) text_.push_back(static_cast<wchar_t>(static_cast<signed char>(*s)));
  }
  explicit string_lit(const wchar_t* s) : text_(s) {}
  ///@}

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<> parse(scanner& s) const {
    for (const wchar_t c : text_) {
      if (s.at_end() || *s.position != c) return {};
      ++s.position;
    }
    return match_result<>(static_cast<std::ptrdiff_t>(text_.size()));
  }

private:
  std::wstring text_;
};

}  // namespace grammar_engine
}  // namespace tavro
