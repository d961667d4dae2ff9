// The archive layer of the XML input archive: a start and an end tag around each named value,
// and the bookkeeping values the core asks for, taken from the attributes of the start tag.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/detail/common_iarchive.hpp>
#include <tavro/archive/detail/iserializer.hpp>
#include <tavro/archive/detail/oserializer.hpp>  // dependent_false
#include <tavro/serialization/enum_range.hpp>
#include <tavro/serialization/nvp.hpp>

namespace tavro {
namespace archive {

/// Reads each named value between its start tag (`load_start`) and its end tag (`load_end`),
/// and answers the core's requests for bookkeeping values from the attributes of the last
/// start tag. `Archive` provides the grammar (`gimpl`) and the stream (`get_is()`).
///
/// Only named values have a place in the document: loading a value that is not wrapped in
/// `make_nvp` does not compile.
template <class Archive>
class basic_xml_iarchive : public detail::common_iarchive<Archive> {
protected:
  friend class detail::interface_iarchive<Archive>;
  friend class detail::common_iarchive<Archive>;

  explicit basic_xml_iarchive(unsigned int flags)
      : detail::common_iarchive<Archive>(flags), check_names((flags & check_tag_names) != 0) {}
  ~basic_xml_iarchive() override = default;

  /// Reads the start tag of a value. A null name reads nothing. A missing or unreadable tag
  /// throws `archive_exception` with `stream_error`, and so does, with `check_tag_names` and
  /// below the outermost level, a tag whose name is not `name`.
  void load_start(const char* name);
  /// Reads the end tag of a value; its name is checked as the start tag's is. After an
  /// empty-element tag (`<name/>`) it reads nothing; inside one, `load_start` throws
  /// `stream_error`.
  void load_end(const char* name);

  template <class T>
  void load_override(T&, int) {
    static_assert(detail::dependent_false<T>::value,
                  "an XML archive loads named values only: wrap the value in "
                  "make_nvp(\"name\", value)");
  }
  // The element of a named value.
  template <class T>
  void load_override(const serialization::nvp<T>& t, int) {
    load_start(t.name());
    using value_type = std::remove_cv_t<T>;
    if constexpr (std::is_enum<value_type>::value) {
      // As its underlying integer, inside this element, as the writer stores it; a value
      // outside the enumeration is refused as every archive refuses it.
      std::underlying_type_t<value_type> value{};
      archive::load(*this->This(), value);
      if (!serialization::is_enum_value<value_type>(value))
        this->throw_load_error(archive_exception::stream_error,
                               std::to_string(value) + " is not a value of enumeration " +
                                   serialization::extended_type_info::readable_name(
                                       typeid(value_type)));
      t.value() = static_cast<value_type>(value);
    } else {
      archive::load(*this->This(), t.value());
    }
    load_end(t.name());
  }

  // A bookkeeping value comes only from an attribute of the last start tag; one that the tag
  // does not carry is a damaged file (`stream_error`), never an earlier tag's value.
  void load_override(class_id_optional_type&, int) {}
  void load_override(object_id_type& t, int);
  void load_override(version_type& t, int);
  void load_override(class_id_type& t, int);
  void load_override(tracking_type& t, int);
  /// The class name of the last start tag, empty when it has none. One longer than 127
  /// characters, or than 127 bytes once converted, throws `invalid_class_name`.
  void load_override(class_name_type& t, int);

  /// The names of the values whose start tag has been read and whose end tag has not, from
  /// the outermost: the names the program gave, which outlive their elements.
  std::vector<const char*> open_elements;
  /// The last start tag was an empty-element tag (`<name/>`): the value has no content, and
  /// its end tag is not read.
  bool in_empty_element = false;

  /// "in <profile>/<scores>/<item>": the open elements, for the context of an error; "" at
  /// the outermost level.
  std::string element_path() const;

  // Refuses the tag the grammar could not read where the start or end tag of `name` must be.
  [[noreturn]] void tag_refused(const char* name, bool start);
  // Refuses the tag just read, named otherwise than `name`.
  [[noreturn]] void name_refused(const char* name, bool start);
  // Refuses the start tag of `name` inside an empty element, which holds no values.
  [[noreturn]] void empty_element_refused(const char* name);

private:
  const bool check_names;  // the flag, asked for at every tag
  // Reads the start or end tag of `name`, whatever its name, or throws `stream_error`.
  void read_tag(const char* name, bool start);
  // Reads it with `check_tag_names`, throwing `stream_error` where `check_name` refuses it;
  // out of line, so that the path of unchecked tags stays short.
  [[gnu::noinline]] void read_checked_tag(const char* name, bool start);
  // Called with `check_tag_names`: below the outermost level, the last tag read must be named
  // `name` (decoded as the writer decodes it), or the load throws `stream_error`.
  void check_name(const char* name, bool start);
  // Refuses a start tag without the bookkeeping attribute `attribute`.
  [[noreturn]] void attribute_missing(const char* attribute);
};

}  // namespace archive
}  // namespace tavro
