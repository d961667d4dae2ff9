// Skips white space (as the C library's iswspace classifies it under the current C locale) in
// front of every character that is looked at: the decoder chain's stage over the stream.
#pragma once

#include <tavro/archive/iterators/filter_iterator.hpp>

#include <cwctype>  // std::iswspace
#include <iterator>
#include <type_traits>

namespace tavro {
namespace archive {
namespace iterators {
namespace detail {

/// True for a character that is not white space. In the "C" locale the white space is space,
/// horizontal tab, line feed, vertical tab, form feed and carriage return. The stream's
/// end-of-file value is not white space, so a decoder never skips past the end of its stream.
template <class CharType>
struct remove_whitespace_predicate {
  bool operator()(CharType t) const {
    const auto code = static_cast<std::make_unsigned_t<CharType>>(t);
    // A letter, a digit, "+" or "/" -- every character of a base64 text -- is white space in no
    // locale (POSIX keeps the space class apart from alpha, digit and graph), so the library
    // call is left for the rest.
    if (code < 128 && is_base64_character(static_cast<unsigned char>(code))) return true;
    return !std::iswspace(static_cast<std::wint_t>(code));
  }

private:
  static bool is_base64_character(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '/';
  }
};

}  // namespace detail

/// A filter_iterator that drops white space; no fields of its own.
template <class Base>
class remove_whitespace
    : public filter_iterator<
          detail::remove_whitespace_predicate<typename std::iterator_traits<Base>::value_type>,
          Base> {
  using filter = filter_iterator<
      detail::remove_whitespace_predicate<typename std::iterator_traits<Base>::value_type>, Base>;

public:
  /// Adapts `start`: the iterator below in the chain, or anything it is made from.
  /// Copies walk on their own.
  ///@{
  template <class T,
            class = std::enable_if_t<impl::constructs_base_v<remove_whitespace, Base, T>>>
  remove_whitespace(T&& start)  // NOLINT(google-explicit-constructor): chains are built from it
      : filter(std::forward<T>(start)) {}
  remove_whitespace(const remove_whitespace&) = default;
  remove_whitespace& operator=(const remove_whitespace&) = default;
  ///@}

  /// Steps to the next character that is not white space. These yield this type, not its
  /// filter_iterator base.
  ///@{
  remove_whitespace& operator++() {
    filter::increment();
    return *this;
  }
  remove_whitespace operator++(int) {
    remove_whitespace old(*this);
    filter::increment();
    return old;
  }
  ///@}
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
