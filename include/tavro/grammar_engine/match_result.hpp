// The outcome of one parser at one position: no match, or a match of some length that may
// carry a value (the character matched, the number parsed).
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>

namespace tavro {
namespace grammar_engine {

/// The value type of parsers that yield no value.
struct nil_value {};

/// No match, or a match of `length()` characters with `value()`.
template <class Value = nil_value>
class match_result {
public:
  /// What a match carries.
  using value_type = Value;

  /// No match.
  match_result() = default;
  /// A match of `length` characters, carrying `value` or none.
  ///@{
  match_result(std::ptrdiff_t length, Value value) : length_(length), value_(std::move(value)) {}
  explicit match_result(std::ptrdiff_t length) : length_(length) {}
  ///@}

  /// Whether it is a match.
  explicit operator bool() const { return length_ >= 0; }
  /// How many characters matched.
  std::ptrdiff_t length() const { return length_; }
  /// What the match carries.
  const Value& value() const { return value_; }

  /// Adds the length of a match that directly follows this one.
  template <class Other>
  void concatenate(const match_result<Other>& other) {
    assert(*this && other);
    length_ += other.length();
  }

private:
  std::ptrdiff_t length_ = -1;
  Value value_{};
};

}  // namespace grammar_engine
}  // namespace tavro
