#include <tavro/archive/detail/basic_serializer_map.hpp>

namespace tavro {
namespace archive {
namespace detail {

bool basic_serializer_map::insert(const basic_serializer* serializer) {
  return map_.insert(serializer).second;
}

const basic_serializer* basic_serializer_map::tfind(
    const serialization::extended_type_info& eti) const {
  const auto found = map_.find(&eti);
  return found == map_.end() ? nullptr : *found;
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
