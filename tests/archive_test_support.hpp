// Helpers shared by the archive tests: byte views of wide streams and small stream fixtures.
#pragma once

#include <clocale>
#include <cstring>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace tavro_test {

/// One archive format: how to save into it and load from what was saved. A test derives one per
/// pair, adding its `name`.
template <class OArchive, class IArchive>
struct stream_format {
  using oarchive = OArchive;
  using iarchive = IArchive;
  using storage = std::wstring;
  template <class Save>
  static storage save(Save save, unsigned flags = 0) {
    std::wostringstream stream;
    {
      OArchive out(stream, flags);
      save(out);
    }
    return stream.str();
  }
  template <class Load>
  static void load(const storage& data, Load load, unsigned flags = 0) {
    std::wistringstream stream(data);
    IArchive in(stream, flags);
    load(in);
  }
};

/// What is left to read in `is`.
inline std::wstring rest_of(std::wistream& is) {
  std::wstring rest;
  std::getline(is, rest, L'\0');
  return rest;
}

/// The bytes of the wide units in `s`, in memory order, as a file under the null facet holds them.
inline std::string bytes_of(const std::wstring& s) {
  std::string bytes(s.size() * sizeof(wchar_t), '\0');
  if (!s.empty()) std::memcpy(&bytes[0], s.data(), bytes.size());
  return bytes;
}

/// Wide units holding `bytes` (whose size must be a multiple of the unit size).
inline std::wstring units_of(const std::string& bytes) {
  std::wstring units(bytes.size() / sizeof(wchar_t), L'\0');
  if (!units.empty()) std::memcpy(&units[0], bytes.data(), units.size() * sizeof(wchar_t));
  return units;
}

/// A stream buffer that accepts `capacity` units and then refuses every further one.
class limited_buffer : public std::wstreambuf {
public:
  explicit limited_buffer(std::size_t capacity) : capacity_(capacity) {}
  const std::wstring& data() const { return data_; }
  /// From now on, takes units up to `capacity` in all (a device that works again).
  void set_capacity(std::size_t capacity) { capacity_ = capacity; }
  /// How many times the stream was flushed into the buffer.
  int syncs() const { return syncs_; }

protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (data_.size() >= capacity_) return traits_type::eof();
    data_.push_back(traits_type::to_char_type(c));
    return c;
  }
  int sync() override {
    ++syncs_;
    return 0;
  }

private:
  std::size_t capacity_;
  std::wstring data_;
  int syncs_ = 0;
};

/// Runs a test under the given LC_CTYPE locale and restores the previous one afterwards.
class c_locale {
public:
  explicit c_locale(const char* name) {
    previous_ = std::setlocale(LC_CTYPE, nullptr);
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~c_locale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  bool ok() const { return ok_; }

private:
  std::string previous_;
  bool ok_ = false;
};

}  // namespace tavro_test
