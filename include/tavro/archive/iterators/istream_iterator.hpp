// Reads a wide (or narrow) input stream one element at a time, eagerly: the innermost stage of
// the base64 decoder chain.
#pragma once

#include <ios>
#include <istream>
#include <iterator>
#include <string>  // std::char_traits

namespace tavro {
namespace archive {
namespace iterators {

/// Construction from a stream reads the first element at once, and every increment reads the
/// next one as the stream's unformatted `get()` does (its `skipws` setting plays no part).
/// When a read leaves the stream not good the iterator becomes an end iterator: later
/// increments do nothing, and dereferencing keeps yielding the last value read, which after a
/// failed read is the stream's end-of-file value. So after a decode the stream stands right
/// after the last element the chain has read. Two iterators are equal when both are ends or
/// both read the same stream.
template <class Element>
class istream_iterator {
public:
  /// The types of a standard input iterator over `Element`s, and of the stream it reads.
  ///@{
  using iterator_category = std::input_iterator_tag;
  using value_type = Element;
  using difference_type = std::ptrdiff_t;
  using pointer = const Element*;
  using reference = Element;
  using istream_type = std::basic_istream<Element>;
  ///@}

  /// An end iterator.
  istream_iterator() = default;
  /// Reads the first element of `is` at once; the iterator becomes an end iterator once the
  /// stream is no longer good.
  istream_iterator(istream_type& is)  // NOLINT(google-explicit-constructor): chains start here
      : m_istream(&is), m_ios(&is) {
    increment();
  }
  /// Copies stand on the same stream.
  ///@{
  istream_iterator(const istream_iterator&) = default;
  istream_iterator& operator=(const istream_iterator&) = default;
  ///@}

  /// The element read last.
  Element dereference() const { return m_current_value; }

  /// Reads the next element.
  void increment() {
    if (m_istream == nullptr) return;
    if (plain()) {
      get_from_buffer();
      return;
    }
    m_current_value = static_cast<Element>(m_istream->get());
    if (!m_istream->good()) m_istream = nullptr;
  }

  /// Whether both are end iterators, or on the same stream and neither at its end.
  bool equal(const istream_iterator& other) const { return m_istream == other.m_istream; }

  /// The operations of an input iterator, over `dereference`, `increment` and `equal`.
  ///@{
  Element operator*() const { return dereference(); }
  istream_iterator& operator++() {
    increment();
    return *this;
  }
  istream_iterator operator++(int) {
    istream_iterator old(*this);
    increment();
    return old;
  }
  friend bool operator==(const istream_iterator& a, const istream_iterator& b) {
    return a.equal(b);
  }
  friend bool operator!=(const istream_iterator& a, const istream_iterator& b) {
    return !a.equal(b);
  }
  ///@}

private:
  using traits = typename istream_type::traits_type;

  // A good stream with no tied stream and no exception mask: for it `get()` (whose sentry
  // then has nothing to flush or skip) is exactly one `sbumpc`, and eofbit and failbit at the
  // end of the input. Doing that here keeps the out-of-line `get()` and its sentry off the path
  // of every character of a block. The one difference: `gcount()` is not updated.
  bool plain() const {
    return m_ios->rdstate() == std::ios_base::goodbit && m_ios->tie() == nullptr &&
           m_ios->exceptions() == std::ios_base::goodbit;
  }

  void get_from_buffer() {
    typename traits::int_type c = traits::eof();
    try {
      c = m_ios->rdbuf()->sbumpc();
    } catch (...) {  // as get() does: badbit, and no exception since the mask is empty
      m_ios->setstate(std::ios_base::badbit);
    }
    m_current_value = static_cast<Element>(c);
    if (traits::eq_int_type(c, traits::eof())) {
      m_ios->setstate(std::ios_base::eofbit | std::ios_base::failbit);
      m_istream = nullptr;
    }
  }

  istream_type* m_istream = nullptr;
  std::basic_ios<Element>* m_ios = nullptr;  // the stream's, found once at construction
  Element m_current_value{};
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
