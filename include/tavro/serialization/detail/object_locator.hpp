// Where the class objects inside a value live, in the order a save meets them: what lets a
// loader that had to copy loaded elements tell the archive where each tracked object in them
// went, when the copy built it anew in storage of its own.
#pragma once

#include <vector>

#include <tavro/serialization/detail/value_walker.hpp>

namespace tavro {
namespace serialization {
namespace detail {

/// Lists the address of every class object met in what it is given (wrappers aside). Two equal
/// values give lists of one length, whose entries pair each object with its counterpart.
class object_locator {
public:
  explicit object_locator(std::vector<const void*>& addresses) : addresses_(addresses) {}

  template <class T>
  object_locator& operator<<(const T& t) {
    value_walker<object_locator>(*this) << t;
    return *this;
  }

  void object(const void* address) { addresses_.push_back(address); }
  template <class T>
  void pointer(T*&) {}

private:
  std::vector<const void*>& addresses_;
};

}  // namespace detail
}  // namespace serialization
}  // namespace tavro
