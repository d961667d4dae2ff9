// The registry of pointer output serializers of one archive class.
#pragma once

#include <tavro/archive/detail/archive_pointer_serializer.hpp>
#include <tavro/archive/detail/basic_pointer_oserializer.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Base of the serializers that save an object of one class through a pointer into `Archive`.
template <class Archive>
using archive_pointer_oserializer = archive_pointer_serializer<Archive, basic_pointer_oserializer>;

/// The registry of pointer output serializers of `Archive`.
template <class Archive>
basic_serializer_map& oserializer_map() {
  return serializer_map<Archive, basic_pointer_oserializer>();
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
