// Two archives for testing the object layer without a file format: `recording_oarchive` writes
// each hook it receives as one readable line ("class_id 0", "start count", "number 3"), and
// `replay_iarchive` reads such lines back, checking that every request is the one expected.
// Like the XML archives, both bracket each named value with start/end lines, so they also show
// that the layer hands named values to a format's own overloads.
#pragma once

#include <cstddef>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/detail/common_iarchive.hpp>
#include <tavro/archive/detail/common_oarchive.hpp>
#include <tavro/archive/detail/iserializer.hpp>
#include <tavro/archive/detail/oserializer.hpp>
#include <tavro/serialization/nvp.hpp>

namespace tavro_test {

namespace ta = tavro::archive;

/// Thrown by the replaying archive when the program asks for something other than the next line.
struct script_mismatch : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace detail {
// Character types go as numbers, as the text archive writes them.
template <class T>
struct is_character
    : std::integral_constant<bool, std::is_same<T, wchar_t>::value ||
                                       std::is_same<T, char16_t>::value ||
                                       std::is_same<T, char32_t>::value> {};

template <class T>
std::string number_text(const T& t) {
  std::ostringstream s;
  s.precision(17);
  if constexpr (sizeof(T) == 1 || is_character<T>::value) {
    s << static_cast<long long>(t);
  } else {
    s << t;
  }
  return s.str();
}
inline std::string hex_of(const void* address, std::size_t count) {
  std::string text;
  char digits[3];
  for (std::size_t i = 0; i != count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char*>(address)[i]);
    text += digits;
  }
  return text;
}
// Wide text as a line: ASCII as it is, every other character (and the backslash) as \{hex}.
inline std::string narrow(const std::wstring& ws) {
  std::string s;
  for (const wchar_t c : ws) {
    if (c > 0 && c < 128 && c != L'\\') {
      s += static_cast<char>(c);
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "\\{%lx}", static_cast<unsigned long>(c));
      s += code;
    }
  }
  return s;
}
inline std::wstring widen(const std::string& s) {
  std::wstring ws;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      const std::size_t close = s.find('}', i);
      ws += static_cast<wchar_t>(std::stoul(s.substr(i + 2, close - i - 2), nullptr, 16));
      i = close;
    } else {
      ws += static_cast<wchar_t>(s[i]);
    }
  }
  return ws;
}
}  // namespace detail

class recording_oarchive : public ta::detail::common_oarchive<recording_oarchive> {
public:
  recording_oarchive() : ta::detail::common_oarchive<recording_oarchive>(0) {}

  std::vector<std::string> lines;

  void save_binary(const void* address, std::size_t count) {
    lines.push_back("binary " + detail::hex_of(address, count));
  }

  template <class T>
  void save_override(const T& t, int) {
    ta::save(*this, t);
  }
  template <class T>
  void save_override(const tavro::serialization::nvp<T>& t, int) {
    save_start(t.name());
    *this << t.const_value();
    save_end(t.name());
  }
  void save_override(const ta::version_type& t, int) { record("version", t.t); }
  void save_override(const ta::object_id_type& t, int) { record("object_id", t.t); }
  void save_override(const ta::object_reference_type& t, int) { record("object_reference", t.t); }
  void save_override(const ta::class_id_type& t, int) { record("class_id", t.t); }
  void save_override(const ta::class_id_optional_type& t, int) { record("class_id_optional", t.t); }
  void save_override(const ta::class_id_reference_type& t, int) {
    record("class_id_reference", t.t);
  }
  void save_override(const ta::class_name_type& t, int) {
    lines.push_back(std::string("class_name ") + static_cast<const char*>(t.t));
  }
  void save_override(const ta::tracking_type& t, int) { record("tracking", t.t ? 1 : 0); }

  void save_start(const char* name) { lines.push_back(std::string("start ") + name); }
  void save_end(const char* name) { lines.push_back(std::string("end ") + name); }

private:
  friend class ta::save_access;

