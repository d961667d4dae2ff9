// Skips the elements of its base for which a predicate is false; the base of remove_whitespace.
#pragma once

#include <tavro/archive/iterators/impl/iterator_adaptor.hpp>

#include <iterator>
#include <type_traits>

namespace tavro {
namespace archive {
namespace iterators {

/// Skipping happens on dereference: the first dereference of a position advances the base
/// while the predicate is false for its current value. Increment moves the base by exactly one
/// element, so an iterator that is advanced without being dereferenced skips nothing.
/// Equality is the bases'.
template <class Predicate, class Base>
class filter_iterator
    : public impl::iterator_adaptor<filter_iterator<Predicate, Base>, Base,
                                    typename std::iterator_traits<Base>::value_type> {
  using value = typename std::iterator_traits<Base>::value_type;
  using adaptor = impl::iterator_adaptor<filter_iterator, Base, value>;

public:
  /// Adapts `start`: the iterator below in the chain, or anything it is made from.
  /// Copies walk on their own.
  ///@{
  template <class T, class = std::enable_if_t<impl::constructs_base_v<filter_iterator, Base, T>>>
  filter_iterator(T&& start)  // NOLINT(google-explicit-constructor): chains are built from it
      : adaptor(std::forward<T>(start)) {}
  /// Copies walk on their own.
  filter_iterator(const filter_iterator&) = default;
  /// Copies walk on their own.
  filter_iterator& operator=(const filter_iterator&) = default;
  ///@}

  /// The element at the current position: what `*` yields.
  value dereference() const {
    if (!m_full) {
      while (!m_predicate(*this->m_base)) ++this->m_base;
      m_full = true;
    }
    return *this->m_base;
  }

  /// Moves to the next element: what `++` does.
  void increment() {
    m_full = false;
    ++this->m_base;
  }

private:
  Predicate m_predicate{};
  mutable bool m_full = false;
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
