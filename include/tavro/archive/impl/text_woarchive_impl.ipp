// Out-of-line members of text_woarchive_impl; included by the units that instantiate it.
#pragma once

#include <cstring>
#include <cwchar>  // std::wcslen

#include <tavro/archive/text_woarchive.hpp>

namespace tavro {
namespace archive {

template <class Archive>
text_woarchive_impl<Archive>::~text_woarchive_impl() {
  if (this->failed()) return;  // a line feed would pass a cut value for a whole one
  // Nothing when empty, or when a block's line feed ends the archive already.
  if (this->delimiter != this->none) {
    try {
      this->put('\n');
    } catch (...) {  // destructors never throw: the failed stream tells the caller
    }
  }
  this->flush_quietly();
}

template <class Archive>
void text_woarchive_impl<Archive>::save_length(std::size_t length) {
  *this->This() << length;
  this->newtoken();  // the space between the length and the characters
}

template <class Archive>
void text_woarchive_impl<Archive>::save(const std::string& s) {
  save_length(s.size());
  this->put(s.data(), s.size());
}

template <class Archive>
void text_woarchive_impl<Archive>::save(const std::wstring& ws) {
  save_length(ws.size());
  this->put(ws.data(), ws.size());
}

template <class Archive>
void text_woarchive_impl<Archive>::save(const char* s) {
  const std::size_t length = std::strlen(s);
  save_length(length);
  this->put(s, length);
}

template <class Archive>
void text_woarchive_impl<Archive>::save(const wchar_t* ws) {
  const std::size_t length = std::wcslen(ws);
  save_length(length);
  this->put(ws, length);
}

template <class Archive>
void text_woarchive_impl<Archive>::save_binary(const void* address, std::size_t count) {
  this->guarded_save([&] {
    this->put('\n');
    this->end_preamble();
    primitive::save_binary(address, count);
    this->put('\n');
    this->delimiter = this->none;
  });
}

}  // namespace archive
}  // namespace tavro
