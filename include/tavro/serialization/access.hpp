// The one class through which the library calls a class's own serialization members. Make it a
// friend to keep `serialize`, `save` and `load` private:
//     friend class tavro::serialization::access;
#pragma once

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
    static_assert(decltype(can_construct<T>(0))::value,
                  "a class loaded through a pointer needs a default constructor (it may be "
                  "private, with tavro::serialization::access as a friend)");
    return new T();
  }
  /// Deletes an object made by `construct`, whose destructor may be private.
  template <class T>
  static void destroy(const T* t) {
    delete t;
  }

private:
  template <class T>
  static auto can_construct(int) -> decltype(::new T(), std::true_type());
  template <class T>
  static std::false_type can_construct(long);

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
