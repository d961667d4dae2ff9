// Breaks the text of its base into lines of N characters by yielding a line feed between the
// N-th character of a line and the next one: the outer stage of the base64 encoder chain.
#pragma once

#include <tavro/archive/iterators/impl/iterator_adaptor.hpp>

#include <iterator>
#include <type_traits>

namespace tavro {
namespace archive {
namespace iterators {

/// Lines hold N characters and the last line the rest (1 to N). Since a copy loop compares
/// before it dereferences, a line feed comes only when another character follows: the output
/// never ends with one, and a text of exactly N characters has none. Equality is the bases'.
template <class Base, int N, class CharType = typename std::iterator_traits<Base>::value_type>
class insert_linebreaks
    : public impl::iterator_adaptor<insert_linebreaks<Base, N, CharType>, Base, CharType> {
  static_assert(N > 0, "insert_linebreaks needs a line length of at least 1");
  using adaptor = impl::iterator_adaptor<insert_linebreaks, Base, CharType>;

public:
  /// Adapts `start`: the iterator below in the chain, or anything it is made from.
  /// Copies walk on their own.
  ///@{
  template <class T,
            class = std::enable_if_t<impl::constructs_base_v<insert_linebreaks, Base, T>>>
  insert_linebreaks(T&& start)  // NOLINT(google-explicit-constructor): chains are built from it
      : adaptor(std::forward<T>(start)) {}
  insert_linebreaks(const insert_linebreaks&) = default;
  insert_linebreaks& operator=(const insert_linebreaks&) = default;
  ///@}

  /// The element at the current position: what `*` yields.
  CharType dereference() const {
    if (m_count == static_cast<unsigned>(N)) return static_cast<CharType>(10);  // line feed
    return static_cast<CharType>(*this->m_base);
  }

  /// Moves to the next element: what `++` does.
  void increment() {
    if (m_count == static_cast<unsigned>(N)) {
      m_count = 0;  // the line feed was the step; the base stays where it is
      return;
    }
    ++m_count;
    ++this->m_base;
  }

private:
  unsigned int m_count = 0;
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
