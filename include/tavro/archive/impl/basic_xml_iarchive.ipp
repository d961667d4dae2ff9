// Out-of-line members of basic_xml_iarchive; included by the units that instantiate it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_xml_archive.hpp>
#include <tavro/archive/basic_xml_iarchive.hpp>
#include <tavro/archive/detail/stream_position.hpp>

namespace tavro {
namespace archive {
namespace detail {

// Whether `found` is `name` decoded as the writer decodes names: the rare names beyond ASCII,
// kept out of the path every tag takes.
[[gnu::noinline]] inline bool is_decoded_tag_name(std::wstring_view found, const char* name) {
  std::wstring decoded;
  return decode_name(name, decoded) && decoded == found;
}

// Whether the name of the tag read is `name`, decoded as the writer decodes names.
inline bool is_tag_name(std::wstring_view found, const char* name) {
  const std::size_t length = std::strlen(name);
  bool ascii = true;
  bool same = found.size() == length;
  for (std::size_t i = 0; i < length && ascii; ++i) {
    ascii = static_cast<unsigned char>(name[i]) < 0x80;
    same = same && found[i] == static_cast<wchar_t>(name[i]);
  }
  return ascii ? same : is_decoded_tag_name(found, name);
}

}  // namespace detail

template <class Archive>
void basic_xml_iarchive<Archive>::check_name(const char* name, bool start) {
  // For a start tag the open elements are those around it; for an end tag, its own as well.
  if (open_elements.size() == (start ? 0u : 1u)) return;
  if (!detail::is_tag_name(this->This()->gimpl->rv.object_name, name)) name_refused(name, start);
}

template <class Archive>
void basic_xml_iarchive<Archive>::read_tag(const char* name, bool start) {
  Archive& ar = *this->This();
  if (!(start ? ar.gimpl->parse_start_tag(ar.get_is()) : ar.gimpl->parse_end_tag(ar.get_is())))
    tag_refused(name, start);
}

template <class Archive>
void basic_xml_iarchive<Archive>::read_checked_tag(const char* name, bool start) {
  Archive& ar = *this->This();
  // A tag read by the expected name needs no check. Without the check, reading any name costs
  // less than comparing it.
  if (start ? ar.gimpl->parse_start_tag(ar.get_is(), name)
            : ar.gimpl->parse_end_tag(ar.get_is(), name))
    return;
  read_tag(name, start);
  check_name(name, start);
}

template <class Archive>
void basic_xml_iarchive<Archive>::name_refused(const char* name, bool start) {
  const auto& found = this->This()->gimpl->rv.object_name;
  const std::string quoted = detail::stream_position::quote(found.data(), found.size());
  this->throw_load_error(archive_exception::stream_error,
                         std::string(start ? "start tag <" : "end tag </") +
                             quoted.substr(1, quoted.size() - 2) + "> for <" + name + '>');
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_start(const char* name) {
  if (name == nullptr) return;
  Archive& ar = *this->This();
  if (ar.closing.closed()) ar.closing.refuse_value();
  if (in_empty_element) empty_element_refused(name);
  if (check_names) {
    read_checked_tag(name, true);
  } else {
    read_tag(name, true);
  }
  open_elements.push_back(name);
  in_empty_element = ar.gimpl->rv.empty_element;
}

template <class Archive>
void basic_xml_iarchive<Archive>::empty_element_refused(const char* name) {
  this->throw_load_error(archive_exception::stream_error,
                         std::string("expected the start tag <") + name +
                             ">, found the end of an empty element");
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_end(const char* name) {
  if (name == nullptr) return;
  if (in_empty_element) {
    // The start tag ended the element, and its name was checked then.
    in_empty_element = false;
    open_elements.pop_back();
    return;
  }
  if (check_names) {
    read_checked_tag(name, false);
  } else {
    read_tag(name, false);
  }
  open_elements.pop_back();
}

template <class Archive>
std::string basic_xml_iarchive<Archive>::element_path() const {
  if (open_elements.empty()) return std::string();
  std::string path = "in ";
  for (const char* name : open_elements) path.append("<").append(name).append(">/");
  path.pop_back();
  return path;
}

template <class Archive>
void basic_xml_iarchive<Archive>::tag_refused(const char* name, bool start) {
  Archive& ar = *this->This();
  const std::string expected = std::string(start ? "the start tag <" : "the end tag </") + name +
                               '>';
  if (ar.get_is().eof())
    this->throw_load_error(archive_exception::stream_error,
                           "expected " + expected + ", found the end of the document");
  const auto& refused = ar.gimpl->refused();
  std::string found = detail::stream_position::quote(refused.data(), refused.size());
  if (ar.gimpl->refused_cut()) found.insert(found.size() - 1, "...");
  throw archive_exception(
      archive_exception::stream_error,
      detail::exception_context::joined(
          ar.position(ar.gimpl->refused_back()),
          "expected " + expected + ", found " + found));
}

template <class Archive>
void basic_xml_iarchive<Archive>::attribute_missing(const char* attribute) {
  this->throw_load_error(archive_exception::stream_error,
                         std::string("the start tag has no ") + attribute + " attribute");
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_override(object_id_type& t, int) {
  const auto& rv = this->This()->gimpl->rv;
  if (!rv.has_object_id) attribute_missing("object_id");
  t = rv.object_id;
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_override(version_type& t, int) {
  const auto& rv = this->This()->gimpl->rv;
  if (!rv.has_version) attribute_missing("version");
  t = rv.version;
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_override(class_id_type& t, int) {
  const auto& rv = this->This()->gimpl->rv;
  if (!rv.has_class_id) attribute_missing("class_id");
  t = rv.class_id;
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_override(tracking_type& t, int) {
  const auto& rv = this->This()->gimpl->rv;
  if (!rv.has_tracking_level) attribute_missing("tracking_level");
  t = rv.tracking_level;
}

template <class Archive>
void basic_xml_iarchive<Archive>::load_override(class_name_type& t, int) {
  Archive& ar = *this->This();
  const auto& name = ar.gimpl->rv.class_name;
  if (name.size() > class_name_type::max_class_name_length ||
      !ar.copy_to_ptr(t.t, class_name_type::max_class_name_length + 1, name))
    this->throw_load_error(archive_exception::invalid_class_name,
                           "a class name of " + std::to_string(name.size()) + " characters");
}

}  // namespace archive
}  // namespace tavro
