// The generic input route: how a value that no format intercepts is read by the archive's
// primitive layer (primitive types) or the program's serialization (classes, through the core's
// bookkeeping when the class has class information), and how enumerations and C arrays come.
#pragma once

#include <cstddef>
#include <ios>     // std::streamsize
#include <memory>  // std::addressof
#include <string>
#include <type_traits>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/detail/archive_pointer_iserializer.hpp>
#include <tavro/archive/detail/basic_iarchive.hpp>
#include <tavro/archive/detail/basic_iserializer.hpp>
#include <tavro/archive/detail/oserializer.hpp>  // check_class_traits, core_tracking_level
#include <tavro/archive/detail/stream_buffer_access.hpp>
#include <tavro/serialization/c_array.hpp>
#include <tavro/serialization/enum_range.hpp>
#include <tavro/serialization/extended_type_info.hpp>
#include <tavro/serialization/level.hpp>
#include <tavro/serialization/serialization.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/version.hpp>
#include <tavro/archive/detail/stream_position.hpp>
#include <tavro/serialization/wrapper.hpp>

namespace tavro {
namespace archive {

/// The one door through which the generic route reaches an archive's protected `load`.
class load_access {
public:
  template <class Archive, class T>
  static void load_primitive(Archive& ar, T& t) {
    ar.load(t);
  }

  /// The number of wide characters that the archive's stream (its member `is`) holds ready to
  /// read, as its buffer's `in_avail()` tells; 0 when the archive has no such stream or the
  /// buffer cannot tell. Containers trust a stored element count only as far as this shows
  /// data present.
  template <class Archive>
  static std::size_t characters_available(Archive& ar) {
    return available(ar, 0);
  }

  /// A bound on the characters left in the archive's stream beyond what
  /// `characters_available` shows: for a file, the bytes left in it; 0 when nothing more is
  /// known. Asking moves a file's buffer, which then reads anew: only for large containers.
  template <class Archive>
  static std::size_t characters_left(Archive& ar) {
    return left(ar, 0);
  }

  /// Where the archive's stream buffer (its member `is`) reads next; null when the archive has
  /// no such stream or the buffer keeps no get area. A value read moves it, so a container can
  /// tell an element that read nothing.
  template <class Archive>
  static const void* input_position(Archive& ar) {
    return position(ar, 0);
  }

private:
  template <class Archive>
  static auto position(Archive& ar, int) -> decltype(ar.is.rdbuf(), static_cast<const void*>(0)) {
    auto* const buffer = ar.is.rdbuf();
    return buffer != nullptr ? detail::stream_buffer_access::get_next(*buffer) : nullptr;
  }
  template <class Archive>
  static const void* position(Archive&, long) {
    return nullptr;
  }

  template <class Archive>
  static auto available(Archive& ar, int) -> decltype(ar.is.rdbuf()->in_avail(), std::size_t()) {
    auto* const buffer = ar.is.rdbuf();
    const std::streamsize n = buffer != nullptr ? buffer->in_avail() : 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  template <class Archive>
  static std::size_t available(Archive&, long) {
    return 0;
  }

  template <class Archive>
  static auto left(Archive& ar, int) -> decltype(ar.is.rdbuf()->in_avail(), std::size_t()) {
    auto* const buffer = ar.is.rdbuf();
    return buffer != nullptr ? detail::stream_position::bytes_left_in_file(*buffer) : 0;
  }
  template <class Archive>
  static std::size_t left(Archive&, long) {
    return 0;
  }
};

namespace detail {

/// Loads the data of objects of class T from archives of type Archive; one per pair.
template <class Archive, class T>
class iserializer : public basic_iserializer {
public:
  static const iserializer& get_instance() {
    static const iserializer instance;
    return instance;
  }

  void load_object_data(basic_iarchive& ar, void* address,
                        unsigned int file_version) const override {
    if constexpr (serialization::implementation_level<T>::value ==
                  serialization::primitive_type) {
      load_access::load_primitive(static_cast<Archive&>(ar), *static_cast<T*>(address));
    } else {
      serialization::serialize_adl(static_cast<Archive&>(ar), *static_cast<T*>(address),
                                   file_version);
    }
  }