  template <class T>
  void record(const char* kind, const T& value) {
    lines.push_back(kind + (" " + detail::number_text(value)));
  }
  template <class T>
  void save(const T& t) {
    static_assert(std::is_arithmetic<T>::value, "only numbers and strings are primitive here");
    record("number", t);
  }
  void save(const std::string& s) { lines.push_back("string " + s); }
  void save(const std::wstring& ws) { lines.push_back("wstring " + detail::narrow(ws)); }
};

class replay_iarchive : public ta::detail::common_iarchive<replay_iarchive> {
public:
  explicit replay_iarchive(std::vector<std::string> script)
      : ta::detail::common_iarchive<replay_iarchive>(0), script_(std::move(script)) {}

  /// Whether every line has been read.
  bool at_end() const { return next_ == script_.size(); }

  void load_binary(void* address, std::size_t count) {
    const std::string hex = take("binary");
    if (hex.size() != 2 * count) throw script_mismatch("binary block of another size: " + hex);
    for (std::size_t i = 0; i != count; ++i)
      static_cast<unsigned char*>(address)[i] =
          static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }

  template <class T>
  void load_override(T& t, int) {
    ta::load(*this, t);
  }
  template <class T>
  void load_override(const tavro::serialization::nvp<T>& t, int) {
    load_start(t.name());
    *this >> t.value();
    load_end(t.name());
  }
  void load_override(ta::version_type& t, int) { t.t = number<unsigned>("version"); }
  // The core reads ids and references of objects alike.
  void load_override(ta::object_id_type& t, int) {
    const bool reference = peek_kind() == "object_reference";
    t.t = number<unsigned>(reference ? "object_reference" : "object_id");
  }
  void load_override(ta::class_id_type& t, int) { t.t = number<int>("class_id"); }
  void load_override(ta::class_id_optional_type&, int) {}  // as the binary format: nothing
  void load_override(ta::class_name_type& t, int) {
    const std::string name = take("class_name");
    name.copy(t.t, name.size());
    t.t[name.size()] = '\0';
  }
  void load_override(ta::tracking_type& t, int) { t.t = number<int>("tracking") != 0; }

  void load_start(const char* name) { expect(std::string("start ") + name); }
  void load_end(const char* name) { expect(std::string("end ") + name); }

private:
  friend class ta::load_access;

  template <class T>
  void load(T& t) {
    static_assert(std::is_arithmetic<T>::value, "only numbers and strings are primitive here");
    t = number<T>("number");
  }
  void load(std::string& s) { s = take("string"); }
  void load(std::wstring& ws) { ws = detail::widen(take("wstring")); }

  std::string peek_kind() const {
    if (at_end()) return "";
    const std::string& line = script_[next_];
    return line.substr(0, line.find(' '));
  }
  // The text of the next line, which must be of `kind`. Running out is what a short file does.
  std::string take(const std::string& kind) {
    if (at_end()) throw ta::archive_exception(ta::archive_exception::stream_error);
    const std::string& line = script_[next_];
    if (line.compare(0, kind.size() + 1, kind + " ") != 0 && line != kind)
      throw script_mismatch("asked for " + kind + ", next line is \"" + line + "\"");
    ++next_;
    return line.size() > kind.size() ? line.substr(kind.size() + 1) : "";
  }
  void expect(const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string rest = take(line.substr(0, space));
    if (rest != line.substr(space + 1))
      throw script_mismatch("expected \"" + line + "\", read \"" + rest + "\"");
  }
  template <class T>
  T number(const std::string& kind) {
    std::istringstream s(take(kind));
    if constexpr (sizeof(T) == 1 || detail::is_character<T>::value) {
      long long wide = 0;
      s >> wide;
      return static_cast<T>(wide);
    } else {
      T t{};
      s >> t;
      if (!s) throw script_mismatch(kind + ": not a number of the type asked for");
      return t;
    }
  }

  std::vector<std::string> script_;
  std::size_t next_ = 0;
};

}  // namespace tavro_test
