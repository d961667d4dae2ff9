// Regroups a sequence of InputBits-bit values into OutputBits-bit values, most significant bits
// first: 8 to 6 for the base64 encoder, 6 to 8 for the decoder.
#pragma once

#include <tavro/archive/iterators/impl/iterator_adaptor.hpp>

#include <cstdint>
#include <iterator>
#include <type_traits>

namespace tavro {
namespace archive {
namespace iterators {

/// Yields values of type `CharType` holding `OutputBits` bits each, taken from the low
/// `InputBits` bits of each element of `Base` in order (the higher bits of an element are never
/// taken, so a sign-extended `char` reads as its unsigned value). Dereferencing a position
/// twice does not repeat the work.
///
/// A final partial group: the encoder's loop stops when the base reaches the end of the block,
/// so the last value may need bits from the position just past it. Those bits are zero (RFC
/// 4648), and that position is never read, provided the iterator has been compared with the end
/// iterator, as every copy loop does before it dereferences (see impl::range_end). Without such
/// a comparison (the decoder's counted loop over a stream) every element is read as it comes.
template <class Base, int OutputBits, int InputBits,
          class CharType = typename std::iterator_traits<Base>::value_type>
class transform_width
    : public impl::iterator_adaptor<transform_width<Base, OutputBits, InputBits, CharType>, Base,
                                    CharType> {
  static_assert(OutputBits > 0 && OutputBits <= 32 && InputBits > 0 && InputBits <= 32,
                "transform_width regroups values of 1 to 32 bits");
  using adaptor = impl::iterator_adaptor<transform_width, Base, CharType>;
  using buffer_type = std::remove_cv_t<typename std::iterator_traits<Base>::value_type>;

public:
  /// Adapts `start`: the iterator below in the chain, or anything it is made from.
  /// Copies walk on their own.
  ///@{
  template <class T, class = std::enable_if_t<impl::constructs_base_v<transform_width, Base, T>>>
  transform_width(T&& start)  // NOLINT(google-explicit-constructor): chains are built from it
      : adaptor(std::forward<T>(start)) {}
  transform_width(const transform_width&) = default;
  transform_width& operator=(const transform_width&) = default;
  ///@}

  /// The element at the current position: what `*` yields.
  CharType dereference() const {
    if (m_full) return static_cast<CharType>(m_current_value);
    const CharType value = fill();
    m_current_value = static_cast<std::uint32_t>(value);
    m_full = true;
    return value;
  }

  /// Moves to the next element: what `++` does.
  void increment() {
    m_displacement += OutputBits;
    // With OutputBits <= InputBits at most one element is passed, so the loop runs once at most.
    constexpr int passes = OutputBits <= InputBits ? 1 : OutputBits / InputBits + 1;
    for (int pass = 0; pass < passes && m_displacement >= unsigned{InputBits}; ++pass) {
      m_displacement -= InputBits;
      if (m_displacement == 0) m_bufferfull = false;
      if (!m_bufferfull) ++this->m_base;
    }
    m_full = false;
  }

  /// Whether both iterators stand at the same position: what `==` answers.
  bool equal(const transform_width& other) const {
    m_end.learn(other.m_base);
    other.m_end.learn(this->m_base);
    return this->m_base == other.m_base;
  }

private:
  static std::uint32_t low_bits(std::uint32_t v, unsigned n) {
    return n >= 32 ? v : v & ((std::uint32_t{1} << n) - 1);
  }

  static std::uint32_t bits_of(buffer_type element) {
    return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<buffer_type>>(element));
  }

  // The element at the base, or zero bits for the end of the range, which is not read.
  buffer_type read_base() const {
    return m_end.reached(this->m_base) ? buffer_type() : *this->m_base;
  }

  // Assembles one output value; leaves the base on the element its last bits came from. The
  // plain loop (take what the current element still holds, advance, repeat), with the first
  // and last elements taken out of it so that the encoder's and the decoder's values, which
  // straddle at most two elements, run as straight-line code: the same reads and advances in
  // the same order.
  CharType fill() const {
    unsigned bcount = InputBits - m_displacement;
    if (!m_bufferfull) {
      m_buffer = read_base();
      m_bufferfull = true;
      bcount = InputBits;
    }
    if (bcount >= unsigned{OutputBits}) {
      const std::uint32_t value = bits_of(m_buffer) >> (bcount - OutputBits);
      return static_cast<CharType>(low_bits(value, OutputBits));
    }
    std::uint32_t retval = low_bits(bits_of(m_buffer), bcount);
    unsigned missing_bits = OutputBits - bcount;
    for (;;) {
      ++this->m_base;
      m_buffer = read_base();
      if (missing_bits <= unsigned{InputBits}) break;
      retval = retval << InputBits | low_bits(bits_of(m_buffer), InputBits);
      missing_bits -= InputBits;
    }
    return static_cast<CharType>(
        retval << missing_bits |
        low_bits(bits_of(m_buffer) >> (InputBits - missing_bits), missing_bits));
  }

  // The CharType value, kept in a full word: as a char field it shared a word of the iterator
  // that g++ reloaded whole right after storing the byte, a store-forwarding stall that cost
  // more than the rest of the encoder together.
  mutable std::uint32_t m_current_value = 0;
  unsigned m_displacement = 0;
  mutable buffer_type m_buffer{};
  mutable bool m_full = false;
  mutable bool m_bufferfull = false;
  impl::range_end<Base> m_end{this->m_base};
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
