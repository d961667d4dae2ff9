// Base for iterators that replace some characters of a sequence by replacement strings and
// yield the replacement one character at a time; xml_escape is the one the library uses.
#pragma once

#include <tavro/archive/iterators/impl/iterator_adaptor.hpp>

#include <iterator>
#include <type_traits>

namespace tavro {
namespace archive {
namespace iterators {

/// `Derived` supplies `fill(bstart, bend) const`: it inspects the character at the base
/// position and either points `bstart` / `bend` at the bounds of that character's replacement
/// and returns the replacement's first character, or leaves them null and returns the
/// character itself.
///
/// Reading is lazy: a position is inspected on its first dereference (or on an increment that
/// was not preceded by one), never on construction and never by a comparison. So an end
/// iterator never reads the end position, and a range need not be followed by a terminator:
/// an eager form would read the end position on construction, and over a sub-range ending on
/// a reserved character would walk that character's replacement past the end. Over the
/// NUL-terminated ranges that the XML writer hands it, both forms yield the same characters.
///
/// Equality: false while this iterator (the left operand) walks a replacement, so the
/// replacement of the last character is yielded in full before a copy loop stops; otherwise
/// the base positions decide. The other iterator's state is not consulted.
template <class Derived, class Base>
class escape
    : public impl::iterator_adaptor<
          Derived, Base, std::remove_cv_t<typename std::iterator_traits<Base>::value_type>> {
public:
  /// The character type of the base iterator, and of the replacements.
  using base_value_type = std::remove_cv_t<typename std::iterator_traits<Base>::value_type>;

  /// The element at the current position: what `*` yields.
  base_value_type dereference() const {
    if (!m_full) fill_current();
    return m_current_value;
  }

  /// Moves to the next element: what `++` does.
  void increment() {
    if (!m_full) fill_current();  // an unread character still has its replacement walked
    if (m_bnext != nullptr && ++m_bnext < m_bend) {
      m_current_value = *m_bnext;
      return;
    }
    ++this->m_base;
    m_bnext = nullptr;
    m_bend = nullptr;
    m_full = false;
  }

  /// Whether both iterators stand at the same position: what `==` answers.
  bool equal(const Derived& other) const {
    if (m_bnext != nullptr || m_bend != nullptr) return false;
    return this->m_base == other.m_base;
  }

protected:
  using adaptor = impl::iterator_adaptor<Derived, Base, base_value_type>;

  /// Adapts `start`: the iterator below in the chain, or anything it is made from.
  /// Copies walk on their own.
  ///@{
  template <class T>
  explicit escape(T&& start) : adaptor(std::forward<T>(start)) {}
  escape(const escape&) = default;
  escape& operator=(const escape&) = default;
  ///@}

private:
  void fill_current() const {
    m_current_value = static_cast<const Derived&>(*this).fill(m_bnext, m_bend);
    m_full = true;
  }

  mutable const base_value_type* m_bnext = nullptr;  // next character of the replacement
  mutable const base_value_type* m_bend = nullptr;   // one past the replacement's last
  mutable base_value_type m_current_value{};
  mutable bool m_full = false;  // the current position has been inspected
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
