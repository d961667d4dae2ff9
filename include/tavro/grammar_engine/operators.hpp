// The notation of grammar definitions, and everything a grammar is written with:
//     a >> b    a, then b               a | b    a, or else b from the same position
//     -a        a or nothing            *a       a zero or more times
//     +a        a one or more times     a[f]     a, then f on its match (action.hpp)
// Operands are parsers (char_lit, string_lit, char_set, the number parsers, rules, and
// expressions of them). Rules are held by reference, everything else by value.
#pragma once

#include <tavro/grammar_engine/action.hpp>
#include <tavro/grammar_engine/alternative.hpp>
#include <tavro/grammar_engine/char_lit.hpp>
#include <tavro/grammar_engine/char_set.hpp>
#include <tavro/grammar_engine/decimal_int.hpp>
#include <tavro/grammar_engine/one_or_more.hpp>
#include <tavro/grammar_engine/optional.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/rule.hpp>
#include <tavro/grammar_engine/sequence.hpp>
#include <tavro/grammar_engine/string_lit.hpp>
#include <tavro/grammar_engine/unsigned_number.hpp>
#include <tavro/grammar_engine/zero_or_more.hpp>

namespace tavro {
namespace grammar_engine {

/// `a >> b`: matches `a`, then `b`.
template <class A, class B>
sequence<stored_t<A>, stored_t<B>> operator>>(const parser<A>& a, const parser<B>& b) {
  return {stored_t<A>(a.derived()), stored_t<B>(b.derived())};
}

/// `a | b`: matches `a` or, if `a` does not match, `b`.
template <class A, class B>
alternative<stored_t<A>, stored_t<B>> operator|(const parser<A>& a, const parser<B>& b) {
  return {stored_t<A>(a.derived()), stored_t<B>(b.derived())};
}

/// `-a`: matches `a`, or nothing.
template <class A>
optional<stored_t<A>> operator-(const parser<A>& a) {
  return optional<stored_t<A>>(stored_t<A>(a.derived()));
}

/// `*a`: matches `a` as many times as it matches, maybe none.
template <class A>
zero_or_more<stored_t<A>> operator*(const parser<A>& a) {
  return zero_or_more<stored_t<A>>(stored_t<A>(a.derived()));
}

/// `+a`: matches `a` as many times as it matches, once at least.
template <class A>
one_or_more<stored_t<A>> operator+(const parser<A>& a) {
  return one_or_more<stored_t<A>>(stored_t<A>(a.derived()));
}

}  // namespace grammar_engine
}  // namespace tavro
