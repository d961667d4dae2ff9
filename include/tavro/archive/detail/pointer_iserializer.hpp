// The input route of pointers: the serializer that creates an object of a class for a pointer,
// and how a pointer gets the object that the archive names.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include <tavro/archive/detail/archive_pointer_iserializer.hpp>
#include <tavro/archive/detail/basic_iarchive.hpp>
#include <tavro/archive/detail/iserializer.hpp>
#include <tavro/archive/detail/nesting_depth.hpp>
#include <tavro/archive/detail/shared_object_allocator.hpp>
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
  // A deleter of its own rather than make_shared's: a failed load must be able to destroy the
  // object while owners of it remain (in its own parts, for a cycle). The object still lives
  // in the control block's allocation, unless its class allocates its objects itself.
  std::shared_ptr<void> create_shared() const override {
    if constexpr (!decltype(in_control_block<T>(0))::value) {
      T* const object = serialization::access::construct<T>();
      return std::shared_ptr<T>(object, shared_object_deleter(&destroy_object, object));
    } else {
      void* room = nullptr;
      // Armed only once the object exists: a failure to make it frees the room alone.
      const std::shared_ptr<T> owner(nullptr, shared_object_deleter(nullptr, nullptr),
                                     shared_object_allocator<T, T>(&room));
      T* const object = serialization::access::construct_in<T>(room);
      std::get_deleter<shared_object_deleter>(owner)->arm(&destroy_in_place, object);
      return std::shared_ptr<T>(owner, object);
    }
  }
  std::shared_ptr<void> adopt_shared(void* address) const override {
    // Armed only once the owner exists: a failure to make it leaves the object alone.
    std::shared_ptr<T> owner(static_cast<T*>(address), shared_object_deleter(nullptr, nullptr));
    std::get_deleter<shared_object_deleter>(owner)->arm(&destroy_object, address);
    return owner;
  }
  const basic_serializer& get_basic_serializer() const override {
    return iserializer<Archive, T>::get_instance();
  }

private:
  // Whether an object of class U may live in its control block's allocation: not when its
  // class allocates its objects itself, is over-aligned, or derives from
  // enable_shared_from_this (whose owner must be made from the object's own pointer).
  template <class U>
  static auto in_control_block(int) -> decltype(std::declval<U&>().weak_from_this(),
                                                std::false_type());
  template <class U>
  static std::integral_constant<bool, !serialization::access::allocates_itself<U>() &&
                                          alignof(U) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__>
  in_control_block(long);

  static void destroy_object(void* address) {
    serialization::access::destroy(static_cast<T*>(address));
  }
  static void destroy_in_place(void* address) {
    serialization::access::destroy_in_place(static_cast<T*>(address));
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

  /// Loads a pointer to T with the given ownership; `owner` tells where the shared owner is.
  static T* invoke(Archive& ar, pointer_ownership ownership,
                   basic_iarchive::shared_owner* owner) {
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
