// Sets of wide characters, as parsers of one character: built from definition strings such as
// L"A-Za-z_", joined, and complemented.
#pragma once

#include <memory>

#include <tavro/grammar_engine/char_range.hpp>
#include <tavro/grammar_engine/match_result.hpp>
#include <tavro/grammar_engine/parser.hpp>
#include <tavro/grammar_engine/range_list.hpp>
#include <tavro/grammar_engine/scanner.hpp>

namespace tavro {
namespace grammar_engine {

/// A set of wide characters with value semantics; copies share their ranges until one of them
/// changes. As a parser it matches one character of the set and yields it.
class char_set : public parser<char_set> {
public:
  /// The value a match carries (`nil_value` for none).
  using value_type = wchar_t;

  /// The empty set.
  char_set() : ranges_(std::make_shared<range_list>()) {}
  /// The set of `c` alone.
  explicit char_set(wchar_t c) : char_set() { add(c); }
  /// From a definition string: a character, "-" and a character stand for the range between
  /// them; every other character, and a "-" at the very end, for itself. So L"a-c-e" is
  /// [a-e] and L"?>" holds "?" and ">".
  explicit char_set(const wchar_t* definition) : char_set() {
    wchar_t c = *definition;
    if (c == L'\0') return;
    for (;;) {
      wchar_t next = *++definition;
      if (next == L'-') {
        const wchar_t last = *++definition;
        if (last == L'\0') {
          add(c);
          add(L'-');
          return;
        }
        add({c, last});
        next = last;
      } else {
        add(c);
      }
      c = next;
      if (c == L'\0') return;
    }
  }

  /// Adds `c`, or the characters of the valid range `r`.
  ///@{
  void add(wchar_t c) { add({c, c}); }
  void add(const char_range& r) { writable().add(r); }
  ///@}

  /// This set and `other`, or `c`, together.
  ///@{
  char_set with(const char_set& other) const {
    char_set joined = *this;
    for (const char_range& r : other.ranges_->ranges()) joined.add(r);
    return joined;
  }
  char_set with(wchar_t c) const {
    char_set joined = *this;
    joined.add(c);
    return joined;
  }
  ///@}
  /// Every character outside this set.
  char_set complement() const {
    char_set rest;
    rest.add(range_list::everything());
    for (const char_range& r : ranges_->ranges()) rest.writable().remove(r);
    return rest;
  }

  /// Whether `c` is in the set.
  bool contains(wchar_t c) const { return ranges_->contains(c); }
  /// The ranges the set holds.
  const range_list& ranges() const { return *ranges_; }

  /// Matches one character of the set, and yields it.
  match_result<wchar_t> parse(scanner& s) const {
    if (s.at_end() || !contains(*s.position)) return {};
    return {1, *s.position++};
  }

private:
  range_list& writable() {
    if (ranges_.use_count() > 1) ranges_ = std::make_shared<range_list>(*ranges_);
    return *ranges_;
  }

  std::shared_ptr<range_list> ranges_;  // shared_ptr counts its references atomically
};

}  // namespace grammar_engine
}  // namespace tavro
