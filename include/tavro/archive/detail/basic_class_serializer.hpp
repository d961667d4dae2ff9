// What the core needs to know of a class to write, read and check its bookkeeping values: the
// common part of the per-class output and input serializers.
#pragma once

#include <cstddef>

#include <tavro/archive/detail/basic_serializer.hpp>
#include <tavro/serialization/extended_type_info.hpp>
#include <tavro/serialization/tracking.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// A class's traits as one direction's serializers see them. `PointerSerializer` is the
/// pointer serializer of that direction; each direction numbers its serializers on its own.
template <class PointerSerializer>
class basic_class_serializer : public basic_serializer {
public:
  /// Whether the class's first appearance carries class id, tracking level and version.
  bool class_info() const { return class_info_; }
  serialization::tracking_level_type tracking_level() const { return tracking_level_; }
  /// Whether this program tracks objects of the class (on input: where the archive says
  /// nothing). Asks the registry of pointer serializers: once per class and archive.
  bool tracking() const {
    return tracking_level_ == serialization::track_always ||
           (tracking_level_ == serialization::track_selectively && serialized_as_pointer());
  }
  /// The class's current version: what is written, and the highest that can be read.
  unsigned int version() const { return version_; }

  /// Finds the pointer serializer of a class in the registry of one archive class.
  using pointer_serializer_finder =
      const PointerSerializer* (*)(const serialization::extended_type_info&);
  /// Whether some module of the process uses the class through pointers with this archive
  /// class: one fact for the whole process, whichever module's serializer asks.
  bool serialized_as_pointer() const {
    return find_pointer_serializer_ != nullptr && find_pointer_serializer_(get_eti()) != nullptr;
  }

  /// A number unique to this serializer among those of its direction in the process, dense
  /// from 0: archives keep what they know of each class in a table indexed by it.
  std::size_t index() const { return index_; }

protected:
  /// `find` is the registry of the archive class's pointer serializers, or null for a class
  /// that no pointer refers to as a whole object (an abstract class).
  basic_class_serializer(const serialization::extended_type_info& eti, bool class_info,
                         serialization::tracking_level_type tracking_level, unsigned int version,
                         pointer_serializer_finder find);
  ~basic_class_serializer();

private:
  static std::size_t next_index();

  const std::size_t index_;
  const unsigned int version_;
  const serialization::tracking_level_type tracking_level_;
  const bool class_info_;
  const pointer_serializer_finder find_pointer_serializer_;
};

class basic_pointer_oserializer;
class basic_pointer_iserializer;
extern template class basic_class_serializer<basic_pointer_oserializer>;
extern template class basic_class_serializer<basic_pointer_iserializer>;

}  // namespace detail
}  // namespace archive
}  // namespace tavro
