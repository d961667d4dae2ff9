// Maps each 6-bit value of its base to the base64 character for it: the second stage of the
// encoder chain, over transform_width<const char*, 6, 8, char>.
#pragma once

#include <tavro/archive/iterators/from_6_bit.hpp>
#include <tavro/archive/iterators/impl/iterator_adaptor.hpp>

#include <iterator>
#include <type_traits>

namespace tavro {
namespace archive {
namespace iterators {

/// Dereferencing yields `detail::from_6_bit` of the base's value; increment and equality are
/// the base's.
template <class Base, class CharType = typename std::iterator_traits<Base>::value_type>
class base64_from_binary
    : public impl::iterator_adaptor<base64_from_binary<Base, CharType>, Base, CharType> {
  using adaptor = impl::iterator_adaptor<base64_from_binary, Base, CharType>;

public:
  /// Adapts `start`: the iterator below in the chain, or anything it is made from.
  /// Copies walk on their own.
  ///@{
  template <class T,
            class = std::enable_if_t<impl::constructs_base_v<base64_from_binary, Base, T>>>
  base64_from_binary(T&& start)  // NOLINT(google-explicit-constructor): chains are built from it
      : adaptor(std::forward<T>(start)) {}
  base64_from_binary(const base64_from_binary&) = default;
  base64_from_binary& operator=(const base64_from_binary&) = default;
  ///@}

  /// The element at the current position: what `*` yields.
  CharType dereference() const {
    return detail::from_6_bit<CharType>()(static_cast<CharType>(*this->m_base));
  }
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
