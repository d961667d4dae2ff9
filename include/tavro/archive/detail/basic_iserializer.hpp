// Base of the per-class input serializers: what the core needs to know of a class to read and
// check its bookkeeping values, and the call that reads an object's own data.
#pragma once

#include <cstddef>

#include <tavro/archive/detail/basic_serializer.hpp>
#include <tavro/serialization/tracking.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_iarchive;
class basic_pointer_iserializer;

/// Loads the data of an object of one class from one archive type. The object layer derives
/// one per class and archive type (`iserializer<Archive, T>`, a single instance each).
class basic_iserializer : public basic_serializer {
public:
  /// Reads the object at `address` (of the serializer's class) with the class's serialize,
  /// handing it the version the archive holds for the class.
  virtual void load_object_data(basic_iarchive& ar, void* address,
                                unsigned int file_version) const = 0;

  bool class_info() const { return class_info_; }
  serialization::tracking_level_type tracking_level() const { return tracking_level_; }
  /// Whether this program tracks objects of the class (used where the archive says nothing).
  bool tracking() const {
    return tracking_level_ == serialization::track_always ||
           (tracking_level_ == serialization::track_selectively && serialized_as_pointer());
  }
  /// The class's current version: the highest this program can read.
  unsigned int version() const { return version_; }

  /// Set by the pointer serializer of the class when the program loads it through pointers.
  void set_bpis(const basic_pointer_iserializer* bpis) const { bpis_ = bpis; }
  const basic_pointer_iserializer* get_bpis() const { return bpis_; }
  bool serialized_as_pointer() const { return bpis_ != nullptr; }

  /// A number unique to this serializer in the process, dense from 0.
  std::size_t index() const { return index_; }

protected:
  basic_iserializer(const serialization::extended_type_info& eti, bool class_info,
                    serialization::tracking_level_type tracking_level, unsigned int version);
  virtual ~basic_iserializer();

private:
  const std::size_t index_;
  const unsigned int version_;
  const serialization::tracking_level_type tracking_level_;
  const bool class_info_;
  mutable const basic_pointer_iserializer* bpis_ = nullptr;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
