// The common skeleton of every dataflow iterator: a base iterator, the operators built from the
// class's own dereference / increment / equal, and the range-end record of the iterators that
// read ahead. Not for users; each iterator header includes it.
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace tavro {
namespace archive {
namespace iterators {
namespace impl {

/// True when an adaptor `Self` over `Base` may be constructed from an argument of type `T`:
/// `Base` is constructible from it and it is not a `Self` (which is what copying is for).
template <class Self, class Base, class T>
inline constexpr bool constructs_base_v =
    !std::is_same_v<std::decay_t<T>, Self> && std::is_constructible_v<Base, T&&>;

/// Single-pass iterator over `Base` yielding values of type `Value`. `Derived` supplies
/// `dereference()`, `increment()` and `equal(other)` (the defaults here forward to the base);
/// comparing a with b calls a's `equal` with b, so the left operand's state decides.
///
/// The base is `mutable` because several adaptors convert lazily: the first dereference of a
/// position reads (and may advance) the base, and dereferencing a const iterator must work.
template <class Derived, class Base, class Value>
class iterator_adaptor {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = std::remove_cv_t<Value>;
  using difference_type = std::ptrdiff_t;
  using pointer = const value_type*;
  using reference = Value;  // a copy, never a reference into the iterator
  using base_type = Base;

  reference operator*() const { return self().dereference(); }
  Derived& operator++() {
    self().increment();
    return self();
  }
  Derived operator++(int) {
    Derived old(self());
    self().increment();
    return old;
  }
  friend bool operator==(const Derived& a, const Derived& b) { return a.equal(b); }
  friend bool operator!=(const Derived& a, const Derived& b) { return !a.equal(b); }

  const Base& base() const { return m_base; }

  // The defaults, for adaptors that change only what is seen.
  bool equal(const Derived& other) const { return m_base == other.m_base; }
  void increment() { ++m_base; }

protected:
  template <class T>
  explicit iterator_adaptor(T&& start) : m_base(std::forward<T>(start)) {}

  Base& base_reference() const { return m_base; }

  mutable Base m_base;

private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
  Derived& self() { return static_cast<Derived&>(*this); }
};

/// Where the range of an iterator that reads ahead of its position ends, as far as it knows.
///
/// The archives' compositions construct each iterator from a single position and drive it with a
/// copy loop (`while (begin != end) { *out = *begin; ++begin; }`), so the only moment at which
/// the advancing iterator meets the end of its range is the comparison, which the loop always
/// makes before it dereferences. An iterator that must look past its current element
/// (`transform_width` filling a group, `wchar_from_mb` gathering the bytes of a character)
/// therefore records the position it was last compared with, on either side of the comparison,
/// and never reads at that position. An iterator that has never been compared (the decoder
/// chain, driven by a counted loop over a stream) has no recorded end and reads as it goes.
/// The price of the rule: comparing an iterator with a position inside its range makes that
/// position its end, so compare the advancing iterator with the end of its range only.
template <class Base>
class range_end {
public:
  // Starts with no known end; the starting position only gives the field a valid value.
  explicit range_end(const Base& start) : m_end(start) {}

  void learn(const Base& end) const {
    m_end = end;
    m_known = true;
  }
  /// Whether `position` stands on the recorded end; the position is the left operand.
  bool reached(const Base& position) const { return m_known && position == m_end; }

private:
  mutable Base m_end;
  mutable bool m_known = false;
};

}  // namespace impl
}  // namespace iterators
}  // namespace archive
}  // namespace tavro
