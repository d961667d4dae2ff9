// Replaces the five characters that XML reserves by their entities ("<" by "&lt;", and so on)
// in a narrow or wide character sequence; used by the XML writer for all text content.
#pragma once

#include <tavro/archive/iterators/escape.hpp>

#include <type_traits>

namespace tavro {
namespace archive {
namespace iterators {
namespace detail {

// The entity strings in the character type of the sequence (no terminators are needed).
template <class CharType>
struct xml_escape_entities {
  static constexpr CharType lt[] = {'&', 'l', 't', ';'};
  static constexpr CharType gt[] = {'&', 'g', 't', ';'};
  static constexpr CharType amp[] = {'&', 'a', 'm', 'p', ';'};
  static constexpr CharType quot[] = {'&', 'q', 'u', 'o', 't', ';'};
  static constexpr CharType apos[] = {'&', 'a', 'p', 'o', 's', ';'};
};

}  // namespace detail

/// "<" "&lt;", ">" "&gt;", "&" "&amp;", '"' "&quot;", "'" "&apos;"; every other character, NUL,
/// control characters and characters above 127 included, stands for itself. Instantiated by
/// the library over `const wchar_t*` and `const char*`; see `escape` for reading and equality.
template <class Base>
class xml_escape : public escape<xml_escape<Base>, Base> {
  using escape_base = escape<xml_escape<Base>, Base>;

public:
  using typename escape_base::base_value_type;

  /// Adapts `start`: the iterator below in the chain, or anything it is made from.
  /// Copies walk on their own.
  ///@{
  template <class T, class = std::enable_if_t<impl::constructs_base_v<xml_escape, Base, T>>>
  xml_escape(T&& start)  // NOLINT(google-explicit-constructor): chains are built from it
      : escape_base(std::forward<T>(start)) {}
  xml_escape(const xml_escape&) = default;
  xml_escape& operator=(const xml_escape&) = default;
  ///@}

  /// Points `[bstart, bend)` at the replacement of the current character and returns its
  /// first character; a character that needs none stands for itself.
  base_value_type fill(const base_value_type*& bstart, const base_value_type*& bend) const {
    using entities = detail::xml_escape_entities<base_value_type>;
    const base_value_type current = *this->m_base;
    switch (current) {
      case '<': return walk(entities::lt, bstart, bend);
      case '>': return walk(entities::gt, bstart, bend);
      case '&': return walk(entities::amp, bstart, bend);
      case '"': return walk(entities::quot, bstart, bend);
      case '\'': return walk(entities::apos, bstart, bend);
      default: return current;
    }
  }

private:
  template <std::size_t N>
  static base_value_type walk(const base_value_type (&replacement)[N],
                              const base_value_type*& bstart, const base_value_type*& bend) {
    bstart = replacement;
    bend = replacement + N;
    return replacement[0];
  }
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
