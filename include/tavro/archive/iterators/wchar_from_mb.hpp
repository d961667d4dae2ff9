// Converts bytes in the multi-byte encoding of the C library's current locale into wide
// characters; the XML writer runs narrow text through it, stacked on xml_escape<const char*>.
#pragma once

#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/iterators/impl/iterator_adaptor.hpp>

#include <cstdlib>  // MB_CUR_MAX
#include <cwchar>   // std::mbrtowc, std::mbstate_t
#include <type_traits>

namespace tavro {
namespace archive {
namespace iterators {

/// Yields one `wchar_t` per multi-byte character of its base, whose values are `char`. The
/// conversion happens on the first dereference of a position, or at the latest on increment:
/// the bytes of one character are gathered, advancing the base between them (at most
/// MB_CUR_MAX, and at most 9), and the base is left on the character's last byte. Bytes that
/// can begin no character are refused as soon as they are seen.
///
/// Errors throw `dataflow_exception(invalid_conversion)` and leave the iterator unusable: an
/// invalid sequence, a NUL byte, a character longer than the limit, and a character cut off by
/// the end of the range. Gathering must stop at the end of the range (a `std::string` ending
/// in the byte C3 would otherwise be read beyond its text): the iterator never reads at the
/// end position it was last compared with
/// (see impl::range_end), and every copy loop compares before it dereferences.
///
/// The conversion uses `std::mbrtowc` with a fresh state for every character: for the
/// stateless encodings of the C library's locales it gives what `mblen` / `mbtowc` give, without
/// their hidden process-wide state. It still depends on the process's current C locale.
template <class Base>
class wchar_from_mb : public impl::iterator_adaptor<wchar_from_mb<Base>, Base, wchar_t> {
  using adaptor = impl::iterator_adaptor<wchar_from_mb, Base, wchar_t>;

public:
  /// Adapts `start`: the iterator below in the chain, or anything it is made from.
  /// Copies walk on their own.
  ///@{
  template <class T, class = std::enable_if_t<impl::constructs_base_v<wchar_from_mb, Base, T>>>
  wchar_from_mb(T&& start)  // NOLINT(google-explicit-constructor): chains are built from it
      : adaptor(std::forward<T>(start)) {}
  wchar_from_mb(const wchar_from_mb&) = default;
  wchar_from_mb& operator=(const wchar_from_mb&) = default;
  ///@}

  /// The element at the current position: what `*` yields.
  wchar_t dereference() const { return dereference_impl(); }

  /// Moves to the next element: what `++` does.
  void increment() {
    dereference_impl();  // a character never read is still converted, to find its last byte
    m_full = false;
    ++this->m_base;
  }

  /// Whether both iterators stand at the same position: what `==` answers.
  bool equal(const wchar_from_mb& other) const {
    m_end.learn(other.m_base);
    other.m_end.learn(this->m_base);
    return this->m_base == other.m_base;
  }

private:
  wchar_t dereference_impl() const {
    if (!m_full) {
      m_current_value = drain();
      m_full = true;
    }
    return m_current_value;
  }

  [[noreturn]] static void fail() {
    throw dataflow_exception(dataflow_exception::invalid_conversion);
  }

  wchar_t drain() const {
    char buffer[9] = {};
    std::size_t count = 0;
    for (;;) {
      buffer[count++] = static_cast<char>(*this->m_base);
      std::mbstate_t state{};
      wchar_t result = 0;
      const std::size_t length = std::mbrtowc(&result, buffer, count, &state);
      if (length == static_cast<std::size_t>(-2)) {  // incomplete so far: gather one more byte
        const std::size_t limit = MB_CUR_MAX < sizeof buffer ? MB_CUR_MAX : sizeof buffer;
        if (count >= limit) fail();
        ++this->m_base;
        if (m_end.reached(this->m_base)) fail();  // the range ends inside the character
        continue;
      }
      if (length == static_cast<std::size_t>(-1) || length == 0) fail();  // invalid, or NUL
      return result;
    }
  }

  mutable wchar_t m_current_value = 0;
  mutable bool m_full = false;
  impl::range_end<Base> m_end{this->m_base};
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
