// A parser of as many consecutive matches as there are, possibly none.
#pragma once

#include <type_traits>

#include <tavro/grammar_engine/char_set.hpp>
#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// Matches A as often as it matches in a row (`*a`), greedily, never giving characters back.
/// A loop, not a recursion: any number of repetitions costs no stack. It stops at a match of
/// no characters, which would otherwise repeat for ever.
template <class A>
class zero_or_more : public parser<zero_or_more<A>> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = nil_value;

  /// Matches `a` as many times as it matches, maybe none (`*a`).
  explicit zero_or_more(const A& a) : a_(a) {}

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<> parse(scanner& s) const {
    if constexpr (std::is_same<A, char_set>::value) {
      // A run of characters of a set, the commonest repetition, without a match per character.
      const wchar_t* const start = s.position;
      while (!s.at_end() && a_.contains(*s.position)) ++s.position;
      return match_result<>(s.position - start);
    }
    match_result<> total(0);
    for (;;) {
      const wchar_t* const start = s.position;
      const auto m = a_.parse(s);
      if (!m) {
        s.position = start;
        return total;
      }
      total.concatenate(m);
      if (m.length() == 0) return total;
    }
  }

private:
  A a_;
};

}  // namespace grammar_engine
}  // namespace tavro