  ~iserializer() override = default;

private:
  iserializer()
      : basic_iserializer(serialization::extended_type_info::get<T>(), true,
                          core_tracking_level<T>(), serialization::version<T>::value,
                          std::is_abstract<T>::value
                              ? nullptr
                              : &archive_pointer_iserializer<Archive>::find) {}
};

template <class Archive, class T>
struct load_pointer_type;  // pointer_iserializer.hpp

template <class Archive, class T>
struct load_non_pointer_type {
  struct load_primitive {
    static void invoke(Archive& ar, T& t) { load_access::load_primitive(ar, t); }
  };
  // No class information: straight to the class's serialization, with its current version.
  struct load_only {
    static void invoke(Archive& ar, T& t) {
      serialization::serialize_adl(ar, t, serialization::version<T>::value);
    }
  };
  // Class information and tracking: through the core, which reads the version stored, unless
  // the core has seen the class already and it is not tracked, when only the data remains.
  struct load_standard {
    static void invoke(Archive& ar, T& t) {
      const iserializer<Archive, T>& bis = iserializer<Archive, T>::get_instance();
      const long version = ar.plain_class_version(bis);
      if (version >= 0) {
        serialization::serialize_adl(ar, t, static_cast<unsigned int>(version));
      } else {
        ar.load_object(std::addressof(t), bis);
      }
    }
  };

  static void invoke(Archive& ar, T& t) {
    constexpr serialization::level_type level = serialization::implementation_level<T>::value;
    if constexpr (level == serialization::primitive_type) {
      load_primitive::invoke(ar, t);
    } else {
      static_assert(check_class_traits<T>(), "");
      // Every class-type value passes here, so this is where a file that claims a structure
      // nested as deep as it likes meets the bound on nesting, before the stack runs out. A
      // wrapper is not a level of its own: it stands for the value it wraps.
      if constexpr (serialization::is_wrapper<T>::value) {
        load_class(ar, t);
      } else {
        const nesting_depth::level nested(ar.object_nesting());
        load_class(ar, t);
      }
    }
  }

private:
  static void load_class(Archive& ar, T& t) {
    if constexpr (serialization::implementation_level<T>::value ==
                  serialization::object_serializable) {
      load_only::invoke(ar, t);
    } else {
      load_standard::invoke(ar, t);
    }
  }
};

/// An enumeration comes as its underlying integer, which must be one of its values.
template <class Archive, class T>
struct load_enum_type {
  static_assert(serialization::has_fixed_underlying_type<T>() ||
                    serialization::enum_range<T>::declared,
                "an enumeration without a fixed underlying type holds only the values of the "
                "bit-field of its enumerators, which C++ cannot tell: give it a fixed "
                "underlying type (std::underlying_type_t of it keeps its archives readable) or "
                "declare its smallest and largest enumerators with TAVRO_ENUM_RANGE(e, "
                "smallest, largest)");
  static void invoke(Archive& ar, T& t) {
    std::underlying_type_t<T> value{};
    ar >> value;
    if (!serialization::is_enum_value<T>(value))
      ar.throw_load_error(archive_exception::stream_error,
                          std::to_string(value) + " is not a value of enumeration " +
                              serialization::extended_type_info::readable_name(typeid(T)));
    t = static_cast<T>(value);
  }
};

}  // namespace detail

/// Loads t through the generic route of its type. A const t is accepted only for wrappers
/// (named values, raw blocks), which load into the storage they refer to.
template <class Archive, class T>
void load(Archive& ar, T& t) {
  using U = std::remove_const_t<T>;
  static_assert(!std::is_const<T>::value || serialization::is_wrapper<U>::value,
                "cannot load into a const object");
  U& u = const_cast<U&>(t);
  if constexpr (std::is_enum<U>::value) {
    detail::load_enum_type<Archive, U>::invoke(ar, u);
  } else if constexpr (std::is_array<U>::value) {
    serialization::detail::load_c_array(ar, u);
  } else if constexpr (std::is_pointer<U>::value) {
    // A raw pointer owns what it loads; what it pointed to before is left alone.
    u = detail::load_pointer_type<Archive, std::remove_cv_t<std::remove_pointer_t<U>>>::invoke(
        ar, detail::pointer_ownership::raw, nullptr);
  } else {
    detail::load_non_pointer_type<Archive, U>::invoke(ar, u);
  }
}

}  // namespace archive
}  // namespace tavro

#include <tavro/archive/detail/pointer_iserializer.hpp>  // load_pointer_type
