// Converts wide characters into bytes of the multi-byte encoding of the C library's current
// locale; the XML reader runs the wide strings it has read through it.
#pragma once

#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/iterators/impl/iterator_adaptor.hpp>

#include <climits>  // MB_LEN_MAX
#include <cstring>  // std::memcpy
#include <cwchar>   // std::wcrtomb, std::mbstate_t
#include <type_traits>

namespace tavro {
namespace archive {
namespace iterators {

/// Yields the bytes of each wide character of its base in turn. A character is converted on
/// its first dereference; an increment that was not preceded by one skips the character
/// without converting it. A character that the current locale cannot represent, or one that
/// would need more than 9 bytes, throws `dataflow_exception(invalid_conversion)` and yields
/// nothing. Equality: false while the left operand walks the bytes of a character, otherwise
/// the base positions decide.
///
/// The conversion uses `std::wcrtomb` with a fresh state for every character (what `wctomb`
/// gives for the stateless encodings of the C library's locales, without its hidden state),
/// into a buffer of MB_LEN_MAX bytes, so that nothing is ever written past `m_buffer`.
template <class Base>
class mb_from_wchar : public impl::iterator_adaptor<mb_from_wchar<Base>, Base, char> {
  using adaptor = impl::iterator_adaptor<mb_from_wchar, Base, char>;

public:
  /// Adapts `start`: the iterator below in the chain, or anything it is made from.
  /// Copies walk on their own.
  ///@{
  template <class T, class = std::enable_if_t<impl::constructs_base_v<mb_from_wchar, Base, T>>>
  mb_from_wchar(T&& start)  // NOLINT(google-explicit-constructor): chains are built from it
      : adaptor(std::forward<T>(start)) {}
  mb_from_wchar(const mb_from_wchar&) = default;
  mb_from_wchar& operator=(const mb_from_wchar&) = default;
  ///@}

  /// The element at the current position: what `*` yields.
  char dereference() const { return dereference_impl(); }

  /// Moves to the next element: what `++` does.
  void increment() {
    if (++m_bnext < m_bend) return;  // more bytes of the same character
    m_bnext = 0;
    m_bend = 0;
    ++this->m_base;
    m_full = false;
  }

  /// Whether both iterators stand at the same position: what `==` answers.
  bool equal(const mb_from_wchar& other) const {
    if (m_bend != 0 || m_bnext != 0) return false;
    return this->m_base == other.m_base;
  }

private:
  char dereference_impl() const {
    if (!m_full) {
      fill();
      m_full = true;
    }
    return m_buffer[m_bnext];
  }

  void fill() const {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t count = std::wcrtomb(bytes, static_cast<wchar_t>(*this->m_base), &state);
    if (count == static_cast<std::size_t>(-1) || count == 0 || count > sizeof m_buffer)
      throw dataflow_exception(dataflow_exception::invalid_conversion);
    std::memcpy(m_buffer, bytes, count);
    m_bend = static_cast<int>(count);
    m_bnext = 0;
  }

  mutable int m_bend = 0;   // bytes the current character converted to; 0 while unconverted
  mutable int m_bnext = 0;  // index in m_buffer of the next byte to yield
  mutable char m_buffer[9] = {};
  mutable bool m_full = false;
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
