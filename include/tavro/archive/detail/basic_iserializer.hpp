// Base of the per-class input serializers: the class's traits for the core, and the call that
// reads an object's own data.
#pragma once

#include <tavro/archive/detail/basic_class_serializer.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_iarchive;
class basic_pointer_iserializer;

/// Loads the data of an object of one class from one archive type. The object layer derives
/// one per class and archive type (`iserializer<Archive, T>`, a single instance each).
class basic_iserializer : public basic_class_serializer<basic_pointer_iserializer> {
public:
  /// Reads the object at `address` (of the serializer's class) with the class's serialize,
  /// handing it the version the archive holds for the class.
  virtual void load_object_data(basic_iarchive& ar, void* address,
                                unsigned int file_version) const = 0;

protected:
  using basic_class_serializer::basic_class_serializer;
  virtual ~basic_iserializer() = default;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
