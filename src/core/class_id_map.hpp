// The class ids an archive has given, found by the class's type descriptor, so that the
// serializers several modules hold for one class share one id.
#pragma once

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include <tavro/serialization/extended_type_info.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Class ids by type, with a cache by serializer index in front: the tracked objects' path then
/// needs no search by type. A serializer of another module with the same index is no match.
template <class Serializer>
class class_id_map {
public:
  /// The class id of the class that `serializer` serves, -1 before its first object.
  int find(const Serializer& serializer) {
    const std::size_t index = serializer.index();
    if (index < cache_.size() && cache_[index].first == &serializer) return cache_[index].second;
    const auto known = by_type_.find(&serializer.get_eti());
    if (known == by_type_.end()) return -1;
    if (index >= cache_.size()) cache_.resize(index + 1);
    cache_[index] = {&serializer, known->second};
    return known->second;
  }
  void insert(const serialization::extended_type_info& type, int class_id) {
    by_type_.emplace(&type, class_id);
  }
  void erase(const serialization::extended_type_info& type) {
    by_type_.erase(&type);
    cache_.clear();  // refilled on demand
  }

private:
  std::map<const serialization::extended_type_info*, int, serialization::descriptor_order>
      by_type_;
  std::vector<std::pair<const Serializer*, int>> cache_;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
