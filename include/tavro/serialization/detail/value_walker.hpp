// An output archive that writes nothing and walks a value instead: the means by which a loader
// finds, in values it has loaded, the objects and the pointers that it must tell about a move.
#pragma once

#include <cstddef>
#include <memory>  // std::addressof, std::unique_ptr, std::shared_ptr, std::weak_ptr
#include <type_traits>

#include <tavro/archive/basic_archive.hpp>
#include <tavro/serialization/level.hpp>
#include <tavro/serialization/serialization.hpp>
#include <tavro/serialization/version.hpp>
#include <tavro/serialization/wrapper.hpp>

namespace tavro {
namespace serialization {
namespace detail {

template <class T>
struct is_owning_unique_pointer : std::false_type {};
template <class T, class Deleter>
struct is_owning_unique_pointer<std::unique_ptr<T, Deleter>> : std::true_type {};
template <class T>
struct is_sharing_pointer : std::false_type {};
template <class T>
struct is_sharing_pointer<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct is_sharing_pointer<std::weak_ptr<T>> : std::true_type {};

/// Walks what it is given through the program's own serialization, as a save would, and tells
/// `Visitor` of every class object met (wrappers aside) through `object(address)` and of every
/// raw pointer through `pointer(p)`, with the pointer itself, which the visitor may change.
/// It goes on into what a `unique_ptr` owns (as the pointer's own type), not into what shared
/// pointers share, which stands apart from the value. Two equal values give the same walk.
template <class Visitor>
class value_walker {
public:
  using is_saving = std::true_type;
  using is_loading = std::false_type;

  explicit value_walker(Visitor& visitor) : visitor_(visitor) {}

  template <class T>
  value_walker& operator<<(const T& t) {
    visit(t);
    return *this;
  }
  template <class T>
  value_walker& operator&(const T& t) {
    return *this << t;
  }
  void save_binary(const void*, std::size_t) {}
  unsigned int get_library_version() const { return archive::ARCHIVE_VERSION(); }

private:
  template <class T>
  void visit(const T& t) {
    if constexpr (std::is_array<T>::value) {
      for (const auto& element : t) visit(element);
    } else if constexpr (std::is_pointer<T>::value) {
      visitor_.pointer(const_cast<T&>(t));
    } else if constexpr (is_owning_unique_pointer<T>::value) {
      if (t) visit(*t);
    } else if constexpr (is_sharing_pointer<T>::value) {
      // shared objects are not part of the value
    } else if constexpr (std::is_class<T>::value &&
                         implementation_level<T>::value != primitive_type) {
      if (!is_wrapper<T>::value) visitor_.object(std::addressof(t));
      serialize_adl(*this, const_cast<T&>(t), version<T>::value);
    }
  }

  Visitor& visitor_;
};

}  // namespace detail
}  // namespace serialization
}  // namespace tavro
