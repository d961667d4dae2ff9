// Out-of-line members of basic_xml_oarchive; included by the units that instantiate it.
#pragma once

#include <cassert>
#include <charconv>  // std::to_chars: plain digits, whatever the stream's locale
#include <string>

#include <tavro/archive/basic_xml_oarchive.hpp>

namespace tavro {
namespace archive {

template <class Archive>
basic_xml_oarchive<Archive>::basic_xml_oarchive(unsigned int flags)
    : detail::common_oarchive<Archive>(flags),
      depth(0),
      indent_next(false),
      pending_preamble(false) {}

template <class Archive>
void basic_xml_oarchive<Archive>::end_preamble() {
  if (!pending_preamble) return;
  this->This()->put('>');
  pending_preamble = false;
}

template <class Archive>
void basic_xml_oarchive<Archive>::save_start(const char* name) {
  if (name == nullptr) return;
  detail::check_element_name(name);
  end_preamble();
  write_tag(depth != 0, "<", name, "");
  ++depth;
  pending_preamble = true;
  indent_next = false;
}

template <class Archive>
void basic_xml_oarchive<Archive>::save_end(const char* name) {
  if (name == nullptr) return;
  detail::check_element_name(name);
  end_preamble();
  assert(depth != 0 && "save_end without an open element");
  --depth;
  write_tag(indent_next, "</", name, depth == 0 ? ">\n" : ">");
  indent_next = true;
}

template <class Archive>
void basic_xml_oarchive<Archive>::write_tag(bool on_new_line, const char* open,
                                            const char* name, const char* close) {
  // Most tags fit a small buffer and need no decoding: one write for the whole tag.
  wchar_t tag[128];
  std::size_t used = 0;
  const auto append = [&](const char* text) {
    for (; *text != '\0'; ++text) {
      const auto c = static_cast<unsigned char>(*text);
      if (c >= 0x80 || used == sizeof tag / sizeof tag[0]) return false;
      tag[used++] = static_cast<wchar_t>(c);
    }
    return true;
  };
  const bool fits = (!on_new_line || depth < 64) && [&] {
    if (on_new_line) {
      tag[used++] = L'\n';
      for (std::uint32_t i = 0; i != depth; ++i) tag[used++] = L'\t';
    }
    return append(open) && append(name) && append(close);
  }();
  if (fits) {
    this->This()->put(tag, used);
    return;
  }
  if (on_new_line) {
    this->This()->put('\n');
    indent();
  }
  this->This()->put(open);
  this->This()->save(name);
  this->This()->put(close);
}

template <class Archive>
void basic_xml_oarchive<Archive>::init() {
  this->This()->put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n");
  this->This()->put("<!DOCTYPE tavro_serialization>\n");
  this->This()->put("<tavro_serialization");
  write_attribute("signature", ARCHIVE_SIGNATURE());
  write_attribute("version", ARCHIVE_VERSION(), "=\"");
  this->This()->put(">\n");
}

template <class Archive>
void basic_xml_oarchive<Archive>::indent() {
  static const wchar_t tabs[] = L"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  constexpr std::uint32_t per_write = sizeof tabs / sizeof tabs[0] - 1;
  for (std::uint32_t left = depth; left != 0;) {
    const std::uint32_t n = left < per_write ? left : per_write;
    this->This()->put(tabs, n);
    left -= n;
  }
}

template <class Archive>
void basic_xml_oarchive<Archive>::write_attribute(const char* attribute_name, long long t,
                                                  const char* conjunction) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, t).ptr;
  this->This()->put(' ');
  this->This()->put(attribute_name);
  this->This()->put(conjunction);
  this->This()->put(digits, static_cast<std::size_t>(end - digits));
  this->This()->put('"');
}

template <class Archive>
void basic_xml_oarchive<Archive>::write_attribute(const char* attribute_name, const char* text) {
  detail::check_attribute_text(text);
  std::wstring value;
  if (!detail::decode_name(text, value))
    throw xml_archive_exception(xml_archive_exception::xml_archive_tag_name_error);
  this->This()->put(' ');
  this->This()->put(attribute_name);
  this->This()->put("=\"");
  // A reader ends a start tag at its first ">", and decodes these three entities in a value.
  const wchar_t* run = value.data();
  const wchar_t* const end = run + value.size();
  for (const wchar_t* p = run; p != end; ++p) {
    const char* entity = nullptr;
    switch (*p) {
      case L'&': entity = "&amp;"; break;
      case L'<': entity = "&lt;"; break;
      case L'>': entity = "&gt;"; break;
      default: continue;
    }
    this->This()->put(run, static_cast<std::size_t>(p - run));
    this->This()->put(entity);
    run = p + 1;
  }
  this->This()->put(run, static_cast<std::size_t>(end - run));
  this->This()->put('"');
}

// Object ids and references begin with "_", the only form the reader takes for them.
template <class Archive>
void basic_xml_oarchive<Archive>::save_override(const object_id_type& t, int) {
  write_attribute(OBJECT_ID(), t.t, "=\"_");
}
template <class Archive>
void basic_xml_oarchive<Archive>::save_override(const object_reference_type& t, int) {
  write_attribute(OBJECT_REFERENCE(), t.t, "=\"_");
}
template <class Archive>
void basic_xml_oarchive<Archive>::save_override(const version_type& t, int) {
  write_attribute(VERSION(), t.t, "=\"");
}
template <class Archive>
void basic_xml_oarchive<Archive>::save_override(const class_id_type& t, int) {
  write_attribute(CLASS_ID(), t.t, "=\"");
}
template <class Archive>
void basic_xml_oarchive<Archive>::save_override(const class_id_optional_type& t, int) {
  write_attribute(CLASS_ID(), t.t, "=\"");
}
template <class Archive>
void basic_xml_oarchive<Archive>::save_override(const class_id_reference_type& t, int) {
  write_attribute(CLASS_ID_REFERENCE(), t.t, "=\"");
}
template <class Archive>
void basic_xml_oarchive<Archive>::save_override(const class_name_type& t, int) {
  const char* const name = t;
  if (name != nullptr) write_attribute(CLASS_NAME(), name);
}
template <class Archive>
void basic_xml_oarchive<Archive>::save_override(const tracking_type& t, int) {
  write_attribute(TRACKING(), t.t ? 1 : 0, "=\"");
}

}  // namespace archive
}  // namespace tavro
