// The storage of a character set: sorted, disjoint ranges of wide characters.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <vector>

#include <tavro/grammar_engine/char_range.hpp>

namespace tavro {
namespace grammar_engine {

/// Ranges sorted by `first`, no two of which overlap or touch: [a, b] and [b+1, c] are kept
/// as [a, c], so that a character set has one representation. Membership of an ASCII
/// character, by far the most frequent in practice, is a bit test; others search the ranges.
class range_list {
public:
  /// Adds the characters of `r`, which must be a valid range.
  void add(const char_range& r) {
    assert(r.is_valid());
    auto found = std::lower_bound(ranges_.begin(), ranges_.end(), r.first,
                                  [](const char_range& a, wchar_t c) { return a.first < c; });
    if (found != ranges_.end() && found->contains(r)) return;
    if (found != ranges_.begin() && std::prev(found)->contains(r)) return;
    auto widened = ranges_.end();
    if (found != ranges_.begin() && std::prev(found)->overlaps_or_touches(r)) {
      widened = std::prev(found);
    } else if (found != ranges_.end() && found->overlaps_or_touches(r)) {
      widened = found;
    }
    mark_ascii(r, true);
    if (widened == ranges_.end()) {
      ranges_.insert(found, r);
      return;
    }
    widened->first = std::min(widened->first, r.first);
    widened->last = std::max(widened->last, r.last);
    auto next = std::next(widened);
    auto folded = next;
    while (folded != ranges_.end() && widened->overlaps_or_touches(*folded)) {
      widened->last = std::max(widened->last, folded->last);
      ++folded;
    }
    ranges_.erase(next, folded);
  }

  /// Takes the characters of `r` out of every stored range.
  void remove(const char_range& r) {
    assert(r.is_valid());
    mark_ascii(r, false);
    std::vector<char_range> kept;
    kept.reserve(ranges_.size() + 1);
    for (const char_range& stored : ranges_) {
      if (stored.last < r.first || stored.first > r.last) {
        kept.push_back(stored);
        continue;
      }
      if (stored.first < r.first) kept.push_back({stored.first, static_cast<wchar_t>(r.first - 1)});
      if (stored.last > r.last) kept.push_back({static_cast<wchar_t>(r.last + 1), stored.last});
    }
    ranges_.swap(kept);
  }

  /// Whether `c` is in one of the ranges.
  bool contains(wchar_t c) const {
    if (c >= 0 && c < 128) return (ascii_[c >> 6] >> (c & 63) & 1) != 0;
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                                  [](wchar_t x, const char_range& a) { return x < a.first; });
    return after != ranges_.begin() && c <= std::prev(after)->last;
  }

  /// The ranges, in ascending order, none touching another.
  const std::vector<char_range>& ranges() const { return ranges_; }

  /// Every value of the wide character type.
  static char_range everything() {
    return {std::numeric_limits<wchar_t>::min(), std::numeric_limits<wchar_t>::max()};
  }

private:
  void mark_ascii(const char_range& r, bool member) {
    if (r.last < 0 || r.first > 127) return;
    for (wchar_t c = std::max<wchar_t>(r.first, 0); c <= std::min<wchar_t>(r.last, 127); ++c) {
      const std::uint64_t bit = std::uint64_t{1} << (c & 63);
      if (member) ascii_[c >> 6] |= bit; else ascii_[c >> 6] &= ~bit;
    }
  }

  std::vector<char_range> ranges_;
  std::uint64_t ascii_[2] = {0, 0};  // bit c: whether ASCII character c is in the set
};

}  // namespace grammar_engine
}  // namespace tavro
