// Out-of-line members of text_wiarchive_impl; included by the units that instantiate it.
#pragma once

#include <algorithm>
#include <limits>
#include <locale>
#include <type_traits>

#include <tavro/archive/text_wiarchive.hpp>

namespace tavro {
namespace archive {

template <class Archive>
std::size_t text_wiarchive_impl<Archive>::load_length() {
  std::size_t length;
  *this->This() >> length;
  wchar_t separator;
  this->get(&separator, 1);
  return length;
}

template <class Archive>
void text_wiarchive_impl<Archive>::load_characters(char* s, std::size_t length) {
  const std::ctype<wchar_t>* ctype = nullptr;  // looked up only for a character beyond 255
  wchar_t chunk[1024];
  for (std::size_t done = 0; done < length;) {
    const std::size_t n = std::min(length - done, sizeof chunk / sizeof chunk[0]);
    this->get(chunk, n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = static_cast<std::make_unsigned_t<wchar_t>>(chunk[i]);
      if (c <= 0xFF) {
        s[done + i] = static_cast<char>(c);
      } else {
        if (ctype == nullptr) ctype = &std::use_facet<std::ctype<wchar_t>>(this->is.getloc());
        s[done + i] = ctype->narrow(chunk[i], '\0');
      }
    }
    done += n;
  }
}

template <class Archive>
void text_wiarchive_impl<Archive>::load(std::string& s) {
  const std::size_t length = load_length();
  constexpr std::size_t chunk = 64 * 1024;
  s.clear();
  for (std::size_t done = 0; done < length;) {
    const std::size_t n = std::min(chunk, length - done);
    s.resize(done + n);
    load_characters(&s[done], n);
    done += n;
  }
  this->check_delimiter();
}

template <class Archive>
void text_wiarchive_impl<Archive>::load(std::wstring& ws) {
  const std::size_t length = load_length();
  constexpr std::size_t chunk = 64 * 1024;
  ws.clear();
  for (std::size_t done = 0; done < length;) {
    const std::size_t n = std::min(chunk, length - done);
    ws.resize(done + n);
    this->get(&ws[done], n);
    done += n;
  }
  this->check_delimiter();
}

template <class Archive>
void text_wiarchive_impl<Archive>::too_short(std::size_t length, std::size_t capacity) const {
  this->throw_load_error(archive_exception::array_size_too_short,
                         "a string of " + std::to_string(length) + " characters for a buffer of " +
                             std::to_string(capacity));
}

template <class Archive>
void text_wiarchive_impl<Archive>::load(char* s) {
  load(s, std::numeric_limits<std::size_t>::max());
}

template <class Archive>
void text_wiarchive_impl<Archive>::load(wchar_t* ws) {
  load(ws, std::numeric_limits<std::size_t>::max());
}

template <class Archive>
void text_wiarchive_impl<Archive>::load(char* s, std::size_t capacity) {
  const std::size_t length = load_length();
  if (length >= capacity) too_short(length, capacity);
  load_characters(s, length);
  s[length] = '\0';
  this->check_delimiter();
}

template <class Archive>
void text_wiarchive_impl<Archive>::load(wchar_t* ws, std::size_t capacity) {
  const std::size_t length = load_length();
  if (length >= capacity) too_short(length, capacity);
  this->get(ws, length);
  ws[length] = L'\0';
  this->check_delimiter();
}

}  // namespace archive
}  // namespace tavro
