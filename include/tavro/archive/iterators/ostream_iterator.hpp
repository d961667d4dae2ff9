// Writes elements into a wide (or narrow) output stream one at a time: where every dataflow
// copy loop ends.
#pragma once

#include <cstddef>
#include <iterator>
#include <ios>
#include <ostream>

namespace tavro {
namespace archive {
namespace iterators {

/// An output iterator. Assigning an element to it, to its dereference, or to its dereference
/// while post-incrementing it writes that element as the stream's unformatted `put()` does;
/// increment does nothing. Once a write leaves the stream not good the iterator drops every
/// further element without an error: the caller finds the failure in the stream's state.
template <class Element>
class ostream_iterator {
public:
  /// The types of a standard output iterator, and of the stream it writes.
  ///@{
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;
  using ostream_type = std::basic_ostream<Element>;
  ///@}

  /// Writes into `os`; copies write into the same stream.
  ///@{
  ostream_iterator(ostream_type& os)  // NOLINT(google-explicit-constructor)
      : m_ostream(&os), m_ios(&os) {}
  ostream_iterator(const ostream_iterator&) = default;
  ostream_iterator& operator=(const ostream_iterator&) = default;
  ///@}

  /// The operations of an output iterator: `*it++ = c` writes `c`.
  ///@{
  ostream_iterator& operator=(Element c) {
    put_val(c);
    return *this;
  }
  ostream_iterator& operator*() { return *this; }
  ostream_iterator& operator++() { return *this; }
  // The same iterator, so that `*it++ = c` writes through `it` itself.
  ostream_iterator& operator++(int) { return *this; }
  ///@}

  /// Writes `c`, unless a write has failed before.
  void put_val(Element c) {
    if (m_ostream == nullptr) return;
    if (plain()) {
      put_to_buffer(c);
      return;
    }
    m_ostream->put(c);
    if (!m_ostream->good()) m_ostream = nullptr;
  }

private:
  using traits = typename ostream_type::traits_type;

  // A good stream with no tied stream, no unitbuf flag and no exception mask: for it `put()`
  // (whose sentry then has nothing to flush before or after) is exactly one `sputc`, and
  // badbit if that fails. Doing that here keeps the out-of-line `put()` and its sentry off the
  // path of every character of a block, where they cost several times the encoding itself.
  // The state is read through the stream's basic_ios, found once at construction, so that no
  // virtual-base adjustment is repeated per character.
  bool plain() const {
    return m_ios->rdstate() == std::ios_base::goodbit && m_ios->tie() == nullptr &&
           (m_ios->flags() & std::ios_base::unitbuf) == 0 &&
           m_ios->exceptions() == std::ios_base::goodbit;
  }

  void put_to_buffer(Element c) {
    bool written = false;
    try {
      written = !traits::eq_int_type(m_ios->rdbuf()->sputc(c), traits::eof());
    } catch (...) {  // as put() does: badbit, and no exception since the mask is empty
    }
    if (!written) {
      m_ios->setstate(std::ios_base::badbit);
      m_ostream = nullptr;
    }
  }

  ostream_type* m_ostream;
  std::basic_ios<Element>* m_ios;
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
