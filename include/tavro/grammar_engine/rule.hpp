// Named parsers that definitions refer to by reference, so that rules may be defined in any
// order and may be recursive.
#pragma once

#include <memory>

#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/polymorphic_parser.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// A slot for one parser, set by assignment: `name = letter >> *name_char;`. A rule that
/// holds nothing matches nothing. Rules yield no value and are never copied; expressions
/// that use a rule keep a reference to it, which must not outlive it.
class rule : public parser<rule> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = nil_value;

  rule() = default;
  rule(const rule&) = delete;
  rule& operator=(const rule&) = delete;

  /// Replaces what the rule held by `p`.
  template <class P>
  rule& operator=(const parser<P>& p) {
    held_ = std::make_unique<concrete_parser<P>>(p.derived());
    return *this;
  }

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<> parse(scanner& s) const {
    if (!held_) return {};
    return held_->do_parse(s);
  }

private:
  std::unique_ptr<polymorphic_parser> held_;
};

/// How a combinator holds a rule: by reference, so that it sees later assignments.
class rule_reference : public parser<rule_reference> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = nil_value;

  /// Refers to `r`, which must outlive the reference.
  rule_reference(const rule& r) : rule_(&r) {}  // NOLINT(google-explicit-constructor)

  /// Matches at `s.position`; a match moves it past the characters matched.
  match_result<> parse(scanner& s) const { return rule_->parse(s); }

private:
  const rule* rule_;
};

}  // namespace grammar_engine
}  // namespace tavro
