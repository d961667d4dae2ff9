// Out-of-line members of xml_wiarchive_impl; included by the units that instantiate it.
#pragma once

#include <algorithm>
#include <climits>  // MB_LEN_MAX
#include <cstring>
#include <limits>
#include <locale>
#include <string>

#include <tavro/archive/add_facet.hpp>
#include <tavro/archive/detail/stream_position.hpp>
#include <tavro/archive/impl/basic_xml_iarchive.ipp>
#include <tavro/archive/iterators/mb_from_wchar.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/detail/utf8_codecvt_facet.hpp>

namespace tavro {
namespace archive {

namespace xml_iarchive_detail {

// Appends the multi-byte form of `ws` to `s`. ASCII is itself in every locale the C library
// offers, so a text of ASCII only is copied as it is.
inline void append_multibyte(std::string& s, const std::wstring& ws) {
  if (std::all_of(ws.begin(), ws.end(), [](wchar_t c) { return c >= 0 && c < 0x80; })) {
    s.append(ws.begin(), ws.end());
    return;
  }
  using converter = iterators::mb_from_wchar<const wchar_t*>;
  const converter end(ws.data() + ws.size());
  for (converter it(ws.data()); !(it == end); ++it) s.push_back(*it);
}

}  // namespace xml_iarchive_detail

template <class Archive>
xml_wiarchive_impl<Archive>::xml_wiarchive_impl(std::basic_istream<wchar_t>& stream,
                                                unsigned int flags)
    : primitive(stream, true),
      basic_xml_iarchive<Archive>(flags),
      gimpl(std::make_unique<basic_xml_grammar<wchar_t>>()) {
  if ((flags & omit_codecvt) == 0) {
    this->archive_locale.reset(add_facet(std::locale::classic(), new detail::utf8_codecvt_facet));
    stream.imbue(*this->archive_locale);
  }
}

template <class Archive>
xml_wiarchive_impl<Archive>::~xml_wiarchive_impl() {
  // The root end tag follows the outermost values only; after a failure, whose exception
  // may be destroying the archive now, the stream stays where the reading stopped.
  if (!header_read || this->closing.closed() || !this->open_elements.empty() ||
      std::uncaught_exceptions() > exceptions_at_construction)
    return;
  try {
    gimpl->windup(this->is);
  } catch (...) {
  }
}

template <class Archive>
void xml_wiarchive_impl<Archive>::close() {
  if (this->closing.closed()) return;
  this->closing.close();
  if (!header_read) return;  // without a header, nothing follows the values
  if (!this->open_elements.empty())
    this->throw_load_error(archive_exception::stream_error,
                           "the archive is closed before the end tags of its open elements");
  const char* const root = "tavro_serialization";
  if (!gimpl->parse_end_tag(this->is)) this->tag_refused(root, false);
  if (!detail::is_tag_name(gimpl->rv.object_name, root)) this->name_refused(root, false);
}

template <class Archive>
std::string xml_wiarchive_impl<Archive>::position(std::streamoff back) const {
  std::string place = this->origin.describe_line(this->is, back);
  const std::string path = this->element_path();
  if (place.empty() || path.empty()) return place + path;
  return place.append(" ").append(path);
}

template <class Archive>
void xml_wiarchive_impl<Archive>::check_content() const {
  if (this->in_empty_element)
    this->throw_load_error(archive_exception::stream_error, "an empty element holds no value");
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load_binary(void* address, std::size_t count) {
  if (count != 0) check_content();
  primitive::load_binary(address, count);
}

template <class Archive>
void xml_wiarchive_impl<Archive>::init() {
  try {
    // Under omit_codecvt the stream's own facet decides the bytes, whatever the declaration says.
    gimpl->init(this->is, (this->get_flags() & omit_codecvt) == 0);
  } catch (const xml_archive_exception& e) {
    const auto& refused = gimpl->refused();
    throw xml_archive_exception(
        xml_archive_exception::xml_archive_parsing_error,
        detail::exception_context::joined(
            position(gimpl->refused_back()),
            "expected the XML declaration, the DOCTYPE and the root element, found " +
                detail::stream_position::quote(refused.data(), refused.size())));
  } catch (const archive_exception& e) {
    if (e.code != archive_exception::invalid_signature) throw;
    const auto& signature = gimpl->rv.class_name;
    this->throw_load_error(archive_exception::invalid_signature,
                           "expected the signature \"" + std::string(ARCHIVE_SIGNATURE()) +
                               "\", found " +
                               detail::stream_position::quote(signature.data(),
                                                              signature.size()));
  }
  const version_type version = gimpl->rv.version;
  this->set_library_version(version);
  if (version > ARCHIVE_VERSION())
    this->throw_load_error(archive_exception::unsupported_version,
                           "archive version " + std::to_string(unsigned{version}) +
                               " is newer than the library's " +
                               std::to_string(ARCHIVE_VERSION()));
  header_read = true;
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load_text(std::wstring& ws) {
  if (this->in_empty_element) {
    ws.clear();
    return;
  }
  if (!gimpl->parse_string(this->is, ws)) text_refused();
}

template <class Archive>
void xml_wiarchive_impl<Archive>::text_refused() const {
  throw xml_archive_exception(
      xml_archive_exception::xml_archive_parsing_error,
      detail::exception_context::joined(position(0), this->is.eof()
                                                         ? "the document ends inside a string value"
                                                         : "a string value with an unknown reference"));
}

template <class Archive>
void xml_wiarchive_impl<Archive>::conversion_refused() const {
  throw iterators::dataflow_exception(
      iterators::dataflow_exception::invalid_conversion,
      detail::exception_context::joined(
          position(0), "the text has no multi-byte form in the C library's current locale"));
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load(std::wstring& ws) {
  load_text(ws);
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load(std::string& s) {
  // ASCII is itself in every locale the C library offers.
  if (!this->in_empty_element && gimpl->parse_ascii_string(this->is, s)) return;
  load_text(text);
  s.clear();
  s.reserve(text.size());
  try {
    xml_iarchive_detail::append_multibyte(s, text);
  } catch (const iterators::dataflow_exception&) {
    conversion_refused();
  }
  release_long_text();
}

template <class Archive>
void xml_wiarchive_impl<Archive>::release_long_text() {
  if (text.capacity() > (1u << 16)) std::wstring().swap(text);
}

template <class Archive>
bool xml_wiarchive_impl<Archive>::copy_to_ptr(char* s, std::size_t capacity,
                                              const std::wstring& ws) {
  std::string converted;
  converted.reserve(ws.size());
  xml_iarchive_detail::append_multibyte(converted, ws);
  if (converted.size() >= capacity) return false;
  std::memcpy(s, converted.c_str(), converted.size() + 1);
  return true;
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load(char* s, std::size_t capacity) {
  load_text(text);
  const bool fits = copy_to_ptr(s, capacity, text);
  release_long_text();
  if (!fits) too_short(capacity);
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load(wchar_t* ws, std::size_t capacity) {
  load_text(text);
  const std::size_t length = text.size();
  if (length < capacity) {
    std::copy(text.begin(), text.end(), ws);
    ws[length] = L'\0';
  }
  release_long_text();
  if (length >= capacity) too_short(capacity);
}

template <class Archive>
void xml_wiarchive_impl<Archive>::too_short(std::size_t capacity) const {
  this->throw_load_error(archive_exception::array_size_too_short,
                         "a string of " + std::to_string(text.size()) +
                             " characters for a buffer of " + std::to_string(capacity));
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load(char* s) {
  load(s, std::numeric_limits<std::size_t>::max());
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load(wchar_t* ws) {
  load(ws, std::numeric_limits<std::size_t>::max());
}

}  // namespace archive
}  // namespace tavro
