// `std::string_view`, `std::wstring_view` and the views of the other standard strings: saved
// exactly as the string they view, so that a program loads them into that string. A view
// refers to characters it does not own, so loading into one does not compile.
#pragma once

#include <string>
#include <string_view>

#include <tavro/archive/detail/oserializer.hpp>
#include <tavro/serialization/level.hpp>
#include <tavro/serialization/string.hpp>

namespace tavro {
namespace serialization {

// Values, like the strings they stand for: no class information, never tracked.
template <class CharT>
struct implementation_level<std::basic_string_view<CharT>>
    : std::integral_constant<level_type, object_serializable> {};

/// Saves a string view as the string it views; loading into one does not compile.
template <class Archive, class CharT>
void serialize(Archive& ar, std::basic_string_view<CharT>& view, const unsigned int) {
  static_assert(Archive::is_saving::value,
                "a string view cannot be loaded: it does not own characters to load into; load "
                "the std::basic_string it was saved from (std::string for std::string_view, "
                "std::wstring for std::wstring_view) instead");
  archive::save(ar, std::basic_string<CharT>(view));
}

}  // namespace serialization
}  // namespace tavro
