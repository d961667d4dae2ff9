/*
 * Vets and converts narrow text bound for a wide XML stream, and instantiates the output archive's
 * templates. The checks return nothing on success; a bad element name or attribute text throws
 * xml_archive_tag_name_error. Both stream operators convert through std::mbtowc, so what they
 * accept depends on the LC_CTYPE locale in force.
 */
#include <tavro/archive/xml_woarchive.hpp>

#include <algorithm>
#include <cstdlib>  // std::mbtowc
#include <string>

#include <tavro/archive/impl/archive_pointer_serializer.ipp>
#include <tavro/archive/impl/basic_xml_grammar.hpp>
#include <tavro/archive/impl/basic_xml_oarchive.ipp>
#include <tavro/archive/impl/xml_woarchive_impl.ipp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/iterators/wchar_from_mb.hpp>

namespace tavro {
namespace archive {

namespace detail {

void check_element_name(const char* name) {
  // The reader's names begin with a letter or "_".
  if (*name == '\0' || (*name >= '0' && *name <= '9'))
    throw xml_archive_exception(xml_archive_exception::xml_archive_tag_name_error);
  const XML_name<const char> check;
  bool multibyte = false;
  for (const char* p = name; *p != '\0'; ++p) {
    check(*p);
    multibyte |= static_cast<unsigned char>(*p) >= 128;
  }
  // A name of bytes below 128 alone is settled by the loop and needs no decoding.
  if (!multibyte) return;
  // Other characters as the reader's name tables take them.
  using grammar = basic_xml_grammar<wchar_t>;
  std::wstring decoded;
  // The order matters: decoded is examined only once decode_name has succeeded.
  if (!decode_name(name, decoded) || !grammar::is_name_start(decoded.front()) ||
      !std::all_of(decoded.begin() + 1, decoded.end(), grammar::is_name_character))
    throw xml_archive_exception(xml_archive_exception::xml_archive_tag_name_error);
}

void check_attribute_text(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    // Where char is signed, byte 0xC3 would be -61 and fail the test for control characters;
    // unsigned, it is 195 and passes.
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c < 0x20 || c == 0x7f)
      throw xml_archive_exception(xml_archive_exception::xml_archive_tag_name_error);
  }
}

// The count, not a terminator, ends the text. Decoded characters are discarded: the conversion is
// made only for the failure it may raise.
void check_multibyte_text(const char* s, std::size_t count) {
  const char* const end = s + count;
  for (const char* p = s; p != end;) {
    if (is_plain_byte(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    iterators::wchar_from_mb<const char*> character(p), last(end);
    if (character != last) {  // tells the iterator where the text ends
      static_cast<void>(*character);
      ++character;
    }
    // Resumes after the whole character, not at its second byte.
    p = character.base();
  }
}

}  // namespace detail

std::basic_ostream<wchar_t>& operator<<(std::basic_ostream<wchar_t>& os, const char* t) {
  for (;;) {
    wchar_t wc = 0;
    // In a UTF-8 locale the bytes C3 BC give length 2 and one wide character, U+00FC. Length 0 is
    // the terminator, which is not written; characters before an invalid sequence have already
    // been put.
    const int length = std::mbtowc(&wc, t, 10);
    if (length == 0) return os;
    if (length < 0) throw iterators::dataflow_exception(iterators::dataflow_exception::invalid_conversion);
    os.put(wc);
    t += length;
  }
}

std::basic_ostream<wchar_t>& operator<<(std::basic_ostream<wchar_t>& os, const char t) {
  wchar_t wc = 0;
  // One byte must be a complete character: a lone C3 throws in a UTF-8 locale.
  if (std::mbtowc(&wc, &t, 1) < 0)
    throw iterators::dataflow_exception(iterators::dataflow_exception::invalid_conversion);
  os.put(wc);
  return os;
}

template class basic_xml_oarchive<xml_woarchive>;
template class xml_woarchive_impl<xml_woarchive>;
namespace detail {
template class archive_pointer_serializer<xml_woarchive, basic_pointer_oserializer>;
template basic_serializer_map& serializer_map<xml_woarchive, basic_pointer_oserializer>();
}  // namespace detail

xml_woarchive::~xml_woarchive() = default;

}  // namespace archive
}  // namespace tavro
