// Where the class objects inside a value live, in the order a save meets them: what lets a
// loader that had to copy loaded elements tell the archive where each tracked object in them
// went, when the copy built it anew in storage of its own.
#pragma once

#include <cstddef>
#include <memory>  // std::addressof
#include <type_traits>
#include <vector>

#include <tavro/serialization/level.hpp>
#include <tavro/serialization/serialization.hpp>
#include <tavro/serialization/version.hpp>
#include <tavro/serialization/wrapper.hpp>

namespace tavro {
namespace serialization {
namespace detail {

/// An output archive that writes nothing: it walks what it is given through the program's own
/// serialization and lists the address of every class object met (wrappers aside). Two equal
/// values give lists of one length, whose entries pair each object with its counterpart.
class object_locator {
public:
  using is_saving = std::true_type;
  using is_loading = std::false_type;

  explicit object_locator(std::vector<const void*>& addresses) : addresses_(addresses) {}

  template <class T>
  object_locator& operator<<(const T& t) {
    visit(t);
    return *this;
  }
  template <class T>
  object_locator& operator&(const T& t) {
    return *this << t;
  }
  void save_binary(const void*, std::size_t) {}

private:
  template <class T>
  void visit(const T& t) {
    if constexpr (std::is_array<T>::value) {
      for (const auto& element : t) visit(element);
    } else if constexpr (std::is_class<T>::value &&
                         implementation_level<T>::value != primitive_type) {
      if (!is_wrapper<T>::value) addresses_.push_back(std::addressof(t));
      serialize_adl(*this, const_cast<T&>(t), version<T>::value);
    }
  }

  std::vector<const void*>& addresses_;
};

}  // namespace detail
}  // namespace serialization
}  // namespace tavro
