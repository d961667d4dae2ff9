// The archive layer of the XML output archive: one element per named value, the bookkeeping
// values of an object as attributes of its start tag, the header and the indentation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/basic_xml_archive.hpp>
#include <tavro/archive/detail/common_oarchive.hpp>
#include <tavro/archive/detail/oserializer.hpp>
#include <tavro/serialization/nvp.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Checks one byte of an element name: letters A-Z and a-z, digits, "_", and every byte of 128
/// or more (a part of a multi-byte character, checked once decoded) pass; anything else throws
/// `xml_archive_exception` with `xml_archive_tag_name_error`.
template <class CharType>
class XML_name {
public:
  /// Checks `t`.
  void operator()(CharType t) const {
    const auto code = static_cast<unsigned char>(t);
    if (code >= 128) return;
    if (lookup_table[code] == 0)
      throw xml_archive_exception(xml_archive_exception::xml_archive_tag_name_error);
  }

private:
  struct table {
    unsigned char entries[160] = {};
    constexpr table() {
      for (int c = 'A'; c <= 'Z'; ++c) entries[c] = 1;
      for (int c = 'a'; c <= 'z'; ++c) entries[c] = 1;
      for (int c = '0'; c <= '9'; ++c) entries[c] = 1;
      entries[static_cast<int>('_')] = 1;
    }
    constexpr unsigned char operator[](unsigned char code) const { return entries[code]; }
  };
  static constexpr table lookup_table{};
};

/// Refuses, with `xml_archive_tag_name_error`, an element name that a reader could not read
/// back: an empty one, one that begins with a digit, one holding a byte `XML_name` refuses, one
/// whose bytes are no valid text in the C library's current locale, and one whose decoded
/// characters the reader's name tables refuse where they stand. Throws before anything is
/// written.
void check_element_name(const char* name);

/// Refuses, with `xml_archive_tag_name_error`, a text for an attribute value that holds a
/// double quote (which would end the value) or a control character (which XML readers turn
/// into spaces, or refuse).
void check_attribute_text(const char* text);

/// Bytes that are the same character in every locale the C library offers (the portable
/// characters that XML can hold), so that they need no decoding.
inline bool is_plain_byte(unsigned char c) {
  return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r';
}

/// Throws `dataflow_exception` with `invalid_conversion` unless the `count` bytes at `s` are
/// whole characters, none of them NUL, in the C library's current locale.
void check_multibyte_text(const char* s, std::size_t count);

}  // namespace detail

/// Writes an XML document: the header at construction (through `init`), an element for every
/// named value, the bookkeeping values that the core reports for an object as attributes of the
/// object's start tag, and tab indentation by nesting depth. A start tag stays open until the
/// element's first content, so that the core's bookkeeping values can still join it.
///
/// Only named values have a place in the document: saving a value that is not wrapped in
/// `make_nvp` does not compile.
template <class Archive>
class basic_xml_oarchive : public detail::common_oarchive<Archive> {
public:
  /// Closes an open start tag; called before every content is written.
  void end_preamble();

protected:
  friend class detail::interface_oarchive<Archive>;

  explicit basic_xml_oarchive(unsigned int flags);
  ~basic_xml_oarchive() override = default;

  /// Opens the element `name`; a null name writes nothing. A name the reader could not read
  /// back throws `xml_archive_tag_name_error` before anything is written.
  void save_start(const char* name);
  /// Closes the element `name`, which must be the innermost open one; a null name does nothing.
  void save_end(const char* name);

  /// The XML declaration, the document type and the root start tag with signature and version.
  void init();
  /// `depth` tab characters.
  void indent();
  /// Writes, after a line feed and the indentation when `on_new_line`, `open`, the element
  /// name (decoded as every narrow text is) and `close`.
  void write_tag(bool on_new_line, const char* open, const char* name, const char* close);

  /// Writes ` name<conjunction>value"` into the open start tag: the value in plain decimal
  /// digits, whatever the stream's locale.
  void write_attribute(const char* attribute_name, long long t, const char* conjunction);
  /// Writes ` name="text"`, the text decoded as names are, with "&", "<" and ">" as entities; a
  /// text holding a double quote or a control character, or one that does not decode, throws
  /// `xml_archive_tag_name_error` before anything is written.
  void write_attribute(const char* attribute_name, const char* text);

  template <class T>
  void save_override(const T&, int) {
    static_assert(detail::dependent_false<T>::value,
                  "an XML archive saves named values only: wrap the value in "
                  "make_nvp(\"name\", value)");
  }
  // The element of a named value.
  template <class T>
  void save_override(const serialization::nvp<T>& t, int) {
    save_start(t.name());
    using value_type = std::remove_cv_t<T>;
    if constexpr (std::is_enum<value_type>::value) {
      // As its underlying integer, as the other archives store it, but inside this element.
      const auto value = static_cast<std::underlying_type_t<value_type>>(t.const_value());
      detail::save_as_copy(*this->This(), [&] { archive::save(*this->This(), value); });
    } else {
      archive::save(*this->This(), t.const_value());
    }
    save_end(t.name());
  }

  void save_override(const object_id_type& t, int);
  void save_override(const object_reference_type& t, int);
  void save_override(const version_type& t, int);
  void save_override(const class_id_type& t, int);
  void save_override(const class_id_optional_type& t, int);
  void save_override(const class_id_reference_type& t, int);
  void save_override(const class_name_type& t, int);
  void save_override(const tracking_type& t, int);

  /// Elements opened by `save_start` and not yet closed; the root element is not counted.
  std::uint32_t depth;
  /// The next end tag goes on a line of its own, indented.
  bool indent_next;
  /// A start tag is open: written up to its attributes, without its closing ">".
  bool pending_preamble;
};

}  // namespace archive
}  // namespace tavro
