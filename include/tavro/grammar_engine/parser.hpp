// The base of every parser of the grammar engine, and what the combinators keep of an operand.
//
// A parser is a value with `value_type` and `match_result<value_type> parse(scanner&) const`,
// derived from `parser<Itself>`. Combinators (operators.hpp) hold their operands by value,
// except rules, which they hold by reference, so that rules may refer to each other and to
// themselves.
#pragma once

#include <utility>

namespace tavro {
namespace grammar_engine {

class rule;
class rule_reference;

/// What a combinator keeps of an operand of type T.
template <class T>
struct stored {
  /// What is kept.
  using type = T;
};
/// A rule is kept by reference, so that rules may refer to each other and to themselves.
template <>
struct stored<rule> {
  /// What is kept.
  using type = rule_reference;
};
/// What a combinator keeps of an operand of type T.
template <class T>
using stored_t = typename stored<T>::type;

/// Marks `Derived` as a parser, for the combinator operators, and attaches actions:
/// `p[f]` matches what p matches and then calls f (see action.hpp).
template <class Derived>
class parser {
public:
  /// This parser as its own type.
  const Derived& derived() const { return static_cast<const Derived&>(*this); }

  /// `p[f]`: matches what p matches and calls `f` on each match.
  template <class Function>
  auto operator[](Function f) const {
    return make_action(derived(), std::move(f));
  }

protected:
  parser() = default;
};

}  // namespace grammar_engine
}  // namespace tavro
