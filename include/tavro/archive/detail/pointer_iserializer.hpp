// The input route of pointers: the serializer that creates an object of a class for a pointer,
// and how a pointer gets the object that the archive names.
#pragma once

#include <memory>
#include <type_traits>

#include <tavro/archive/detail/archive_pointer_iserializer.hpp>
#include <tavro/archive/detail/basic_iarchive.hpp>
#include <tavro/archive/detail/iserializer.hpp>
#include <tavro/archive/detail/nesting_depth.hpp>
#include <tavro/archive/detail/shared_object_deleter.hpp>
#include <tavro/serialization/access.hpp>
#include <tavro/serialization/extended_type_info.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Creates objects of class T for pointers loaded from archives of type Archive; one per pair,
/// registered in the archive type's registry.
template <class Archive, class T>
class pointer_iserializer : public archive_pointer_iserializer<Archive> {
public:
  static const pointer_iserializer& get_instance() {
    static const pointer_iserializer instance;
    return instance;
  }

  void* create() const override { return serialization::access::construct<T>(); }
  void destroy(void* address) const override {
    serialization::access::destroy(static_cast<T*>(address));
  }
  // A control block of its own rather than make_shared's: a failed load must be able to
  // destroy the object while owners of it remain (in its own parts, for a cycle).
  std::shared_ptr<void> create_shared() const override {
    return std::shared_ptr<T>(serialization::access::construct<T>(),
                              shared_object_deleter(&destroy_object));
  }
  std::shared_ptr<void> adopt_shared(void* address) const override {
    // Armed only once the owner exists: a failure to make it leaves the object alone.
    std::shared_ptr<T> owner(static_cast<T*>(address), shared_object_deleter(nullptr));
    std::get_deleter<shared_object_deleter>(owner)->arm(&destroy_object);
    return owner;
  }
  const basic_serializer& get_basic_serializer() const override {
    return iserializer<Archive, T>::get_instance();
  }

private:
  static void destroy_object(void* address) {
    serialization::access::destroy(static_cast<T*>(address));
  }

  pointer_iserializer()
      : archive_pointer_iserializer<Archive>(serialization::extended_type_info::get<T>()) {}
};

/// Creates the pointer serializer of (Archive, T) during static initialisation (see
/// pointer_oserializer_registration).
template <class Archive, class T>
struct pointer_iserializer_registration {
  static const pointer_iserializer<Archive, T>& instance;
};
template <class Archive, class T>
const pointer_iserializer<Archive, T>& pointer_iserializer_registration<Archive, T>::instance =
    pointer_iserializer<Archive, T>::get_instance();

template <class Archive, class T>
struct load_pointer_type {
  static_assert(check_pointee_type<T>(), "");

  /// Loads a pointer to T with the given ownership; `owner` receives the shared owner.
  static T* invoke(Archive& ar, pointer_ownership ownership,
                   std::shared_ptr<void>* owner) {
    // The object pointed to is loaded from here, not through the route of class-type values,
    // so a file that claims a list of pointers as long as it likes meets the bound here.
    const nesting_depth::level nested(ar.object_nesting());
    const basic_pointer_iserializer* own = nullptr;
    if constexpr (!std::is_abstract<T>::value) {  // an abstract class is only ever a base
      (void)&pointer_iserializer_registration<Archive, T>::instance;
      own = &pointer_iserializer<Archive, T>::get_instance();
    }
    const basic_iarchive::pointer_request request{serialization::extended_type_info::get<T>(),
                                                  own, std::is_polymorphic<T>::value,
                                                  &archive_pointer_iserializer<Archive>::find,
                                                  ownership};
    return static_cast<T*>(ar.load_pointer(request, owner));
  }
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
