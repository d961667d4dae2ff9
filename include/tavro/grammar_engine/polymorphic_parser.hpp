// The interface through which a rule holds a parser of any type.
#pragma once

#include <memory>

#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// A parser behind a virtual call: the one dispatch a parse makes, at each rule it enters.
class polymorphic_parser {
public:
  virtual ~polymorphic_parser() = default;
  /// Matches as the parser held does, without its value.
  virtual match_result<> do_parse(scanner& s) const = 0;
  /// A copy of the parser held.
  virtual std::unique_ptr<polymorphic_parser> clone() const = 0;
};

/// Holds a parser of type P behind `polymorphic_parser`.
template <class P>
class concrete_parser final : public polymorphic_parser {
public:
  /// Holds a copy of `p`.
  explicit concrete_parser(const P& p) : p_(p) {}

  match_result<> do_parse(scanner& s) const override {
    const auto m = p_.parse(s);
    return m ? match_result<>(m.length()) : match_result<>();
  }
  std::unique_ptr<polymorphic_parser> clone() const override {
    return std::make_unique<concrete_parser>(p_);
  }

private:
  P p_;
};

}  // namespace grammar_engine
}  // namespace tavro
