#include <tavro/serialization/extended_type_info.hpp>

#include <cstring>

namespace tavro {
namespace serialization {

// A type of an anonymous namespace, or made from one, is a type of its own in each translation
// unit, known by its one type_info object there. g++ has std::type_info compare it so; clang++
// compares it by name, as it does every other type.
extended_type_info::extended_type_info(const std::type_info& type)
    : type_(&type), internal_(std::strstr(type.name(), "_GLOBAL__N") != nullptr) {}

}  // namespace serialization
}  // namespace tavro
