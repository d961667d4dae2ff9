// Out-of-line members of basic_xml_iarchive; included by the units that instantiate it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_xml_archive.hpp>
#include <tavro/archive/basic_xml_iarchive.hpp>

namespace tavro {
namespace archive {
namespace detail {

// Whether the name of the tag read is `name`, decoded as the writer decodes names.
inline bool is_tag_name(const std::wstring& found, const char* name) {
  const std::size_t length = std::strlen(name);
  bool ascii = true;
  bool same = found.size() == length;
  for (std::size_t i = 0; i < length && ascii; ++i) {
    ascii = static_cast<unsigned char>(name[i]) < 0x80;
    same = same && found[i] == static_cast<wchar_t>(name[i]);
  }
  if (ascii) return same;
  std::wstring decoded;
  return decode_name(name, decoded) && decoded == found;
}

}  // namespace detail

template <class Archive>
void basic_xml_iarchive<Archive>::check_name(const char* name) {
  if (!detail::is_tag_name(this->This()->gimpl->rv.object_name, name))
    throw archive_exception(archive_exception::stream_error);
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_start(const char* name) {
  if (name == nullptr) return;
  Archive& ar = *this->This();
  // An empty-element tag holds no values.
  if (in_empty_element || !ar.gimpl->parse_start_tag(ar.get_is()))
    throw archive_exception(archive_exception::stream_error);
  if (check_names && depth != 0) check_name(name);
  ++depth;
  in_empty_element = ar.gimpl->rv.empty_element;
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_end(const char* name) {
  if (name == nullptr) return;
  Archive& ar = *this->This();
  if (in_empty_element) {
    // The start tag ended the element, and its name was checked then.
    in_empty_element = false;
    --depth;
    return;
  }
  if (!ar.gimpl->parse_end_tag(ar.get_is()))
    throw archive_exception(archive_exception::stream_error);
  --depth;
  if (check_names && depth != 0) check_name(name);
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_override(object_id_type& t, int) {
  const auto& rv = this->This()->gimpl->rv;
  if (!rv.has_object_id) throw archive_exception(archive_exception::stream_error);
  t = rv.object_id;
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_override(version_type& t, int) {
  const auto& rv = this->This()->gimpl->rv;
  if (!rv.has_version) throw archive_exception(archive_exception::stream_error);
  t = rv.version;
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_override(class_id_type& t, int) {
  const auto& rv = this->This()->gimpl->rv;
  if (!rv.has_class_id) throw archive_exception(archive_exception::stream_error);
  t = rv.class_id;
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_override(tracking_type& t, int) {
  const auto& rv = this->This()->gimpl->rv;
  if (!rv.has_tracking_level) throw archive_exception(archive_exception::stream_error);
  t = rv.tracking_level;
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_override(class_name_type& t, int) {
  Archive& ar = *this->This();
  const auto& name = ar.gimpl->rv.class_name;
  if (name.size() > class_name_type::max_class_name_length)
    throw archive_exception(archive_exception::invalid_class_name);
  if (!ar.copy_to_ptr(t.t, class_name_type::max_class_name_length + 1, name))
    throw archive_exception(archive_exception::invalid_class_name);
}

}  // namespace archive
}  // namespace tavro
