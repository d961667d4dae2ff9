// A parser of one parser's match followed by another's.
#pragma once

#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// Matches A, then B from where A ended (`a >> b`).
template <class A, class B>
class sequence : public parser<sequence<A, B>> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = nil_value;

  /// Matches `a`, then `b` (`a >> b`).
  sequence(const A& a, const B& b) : a_(a), b_(b) {}

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<> parse(scanner& s) const {
    const auto first = a_.parse(s);
    if (!first) return {};
    const auto second = b_.parse(s);
    if (!second) return {};
    match_result<> both(first.length());
    both.concatenate(second);
    return both;
  }

private:
  A a_;
  B b_;
};

}  // namespace grammar_engine
}  // namespace tavro
