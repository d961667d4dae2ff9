// The one class through which the library calls a class's own serialization members. Make it a
// friend to keep `serialize`, `save` and `load` private:
//     friend class tavro::serialization::access;
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <tavro/serialization/detail/report_missing_serialization.hpp>

namespace tavro {
namespace serialization {

/// Calls the serialization members of a class: `serialize(Archive&, const unsigned int)`, or,
/// when the class has none, the pair `save(Archive&, const unsigned int) const` /
/// `load(Archive&, const unsigned int)`.
class access {
public:
  /// Saves or loads `t` through its member `serialize`, or its `save` or `load`.
  template <class Archive, class T>
  static void serialize(Archive& ar, T& t, const unsigned int version) {
    member_serialize(ar, t, version, 0);
  }

  /// A new default-constructed T, for a pointer being loaded.
  template <class T>
  static T* construct() {
    require_default_constructor<T>();
    return new T();
  }
  /// Deletes an object made by `construct`, whose destructor may be private.
  template <class T>
  static void destroy(const T* t) {
    delete t;
  }
  /// A new default-constructed T in `room` (suitably sized and aligned), for a pointer being
  /// loaded into storage the library allocated.
  template <class T>
  static T* construct_in(void* room) {
    require_default_constructor<T>();
    return ::new (room) T();
  }
  /// Destroys an object made by `construct_in`, leaving its storage to its owner.
  template <class T>
  static void destroy_in_place(const T* t) {
    t->~T();
  }
  /// Whether T allocates its objects in a way of its own (a class-specific `operator new` or
  /// `operator delete`): its objects are then made by `construct` alone.
  template <class T>
  static constexpr bool allocates_itself() {
    return decltype(has_class_new<T>(0))::value || decltype(has_class_delete<T>(0))::value;
  }

private:
  template <class T>
  static auto can_construct(int) -> decltype(::new T(), std::true_type());
  template <class T>
  static std::false_type can_construct(long);
  template <class T>
  static auto has_class_new(int) -> decltype(T::operator new(sizeof(T)), std::true_type());
  template <class T>
  static std::false_type has_class_new(long);
  template <class T>
  static auto has_class_delete(int)
      -> decltype(T::operator delete(static_cast<void*>(nullptr)), std::true_type());
  template <class T>
  static auto has_class_delete(long)
      -> decltype(T::operator delete(static_cast<void*>(nullptr), sizeof(T)), std::true_type());
  template <class T>
  static std::false_type has_class_delete(...);

  template <class T>
  static constexpr void require_default_constructor() {
    static_assert(decltype(can_construct<T>(0))::value,
                  "a class loaded through a pointer needs a default constructor (it may be "
                  "private, with tavro::serialization::access as a friend)");
  }

  // Preferred: the class's own serialize.
  template <class Archive, class T>
  static auto member_serialize(Archive& ar, T& t, const unsigned int version, int)
      -> decltype(t.serialize(ar, version), void()) {
    t.serialize(ar, version);
  }
  // Otherwise its save (when saving) or load (when loading).
  template <class Archive, class T>
  static void member_serialize(Archive& ar, T& t, const unsigned int version, long) {
    member_split(ar, t, version, 0, typename Archive::is_saving());
  }

  template <class Archive, class T>
  static auto member_split(Archive& ar, T& t, const unsigned int version, int, std::true_type)
      -> decltype(static_cast<const T&>(t).save(ar, version), void()) {
    static_cast<const T&>(t).save(ar, version);
  }
  template <class Archive, class T>
  static auto member_split(Archive& ar, T& t, const unsigned int version, int, std::false_type)
      -> decltype(t.load(ar, version), void()) {
    t.load(ar, version);
  }
  // No serialization at all: a compile-time message that says what to write or include.
  template <class Archive, class T, class Direction>
  static void member_split(Archive&, T&, const unsigned int, long, Direction) {
    detail::report_missing_serialization<T>();
  }
};

}  // namespace serialization
}  // namespace tavro
