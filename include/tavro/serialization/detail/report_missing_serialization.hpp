// The compile-time message for a type that has no serialization. For a standard library type
// it names the header of this library that serializes it, or says that none does.
#pragma once

namespace tavro {
namespace serialization {
namespace detail {

/// The standard library types that one of this library's headers serializes; `unsupported`
/// for the other types of namespace std.
enum class standard_template {
  none,
  vector, array, list, deque, forward_list,
  map, unordered_map, set, unordered_set,
  pair, tuple, optional, variant, complex, bitset,
  string, string_view, chrono, filesystem, unique_ptr, shared_ptr, weak_ptr,
  unsupported
};

constexpr bool starts_with(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

// Past the standard library's inline namespaces (`__cxx11`, `__1`, `__debug`, ...) that begin
// `text`; a name of the library's own, starting with "__" but not followed by "::", stays.
constexpr const char* skip_inline_namespaces(const char* text) {
  while (starts_with(text, "__")) {
    const char* after = text;
    while (*after != '\0' && *after != '<' && *after != ']' && !starts_with(after, "::")) ++after;
    if (!starts_with(after, "::")) return text;
    text = after + 2;
  }
  return text;
}

// Whether `text` begins with the qualified `name` ("chrono::duration"), inline namespaces
// skipped, followed by its template arguments or the end of the type.
constexpr bool names_type(const char* text, const char* name) {
  text = skip_inline_namespaces(text);
  while (*name != '\0') {
    if (starts_with(name, "::")) {
      if (!starts_with(text, "::")) return false;
      name += 2;
      text = skip_inline_namespaces(text + 2);
    } else {
      if (*text != *name) return false;
      ++text;
      ++name;
    }
  }
  return *text == '<' || *text == ']' || *text == ';' || *text == '\0';
}

constexpr standard_template standard_template_named(const char* name) {
  struct entry {
    const char* name;
    standard_template value;
  };
  constexpr entry entries[] = {
      {"vector", standard_template::vector},
      {"array", standard_template::array},
      {"list", standard_template::list},
      {"deque", standard_template::deque},
      {"forward_list", standard_template::forward_list},
      {"map", standard_template::map},
      {"multimap", standard_template::map},
      {"unordered_map", standard_template::unordered_map},
      {"unordered_multimap", standard_template::unordered_map},
      {"set", standard_template::set},
      {"multiset", standard_template::set},
      {"unordered_set", standard_template::unordered_set},
      {"unordered_multiset", standard_template::unordered_set},
      {"pair", standard_template::pair},
      {"tuple", standard_template::tuple},
      {"optional", standard_template::optional},
      {"variant", standard_template::variant},
      {"complex", standard_template::complex},
      {"bitset", standard_template::bitset},
      {"basic_string", standard_template::string},
      {"basic_string_view", standard_template::string_view},
      {"chrono::duration", standard_template::chrono},
      {"chrono::time_point", standard_template::chrono},
      {"filesystem::path", standard_template::filesystem},
      {"unique_ptr", standard_template::unique_ptr},
      {"shared_ptr", standard_template::shared_ptr},
      {"weak_ptr", standard_template::weak_ptr},
  };
  for (const entry& e : entries) {
    if (names_type(name, e.name)) return e.value;
  }
  return standard_template::unsupported;
}

/// The standard library type that T is, read from the compiler's own spelling of T in this
/// function's name ("[with T = std::__cxx11::list<int>]" from g++, "[T = std::map<int, int>]"
/// from clang++), past the standard library's inline namespaces. `none` for every type outside
/// namespace std, and where the compiler spells names otherwise.
template <class T>
constexpr standard_template standard_template_of() {
#if defined(__GNUC__)
  const char* name = __PRETTY_FUNCTION__;
  while (*name != '\0' && !starts_with(name, "T = ")) ++name;
  if (*name == '\0') return standard_template::none;
  name += 4;
  if (!starts_with(name, "std::")) return standard_template::none;
  return standard_template_named(name + 5);
#else
  return standard_template::none;
#endif
}

/// Fails to compile, with a message that says what to do: include the header that serializes
/// a standard type, or give a class of the program's own its serialization.
template <class T>
void report_missing_serialization() {
  constexpr standard_template of = standard_template_of<T>();
  using s = standard_template;
  static_assert(of != s::vector, "std::vector is serialized by <tavro/serialization/vector.hpp>: "
                                 "include it");
  static_assert(of != s::array, "std::array is serialized by <tavro/serialization/array.hpp>: "
                                "include it");
  static_assert(of != s::list, "std::list is serialized by <tavro/serialization/list.hpp>: "
                               "include it");
  static_assert(of != s::deque, "std::deque is serialized by <tavro/serialization/deque.hpp>: "
                                "include it");
  static_assert(of != s::forward_list, "std::forward_list is serialized by "
                                       "<tavro/serialization/forward_list.hpp>: include it");
  static_assert(of != s::map, "std::map and std::multimap are serialized by "
                              "<tavro/serialization/map.hpp>: include it");
  static_assert(of != s::unordered_map, "std::unordered_map and std::unordered_multimap are "
                                        "serialized by <tavro/serialization/unordered_map.hpp>: "
                                        "include it");
  static_assert(of != s::set, "std::set and std::multiset are serialized by "
                              "<tavro/serialization/set.hpp>: include it");
  static_assert(of != s::unordered_set, "std::unordered_set and std::unordered_multiset are "
                                        "serialized by <tavro/serialization/unordered_set.hpp>: "
                                        "include it");
  static_assert(of != s::pair, "std::pair is serialized by <tavro/serialization/utility.hpp>: "
                               "include it");
  static_assert(of != s::tuple, "std::tuple is serialized by <tavro/serialization/tuple.hpp>: "
                                "include it");
  static_assert(of != s::optional, "std::optional is serialized by "
                                   "<tavro/serialization/optional.hpp>: include it");
  static_assert(of != s::variant, "std::variant is serialized by "
                                  "<tavro/serialization/variant.hpp>: include it");
  static_assert(of != s::complex, "std::complex is serialized by "
                                  "<tavro/serialization/complex.hpp>: include it");
  static_assert(of != s::bitset, "std::bitset is serialized by "
                                 "<tavro/serialization/bitset.hpp>: include it");
  static_assert(of != s::string, "std::u16string, std::u32string and std::u8string are "
                                 "serialized by <tavro/serialization/string.hpp>: include it");
  static_assert(of != s::string_view, "std::string_view and the other string views are "
                                      "serialized by <tavro/serialization/string_view.hpp>: "
                                      "include it");
  static_assert(of != s::chrono, "std::chrono::duration and std::chrono::time_point are "
                                 "serialized by <tavro/serialization/chrono.hpp>: include it");
  static_assert(of != s::filesystem, "std::filesystem::path is serialized by "
                                     "<tavro/serialization/filesystem.hpp>: include it");
  static_assert(of != s::unique_ptr, "std::unique_ptr is serialized by "
                                     "<tavro/serialization/unique_ptr.hpp>: include it");
  static_assert(of != s::shared_ptr, "std::shared_ptr is serialized by "
                                     "<tavro/serialization/shared_ptr.hpp>: include it");
  static_assert(of != s::weak_ptr, "std::weak_ptr is serialized by "
                                   "<tavro/serialization/weak_ptr.hpp>: include it");
  static_assert(of != s::unsupported,
                "this is a standard library type that tavro does not serialize: write a free "
                "`template <class Archive> void serialize(Archive&, T&, const unsigned int)` "
                "for it in namespace tavro::serialization (not in namespace std), or save what "
                "it holds instead");
  static_assert(of != s::none,
                "this class has no serialization: give it a member `template <class Archive> "
                "void serialize(Archive&, const unsigned int)` (or save/load members, or a free "
                "serialize found by argument-dependent lookup); if the members are private, "
                "declare `friend class tavro::serialization::access;`");
}

}  // namespace detail
}  // namespace serialization
}  // namespace tavro
