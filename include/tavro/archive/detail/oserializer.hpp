// The generic output route: how a value that no format intercepts reaches the archive's
// primitive layer (primitive types) or the program's serialization (classes, through the core's
// bookkeeping when the class has class information), and how enumerations and C arrays go.
#pragma once

#include <cstddef>
#include <memory>  // std::addressof
#include <string>
#include <type_traits>

#include <tavro/archive/detail/archive_pointer_oserializer.hpp>
#include <tavro/archive/detail/basic_oarchive.hpp>
#include <tavro/archive/detail/basic_oserializer.hpp>
#include <tavro/serialization/c_array.hpp>
#include <tavro/serialization/extended_type_info.hpp>
#include <tavro/serialization/level.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/serialization.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/version.hpp>
#include <tavro/serialization/wrapper.hpp>

namespace tavro {
namespace archive {

/// The one door through which the generic route reaches an archive's protected `save`.
class save_access {
public:
  template <class Archive, class T>
  static void save_primitive(Archive& ar, const T& t) {
    ar.end_preamble();
    ar.save(t);
  }
};

namespace detail {

template <class T>
struct dependent_false : std::false_type {};

// Compile-time checks of a class's traits, shared by both directions.
template <class T>
constexpr bool check_class_traits() {
  constexpr serialization::level_type level = serialization::implementation_level<T>::value;
  static_assert(level != serialization::not_serializable,
                "this type is marked not serializable");
  static_assert(serialization::version<T>::value <= serialization::max_class_version,
                "a class version must fit in 8 bits (0 to 255)");
  static_assert(level == serialization::object_class_info ||
                    serialization::tracking_level<T>::value == serialization::track_never,
                "tracking needs class information: a class of level object_serializable "
                "cannot be tracked");
  return true;
}

/// Compile-time checks of the type a pointer points to, shared by both directions. A pointer to
/// a character would save one character, not the string that a program means by it.
template <class T>
constexpr bool check_pointee_type() {
  static_assert(!std::is_pointer<T>::value, "a pointer to a pointer is not serializable");
  using character = std::remove_cv_t<T>;
  static_assert(!std::is_same<character, char>::value &&
                    !std::is_same<character, signed char>::value &&
                    !std::is_same<character, unsigned char>::value &&
                    !std::is_same<character, wchar_t>::value &&
                    !std::is_same<character, char16_t>::value &&
                    !std::is_same<character, char32_t>::value
#if defined(__cpp_char8_t)
                    && !std::is_same<character, char8_t>::value
#endif
                ,
                "a pointer to a character is not a string: use a std::string (or std::wstring, "
                "std::string_view) instead; an archive's load(char*, capacity) loads a string "
                "into a buffer");
  return true;
}

/// The tracking level of T as the core sees it. A primitive value has a class of its own only
/// when reached through a pointer, and is then tracked, so that pointers share it.
template <class T>
constexpr serialization::tracking_level_type core_tracking_level() {
  return serialization::implementation_level<T>::value == serialization::primitive_type
             ? serialization::track_always
             : serialization::tracking_level<T>::value;
}

/// Saves the data of objects of class T into archives of type Archive; one per pair.
template <class Archive, class T>
class oserializer : public basic_oserializer {
public:
  static const oserializer& get_instance() {
    static const oserializer instance;
    return instance;
  }

  void save_object_data(basic_oarchive& ar, const void* address) const override {
    if constexpr (serialization::implementation_level<T>::value ==
                  serialization::primitive_type) {
      save_access::save_primitive(static_cast<Archive&>(ar), *static_cast<const T*>(address));
    } else {
      serialization::serialize_adl(static_cast<Archive&>(ar),
                                   *static_cast<T*>(const_cast<void*>(address)),
                                   serialization::version<T>::value);
    }
  }

