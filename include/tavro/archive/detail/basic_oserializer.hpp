// Base of the per-class output serializers: what the core needs to know of a class to write
// its bookkeeping values, and the call that writes an object's own data.
#pragma once

#include <cstddef>

#include <tavro/archive/detail/basic_serializer.hpp>
#include <tavro/serialization/tracking.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_oarchive;
class basic_pointer_oserializer;

/// Saves the data of an object of one class into one archive type. The object layer derives
/// one per class and archive type (`oserializer<Archive, T>`, a single instance each); the
/// core reads the class's traits from it and calls `save_object_data` for each object.
class basic_oserializer : public basic_serializer {
public:
  /// Writes the object at `address` (of the serializer's class) with the class's serialize.
  virtual void save_object_data(basic_oarchive& ar, const void* address) const = 0;

  /// Whether the class's first appearance writes class id, tracking level and version.
  bool class_info() const { return class_info_; }
  serialization::tracking_level_type tracking_level() const { return tracking_level_; }
  /// Whether objects of the class are tracked in an archive written now.
  bool tracking() const {
    return tracking_level_ == serialization::track_always ||
           (tracking_level_ == serialization::track_selectively && serialized_as_pointer());
  }
  /// The class's current version.
  unsigned int version() const { return version_; }

  /// Set by the pointer serializer of the class when the program saves it through pointers.
  void set_bpos(const basic_pointer_oserializer* bpos) const { bpos_ = bpos; }
  const basic_pointer_oserializer* get_bpos() const { return bpos_; }
  bool serialized_as_pointer() const { return bpos_ != nullptr; }

  /// A number unique to this serializer in the process, dense from 0: archives keep what they
  /// know of each class in a table indexed by it.
  std::size_t index() const { return index_; }

protected:
  basic_oserializer(const serialization::extended_type_info& eti, bool class_info,
                    serialization::tracking_level_type tracking_level, unsigned int version);
  virtual ~basic_oserializer();

private:
  const std::size_t index_;
  const unsigned int version_;
  const serialization::tracking_level_type tracking_level_;
  const bool class_info_;
  mutable const basic_pointer_oserializer* bpos_ = nullptr;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
