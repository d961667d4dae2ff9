// A parser of the first of two parsers that matches.
#pragma once

#include <type_traits>

#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// Matches A, or else B from the same position (`a | b`). It yields the branch's value when
/// both branches yield the same type, and nothing otherwise.
template <class A, class B>
class alternative : public parser<alternative<A, B>> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = std::conditional_t<
      std::is_same<typename A::value_type, typename B::value_type>::value,
      typename A::value_type, nil_value>;

  /// Tries `a`, then `b` (`a | b`).
  alternative(const A& a, const B& b) : a_(a), b_(b) {}

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<value_type> parse(scanner& s) const {
    const wchar_t* const start = s.position;
    if (auto first = a_.parse(s)) return convert(first);
    s.position = start;
    return convert(b_.parse(s));
  }

private:
  template <class Value>
  static match_result<value_type> convert(const match_result<Value>& m) {
    if (!m) return {};
    if constexpr (std::is_same<Value, value_type>::value) {
      return m;
    } else {
      return match_result<value_type>(m.length());
    }
  }

  A a_;
  B b_;
};

}  // namespace grammar_engine
}  // namespace tavro
