// `std::filesystem::path`: its generic form ('/' between names) in UTF-8, as
// `generic_u8string()` gives it, so that a path saved on one system loads on another. The
// binary and text archives store those bytes as a `std::string`; the XML archives store the
// characters, whatever the C library's locale (a path that is not valid UTF-8 then throws
// `dataflow_exception` with `invalid_conversion` before anything is written).
#pragma once

#include <filesystem>
#include <string>

#include <tavro/serialization/detail/unicode_text.hpp>
#include <tavro/serialization/level.hpp>

namespace tavro {
namespace serialization {

// A value: no class information, never tracked.
template <>
struct implementation_level<std::filesystem::path>
    : std::integral_constant<level_type, object_serializable> {};

/// Saves or loads a `std::filesystem::path` as its generic form in UTF-8 (in XML, as its
/// characters).
template <class Archive>
void serialize(Archive& ar, std::filesystem::path& p, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    const auto generic = p.generic_u8string();  // std::u8string under C++20
    const std::string utf8(generic.begin(), generic.end());
    if constexpr (detail::is_xml_archive<Archive>()) {
      detail::save_unicode_text(ar, utf8);
    } else {
      archive::save(ar, utf8);
    }
  } else {
    std::string utf8;
    if constexpr (detail::is_xml_archive<Archive>()) {
      detail::load_unicode_text(ar, utf8);
    } else {
      archive::load(ar, utf8);
    }
#if defined(__cpp_char8_t)
    p = std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    p = std::filesystem::u8path(utf8);
#endif
  }
}

}  // namespace serialization
}  // namespace tavro