  ~oserializer() override = default;

private:
  oserializer()
      : basic_oserializer(serialization::extended_type_info::get<T>(), true,
                          core_tracking_level<T>(), serialization::version<T>::value,
                          // No object is an abstract class's most derived object, so no
                          // pointer refers to one: its parts of derived objects need no
                          // tracking.
                          std::is_abstract<T>::value
                              ? nullptr
                              : &archive_pointer_oserializer<Archive>::find) {}
};

template <class Archive, class T>
struct save_pointer_type;  // pointer_oserializer.hpp

template <class T>
struct is_standard_string : std::false_type {};
template <class Char, class Traits, class Allocator>
struct is_standard_string<std::basic_string<Char, Traits, Allocator>> : std::true_type {};

/// Whether values of T are primitive values that a pointer may reach: numbers and strings.
template <class T>
constexpr bool is_pointable_primitive() {
  return std::is_arithmetic<T>::value || is_standard_string<T>::value;
}

/// Tells the archive where `count` values of the primitive type T saved by value lie, when the
/// program also saves T through pointers (and only then, so that others cost nothing): a
/// pointer cannot refer to a value that has no object id.
template <class Archive, class T>
void note_primitive_values(Archive& ar, const T* address, std::size_t count) {
  if constexpr (is_pointable_primitive<T>() && std::is_base_of<basic_oarchive, Archive>::value) {
    const oserializer<Archive, T>& bos = oserializer<Archive, T>::get_instance();
    if (ar.saved_through_pointers(bos)) ar.save_primitive_values(address, count, sizeof(T), bos);
  }
}

/// Runs `save`, which saves a copy that the object layer made (a count, an enumeration's
/// number, a flag): nothing saved later is taken for it, since nothing can point to it.
template <class Archive, class Save>
void save_as_copy(Archive& ar, Save save) {
  if constexpr (std::is_base_of<basic_oarchive, Archive>::value) {
    const basic_oarchive::temporary_scope scope(ar);
    save();
  } else {
    save();
  }
}
/// Saves such a copy under `name`.
template <class Archive, class T>
void save_copy(Archive& ar, const char* name, const T& value) {
  save_as_copy(ar, [&] { ar << serialization::make_nvp(name, value); });
}

template <class Archive, class T>
struct save_non_pointer_type {
  struct save_primitive {
    static void invoke(Archive& ar, const T& t) {
      note_primitive_values(ar, std::addressof(t), 1);
      save_access::save_primitive(ar, t);
    }
  };
  // No class information: straight to the class's serialization, with its current version.
  struct save_only {
    static void invoke(Archive& ar, const T& t) {
      serialization::serialize_adl(ar, const_cast<T&>(t), serialization::version<T>::value);
    }
  };
  // Class information and tracking: through the core, unless the core has announced the class
  // already and does not track it, when there is nothing more to write than the data.
  struct save_standard {
    static void invoke(Archive& ar, const T& t) {
      const oserializer<Archive, T>& bos = oserializer<Archive, T>::get_instance();
      if (ar.is_plain_class(bos)) {
        serialization::serialize_adl(ar, const_cast<T&>(t), serialization::version<T>::value);
      } else {
        ar.save_object(std::addressof(t), bos);
      }
    }
  };

  static void invoke(Archive& ar, const T& t) {
    constexpr serialization::level_type level = serialization::implementation_level<T>::value;
    if constexpr (level == serialization::primitive_type) {
      save_primitive::invoke(ar, t);
    } else {
      static_assert(check_class_traits<T>(), "");
      // Every class-type value passes here, so this is where a recursive structure meets the
      // bound on nesting, before the stack runs out. A wrapper is not a level of its own: it
      // stands for the value it wraps.
      if constexpr (serialization::is_wrapper<T>::value) {
        save_class(ar, t);
      } else {
        const nesting_depth::level nested(ar.object_nesting());
        save_class(ar, t);
      }
    }
  }

private:
  static void save_class(Archive& ar, const T& t) {
    if constexpr (serialization::implementation_level<T>::value ==
                  serialization::object_serializable) {
      save_only::invoke(ar, t);
    } else {
      save_standard::invoke(ar, t);
    }
  }
};

/// An enumeration goes as its underlying integer.
template <class Archive, class T>
struct save_enum_type {
  static void invoke(Archive& ar, const T& t) {
    const auto value = static_cast<std::underlying_type_t<T>>(t);
    save_as_copy(ar, [&] { ar << value; });
  }
};

}  // namespace detail

/// Saves t through the generic route of its type.
template <class Archive, class T>
void save(Archive& ar, const T& t) {
  if constexpr (std::is_enum<T>::value) {
    detail::save_enum_type<Archive, T>::invoke(ar, t);
  } else if constexpr (std::is_array<T>::value) {
    serialization::detail::save_c_array(ar, t);
  } else if constexpr (std::is_pointer<T>::value) {
    detail::save_pointer_type<Archive, std::remove_cv_t<std::remove_pointer_t<T>>>::invoke(ar, t);
  } else {
    detail::save_non_pointer_type<Archive, T>::invoke(ar, t);
  }
}
template <class Archive, class T>
void save(Archive& ar, T& t) {
  save(ar, static_cast<const T&>(t));
}

}  // namespace archive
}  // namespace tavro

#include <tavro/archive/detail/pointer_oserializer.hpp>  // save_pointer_type
