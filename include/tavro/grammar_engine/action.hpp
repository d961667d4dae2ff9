// A parser that calls a function on each match of another.
#pragma once

#include <type_traits>
#include <utility>

#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// Matches A (`a[f]`); on a match calls f with A's value (a character, a number) or, for a
/// parser without value, with the range matched (first, one past the last). The call is
/// made at once and never undone, even when an enclosing parser fails later.
template <class A, class Function>
class action : public parser<action<A, Function>> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = typename A::value_type;

  /// Matches `a` and calls `f` on each match (`a[f]`).
  action(const A& a, Function f) : a_(a), f_(std::move(f)) {}

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<value_type> parse(scanner& s) const {
    const wchar_t* const start = s.position;
    auto m = a_.parse(s);
    if (m) {
      if constexpr (std::is_same<value_type, nil_value>::value) {
        f_(start, s.position);
      } else {
        f_(m.value());
      }
    }
    return m;
  }

private:
  A a_;
  Function f_;
};

/// `a[f]`: an action that matches `a` and calls `f` on each match.
template <class A, class Function>
action<stored_t<A>, Function> make_action(const A& a, Function f) {
  return action<stored_t<A>, Function>(stored_t<A>(a), std::move(f));
}

}  // namespace grammar_engine
}  // namespace tavro
