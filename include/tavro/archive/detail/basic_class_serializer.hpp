// What the core needs to know of a class to write, read and check its bookkeeping values: the
// common part of the per-class output and input serializers.
#pragma once

#include <cstddef>

#include <tavro/archive/detail/basic_serializer.hpp>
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
  /// nothing).
  bool tracking() const {
    return tracking_level_ == serialization::track_always ||
           (tracking_level_ == serialization::track_selectively && serialized_as_pointer());
  }
  /// The class's current version: what is written, and the highest that can be read.
  unsigned int version() const { return version_; }

  /// Set by the pointer serializer of the class when the program uses it through pointers.
  void set_pointer_serializer(const PointerSerializer* p) const { pointer_serializer_ = p; }
  const PointerSerializer* pointer_serializer() const { return pointer_serializer_; }
  bool serialized_as_pointer() const { return pointer_serializer_ != nullptr; }

  /// A number unique to this serializer among those of its direction in the process, dense
  /// from 0: archives keep what they know of each class in a table indexed by it.
  std::size_t index() const { return index_; }

protected:
  basic_class_serializer(const serialization::extended_type_info& eti, bool class_info,
                         serialization::tracking_level_type tracking_level, unsigned int version);
  ~basic_class_serializer();

private:
  static std::size_t next_index();

  const std::size_t index_;
  const unsigned int version_;
  const serialization::tracking_level_type tracking_level_;
  const bool class_info_;
  mutable const PointerSerializer* pointer_serializer_ = nullptr;
};

class basic_pointer_oserializer;
class basic_pointer_iserializer;
extern template class basic_class_serializer<basic_pointer_oserializer>;
extern template class basic_class_serializer<basic_pointer_iserializer>;

}  // namespace detail
}  // namespace archive
}  // namespace tavro
