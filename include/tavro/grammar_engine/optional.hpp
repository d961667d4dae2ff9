// A parser of a match or of nothing.
#pragma once

#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// Matches A, or the empty string where A does not match (`-a`).
template <class A>
class optional : public parser<optional<A>> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = nil_value;

  /// Matches `a`, or nothing (`-a`).
  explicit optional(const A& a) : a_(a) {}

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<> parse(scanner& s) const {
    const wchar_t* const start = s.position;
    if (const auto m = a_.parse(s)) return match_result<>(m.length());
    s.position = start;
    return match_result<>(0);
  }

private:
  A a_;
};

}  // namespace grammar_engine
}  // namespace tavro
