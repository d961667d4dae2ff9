// Out-of-line members of xml_wiarchive_impl; included by the units that instantiate it.
#pragma once

#include <algorithm>
#include <climits>  // MB_LEN_MAX
#include <cstring>
#include <limits>
#include <locale>

#include <tavro/archive/add_facet.hpp>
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
  if (!header_read || this->depth != 0 ||
      std::uncaught_exceptions() > exceptions_at_construction)
    return;
  try {
    gimpl->windup(this->is);
  } catch (...) {
  }
}

template <class Archive>
void xml_wiarchive_impl<Archive>::check_content() const {
  if (this->in_empty_element) throw archive_exception(archive_exception::stream_error);
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load_binary(void* address, std::size_t count) {
  if (count != 0) check_content();
  primitive::load_binary(address, count);
}

template <class Archive>
void xml_wiarchive_impl<Archive>::init() {
  // Under omit_codecvt the stream's own facet decides the bytes, whatever the declaration says.
  gimpl->init(this->is, (this->get_flags() & omit_codecvt) == 0);
  const version_type version = gimpl->rv.version;
  this->set_library_version(version);
  if (version > ARCHIVE_VERSION()) throw archive_exception(archive_exception::unsupported_version);
  header_read = true;
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load_text(std::wstring& ws) {
  if (this->in_empty_element) {
    ws.clear();
    return;
  }
  if (!gimpl->parse_string(this->is, ws))
    throw xml_archive_exception(xml_archive_exception::xml_archive_parsing_error);
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load(std::wstring& ws) {
  load_text(ws);
}

template <class Archive>
void xml_wiarchive_impl<Archive>::load(std::string& s) {
  load_text(text);
  s.clear();
  s.reserve(text.size());
  xml_iarchive_detail::append_multibyte(s, text);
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
  if (!fits) throw archive_exception(archive_exception::array_size_too_short);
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
  if (length >= capacity) throw archive_exception(archive_exception::array_size_too_short);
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
