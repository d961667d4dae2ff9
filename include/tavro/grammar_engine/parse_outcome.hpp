// The result of matching a whole wide string, and the call that makes one.
#pragma once

#include <cstddef>

#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// Where matching stopped, whether it matched (`hit`), whether it matched all of the input
/// (`full`), and how many characters it matched.
struct parse_outcome {
  /// Where matching stopped.
  const wchar_t* stop;
  /// Whether it matched.
  bool hit;
  /// Whether it matched all of the input.
  bool full;
  /// How many characters it matched.
  std::ptrdiff_t length;
};

/// Matches `p` against [first, last) from its first character; it need not take all of it.
template <class P>
parse_outcome parse(const wchar_t* first, const wchar_t* last, const parser<P>& p) {
  scanner s{first, last};
  const auto m = p.derived().parse(s);
  const bool hit = static_cast<bool>(m);
  return {s.position, hit, hit && s.position == last, hit ? m.length() : 0};
}

}  // namespace grammar_engine
}  // namespace tavro
