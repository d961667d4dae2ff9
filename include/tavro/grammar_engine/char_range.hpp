// A closed range of wide characters, the unit a character set is stored in.
#pragma once

namespace tavro {
namespace grammar_engine {

/// The characters first to last, both included.
struct char_range {
  /// The first character.
  wchar_t first;
  /// The last character.
  wchar_t last;

  /// Whether both ranges hold the same characters.
  bool operator==(const char_range& r) const { return first == r.first && last == r.last; }
  /// Whether `first` does not come after `last`.
  bool is_valid() const { return first <= last; }
  /// Whether the range holds `c`, or every character of `r`.
  ///@{
  bool contains(wchar_t c) const { return first <= c && c <= last; }
  bool contains(const char_range& r) const { return first <= r.first && r.last <= last; }
  ///@}
  /// Whether the two share a character or one begins right after the other ends; safe at the
  /// lowest and highest character values.
  bool overlaps_or_touches(const char_range& r) const {
    // Subtracting one from the larger bound cannot overflow.
    const bool r_after = r.first > last && r.first - 1 > last;
    const bool r_before = first > r.last && first - 1 > r.last;
    return !r_after && !r_before;
  }
};

}  // namespace grammar_engine
}  // namespace tavro
