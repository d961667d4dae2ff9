// A parser of one match or more in a row.
#pragma once

#include <type_traits>

#include <tavro/grammar_engine/zero_or_more.hpp>

namespace tavro {
namespace grammar_engine {

/// Matches A at least once, then as often as it matches in a row (`+a`).
template <class A>
class one_or_more : public parser<one_or_more<A>> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = nil_value;

  /// Matches `a` as many times as it matches, once at least (`+a`).
  explicit one_or_more(const A& a) : a_(a), rest_(a) {}

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<> parse(scanner& s) const {
    if constexpr (std::is_same<A, char_set>::value) {
      const auto run = rest_.parse(s);  // a run of the set's characters, in one loop
      return run.length() > 0 ? run : match_result<>();
    }
    const auto first = a_.parse(s);
    if (!first) return {};
    match_result<> total(first.length());
    if (first.length() != 0) total.concatenate(rest_.parse(s));
    return total;
  }

private:
  A a_;
  zero_or_more<A> rest_;
};

}  // namespace grammar_engine
}  // namespace tavro
