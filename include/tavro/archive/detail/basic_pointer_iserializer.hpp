// Base of the serializers that create and load an object of one class through a pointer.
#pragma once

#include <tavro/archive/detail/basic_serializer.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_iarchive;

/// Creates an object of its class and loads it from an input archive. The object layer derives
/// one per class and archive type.
class basic_pointer_iserializer : public basic_serializer {
public:
  virtual ~basic_pointer_iserializer() = default;
  /// Creates a new object, loads it with the stored class version, and returns its address;
  /// the caller owns the object.
  virtual void* load_object_ptr(basic_iarchive& ar, unsigned int file_version) const = 0;
  /// The serializer of the object's own data (not of the pointer), as a plain serializer.
  virtual const basic_serializer& get_basic_serializer() const = 0;

protected:
  explicit basic_pointer_iserializer(const serialization::extended_type_info& eti)
      : basic_serializer(eti) {}
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
