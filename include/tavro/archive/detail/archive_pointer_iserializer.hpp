// The registry of pointer input serializers of one archive class.
#pragma once

#include <tavro/archive/detail/archive_pointer_serializer.hpp>
#include <tavro/archive/detail/basic_pointer_iserializer.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Base of the serializers that create and load an object of one class from `Archive`.
template <class Archive>
using archive_pointer_iserializer = archive_pointer_serializer<Archive, basic_pointer_iserializer>;

/// The registry of pointer input serializers of `Archive`.
template <class Archive>
basic_serializer_map& iserializer_map() {
  return serializer_map<Archive, basic_pointer_iserializer>();
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
