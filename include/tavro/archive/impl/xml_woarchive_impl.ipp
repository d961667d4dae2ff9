// Out-of-line members of xml_woarchive_impl; included by the units that instantiate it.
#pragma once

#include <algorithm>
#include <cstring>
#include <cwchar>  // std::wcslen
#include <locale>

#include <tavro/archive/add_facet.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/iterators/wchar_from_mb.hpp>
#include <tavro/archive/iterators/xml_escape.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/detail/utf8_codecvt_facet.hpp>

namespace tavro {
namespace archive {
namespace detail {

// The entity that stands for a reserved character in character content, or null. A carriage
// return is a reference: a reader reads a raw one as a line feed.
template <class CharType>
const wchar_t* xml_content_entity(CharType c, std::size_t& length) {
  using entities = iterators::detail::xml_escape_entities<wchar_t>;
  static constexpr wchar_t carriage_return[] = {'&', '#', '1', '3', ';'};
  switch (c) {
    case '\r': length = sizeof carriage_return / sizeof(wchar_t); return carriage_return;
    case '<': length = sizeof entities::lt / sizeof(wchar_t); return entities::lt;
    case '>': length = sizeof entities::gt / sizeof(wchar_t); return entities::gt;
    case '&': length = sizeof entities::amp / sizeof(wchar_t); return entities::amp;
    case '"': length = sizeof entities::quot / sizeof(wchar_t); return entities::quot;
    case '\'': length = sizeof entities::apos / sizeof(wchar_t); return entities::apos;
    default: return nullptr;
  }
}

}  // namespace detail

template <class Archive>
xml_woarchive_impl<Archive>::xml_woarchive_impl(std::basic_ostream<wchar_t>& stream,
                                                unsigned int flags)
    : primitive(stream, true), basic_xml_oarchive<Archive>(flags) {
  if ((flags & omit_codecvt) == 0) {
    // The classic locale as the base: numbers never follow the caller's locale.
    this->archive_locale.reset(add_facet(std::locale::classic(), new detail::utf8_codecvt_facet));
    this->os.imbue(*this->archive_locale);
  }
}

template <class Archive>
xml_woarchive_impl<Archive>::~xml_woarchive_impl() {
  // After a failed save the root end tag could follow an open element, or close a document
  // that lacks values: a reader must find the damage.
  if (this->failed()) return;
  if ((this->get_flags() & omit_header) == 0) {
    try {
      // Through this class's own bases: the concrete archive is gone already.
      primitive::put("</tavro_serialization>\n");
    } catch (...) {
    }
  }
  this->flush_quietly();
}

template <class Archive>
void xml_woarchive_impl<Archive>::save_binary(const void* address, std::size_t count) {
  this->guarded_save([&] {
    this->end_preamble();
    primitive::save_binary(address, count);
    this->indent_next = true;
  });
}

template <class Archive>
void xml_woarchive_impl<Archive>::save(const char* s) {
  save_text(s, std::strlen(s));
}
template <class Archive>
void xml_woarchive_impl<Archive>::save(const std::string& s) {
  save_text(s.data(), s.size());
}
template <class Archive>
void xml_woarchive_impl<Archive>::save(const wchar_t* ws) {
  save_text(ws, std::wcslen(ws));
}
template <class Archive>
void xml_woarchive_impl<Archive>::save(const std::wstring& ws) {
  save_text(ws.data(), ws.size());
}

// Runs without reserved characters go to the stream buffer at once.
template <class Archive>
void xml_woarchive_impl<Archive>::save_text(const wchar_t* s, std::size_t count) {
  this->check_stream();
  const wchar_t* run = s;
  const wchar_t* const end = s + count;
  // A unit that no character has (a negative wchar_t) would pass the escaping unchanged, and
  // the UTF-8 the document declares has no bytes for it: refused before any of the text goes.
  if (!std::all_of(s, end, detail::utf8_codecvt_facet::encodes))
    throw iterators::dataflow_exception(iterators::dataflow_exception::invalid_conversion);
  for (const wchar_t* p = s; p != end; ++p) {
    if (*p > L'>') continue;  // beyond every reserved character
    std::size_t length = 0;
    const wchar_t* const entity = detail::xml_content_entity(*p, length);
    if (entity == nullptr) continue;
    this->put(run, static_cast<std::size_t>(p - run));
    this->put(entity, length);
    run = p + 1;
  }
  this->put(run, static_cast<std::size_t>(end - run));
}

// Decoded and escaped into a small buffer, written a buffer at a time. Before the first part
// of a long text is written the rest is checked, so that a text that does not decode leaves
// nothing of itself in the stream.
template <class Archive>
void xml_woarchive_impl<Archive>::save_text(const char* s, std::size_t count) {
  this->check_stream();
  const char* const end = s + count;
  constexpr std::size_t capacity = 256;
  wchar_t buffer[capacity + 8];  // room for one more character or entity
  std::size_t used = 0;
  bool rest_checked = false;
  for (const char* p = s; p != end;) {
    if (used >= capacity) {
      if (!rest_checked) detail::check_multibyte_text(p, static_cast<std::size_t>(end - p));
      rest_checked = true;
      this->put(buffer, used);
      used = 0;
    }
    const auto byte = static_cast<unsigned char>(*p);
    if (byte > '>' && byte < 0x7f) {  // plain, and beyond every reserved character
      buffer[used++] = static_cast<wchar_t>(byte);
      ++p;
    } else if (detail::is_plain_byte(byte)) {
      std::size_t length = 0;
      const wchar_t* const entity = detail::xml_content_entity(byte, length);
      if (entity == nullptr) {
        buffer[used++] = static_cast<wchar_t>(byte);
      } else {
        std::wmemcpy(buffer + used, entity, length);
        used += length;
      }
      ++p;
    } else {
      iterators::wchar_from_mb<const char*> character(p), last(end);
      if (character != last) {  // tells the iterator where the text ends
        buffer[used++] = *character;
        ++character;
      }
      p = character.base();
    }
  }
  this->put(buffer, used);
}

}  // namespace archive
}  // namespace tavro
