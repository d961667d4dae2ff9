// Maps each base64 character of its base to its 6-bit value: the decoder chain's stage over
// remove_whitespace<istream_iterator<wchar_t>>. A character outside the base64 set throws
// dataflow_exception(invalid_base64_character).
#pragma once

#include <tavro/archive/iterators/impl/iterator_adaptor.hpp>
#include <tavro/archive/iterators/to_6_bit.hpp>

#include <iterator>
#include <type_traits>

namespace tavro {
namespace archive {
namespace iterators {

/// Dereferencing yields `detail::to_6_bit` of the base's value; increment and equality are the
/// base's.
template <class Base, class CharType = typename std::iterator_traits<Base>::value_type>
class binary_from_base64
    : public impl::iterator_adaptor<binary_from_base64<Base, CharType>, Base, CharType> {
  using adaptor = impl::iterator_adaptor<binary_from_base64, Base, CharType>;

public:
  /// Adapts `start`: the iterator below in the chain, or anything it is made from.
  /// Copies walk on their own.
  ///@{
  template <class T,
            class = std::enable_if_t<impl::constructs_base_v<binary_from_base64, Base, T>>>
  binary_from_base64(T&& start)  // NOLINT(google-explicit-constructor): chains are built from it
      : adaptor(std::forward<T>(start)) {}
  binary_from_base64(const binary_from_base64&) = default;
  binary_from_base64& operator=(const binary_from_base64&) = default;
  ///@}

  /// The element at the current position: what `*` yields.
  CharType dereference() const {
    return detail::to_6_bit<CharType>()(static_cast<CharType>(*this->m_base));
  }
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
