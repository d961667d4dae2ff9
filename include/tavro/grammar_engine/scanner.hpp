// The position a parse has reached in a wide string, shared by every parser of one parse.
#pragma once

namespace tavro {
namespace grammar_engine {

/// The current position and the end of the wide string being matched. Parsers advance
/// `position`; those that try several ways (alternatives, repetitions) put it back.
struct scanner {
  /// The next character to match.
  const wchar_t* position;
  /// One past the last character.
  const wchar_t* end;

  /// Whether every character has been matched.
  bool at_end() const { return position == end; }
};

}  // namespace grammar_engine
}  // namespace tavro
