// Base of the serializers that save an object of one class through a pointer.
#pragma once

#include <tavro/archive/detail/basic_serializer.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_oarchive;

/// Saves an object of its class, reached through a pointer, into an output archive. The object
/// layer derives one per class and archive type.
class basic_pointer_oserializer : public basic_serializer {
public:
  virtual ~basic_pointer_oserializer() = default;
  /// Saves the object at `address`, which is of the serializer's class.
  virtual void save_object_ptr(basic_oarchive& ar, const void* address) const = 0;
  /// The serializer of the object's own data (not of the pointer), as a plain serializer.
  virtual const basic_serializer& get_basic_serializer() const = 0;

protected:
  explicit basic_pointer_oserializer(const serialization::extended_type_info& eti)
      : basic_serializer(eti) {}
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
