// A type of internal linkage that shares its name with one in test_serializer_registry.cpp.
#include <tavro/serialization/extended_type_info.hpp>

namespace {
struct local_widget {};
}  // namespace

const tavro::serialization::extended_type_info& other_local_widget_descriptor() {
  return tavro::serialization::extended_type_info::get<local_widget>();
}
