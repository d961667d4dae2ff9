// Base of the per-class output serializers: the class's traits for the core, and the call that
// writes an object's own data.
#pragma once

#include <tavro/archive/detail/basic_class_serializer.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_oarchive;
class basic_pointer_oserializer;

/// Saves the data of an object of one class into one archive type. The object layer derives
/// one per class and archive type (`oserializer<Archive, T>`, a single instance each); the
/// core reads the class's traits from it and calls `save_object_data` for each object.
class basic_oserializer : public basic_class_serializer<basic_pointer_oserializer> {
public:
  /// Writes the object at `address` (of the serializer's class) with the class's serialize.
  virtual void save_object_data(basic_oarchive& ar, const void* address) const = 0;

protected:
  using basic_class_serializer::basic_class_serializer;
  virtual ~basic_oserializer() = default;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
