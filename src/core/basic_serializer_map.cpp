/*
 * Keeps registered serializers sorted by type under one mutex, letting several of one type coexist
 * until each is erased.
 */
#include <tavro/archive/detail/basic_serializer_map.hpp>

namespace tavro {
namespace archive {
namespace detail {

bool basic_serializer_map::insert(const basic_serializer* serializer) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Looked up before inserting, as afterwards the new entry itself would be found.
  const bool first = map_.find(serializer) == map_.end();
  map_.insert(serializer);
  return first;
}

void basic_serializer_map::erase(const basic_serializer* serializer) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto same_type = map_.equal_range(serializer);
  for (auto i = same_type.first; i != same_type.second; ++i) {
    // Matched by address: erasing by key would drop every serializer of the type.
    if (*i == serializer) {
      map_.erase(i);
      return;
    }
  }
}

const basic_serializer* basic_serializer_map::tfind(
    const serialization::extended_type_info& eti) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = map_.lower_bound(&eti);  // the first of its type
  // The lower bound may be a later type, which counts as not found.
  return found == map_.end() || map_.key_comp()(&eti, *found) ? nullptr : *found;
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
