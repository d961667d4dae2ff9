// The output route of pointers: the serializer of a class reached through a pointer, and how a
// pointer finds the serializer of the object's most derived class.
#pragma once

#include <type_traits>
#include <typeinfo>

#include <tavro/archive/detail/archive_pointer_oserializer.hpp>
#include <tavro/archive/detail/basic_oarchive.hpp>
#include <tavro/archive/detail/nesting_depth.hpp>
#include <tavro/archive/detail/oserializer.hpp>
#include <tavro/serialization/extended_type_info.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Saves an object of class T reached through a pointer into archives of type Archive; one per
/// pair, registered in the archive type's registry. Its existence, in any module of the
/// process, makes a selectively tracked class (other than an abstract one) tracked wherever it
/// is saved.
template <class Archive, class T>
class pointer_oserializer : public archive_pointer_oserializer<Archive> {
public:
  static const pointer_oserializer& get_instance() {
    static const pointer_oserializer instance;
    return instance;
  }

  void save_object_ptr(basic_oarchive& ar, const void* address) const override {
    oserializer<Archive, T>::get_instance().save_object_data(ar, address);
  }
  const basic_serializer& get_basic_serializer() const override {
    return oserializer<Archive, T>::get_instance();
  }

private:
  pointer_oserializer()
      : archive_pointer_oserializer<Archive>(serialization::extended_type_info::get<T>()) {}
};

/// Creates the pointer serializer of (Archive, T) during static initialisation, in every
/// program that saves a T through a pointer, so that the class is tracked from the first save.
template <class Archive, class T>
struct pointer_oserializer_registration {
  static const pointer_oserializer<Archive, T>& instance;
};
template <class Archive, class T>
const pointer_oserializer<Archive, T>& pointer_oserializer_registration<Archive, T>::instance =
    pointer_oserializer<Archive, T>::get_instance();

template <class Archive, class T>
struct save_pointer_type {
  static_assert(check_pointee_type<T>(), "");

  /// Saves a pointer to T of the given kind.
  static void invoke(Archive& ar, const T* p,
                     pointer_ownership ownership = pointer_ownership::raw) {
    // The object pointed to is saved from here, not through the route of class-type values,
    // so a list of pointers meets the bound on nesting here.
    const nesting_depth::level nested(ar.object_nesting());
    (void)&pointer_oserializer_registration<Archive, T>::instance;
    const pointer_oserializer<Archive, T>& own = pointer_oserializer<Archive, T>::get_instance();
    if constexpr (std::is_polymorphic<T>::value) {
      // The most derived object, which the loader creates by its class's export name.
      ar.save_polymorphic_pointer(p, p != nullptr ? dynamic_cast<const void*>(p) : nullptr,
                                  p != nullptr ? typeid(*p) : typeid(T),
                                  serialization::extended_type_info::get<T>(), &own,
                                  &archive_pointer_oserializer<Archive>::find, ownership);
    } else {
      ar.save_pointer(p, &own, nullptr, ownership);
    }
  }
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
