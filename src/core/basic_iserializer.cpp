#include <tavro/archive/detail/basic_iserializer.hpp>

#include <atomic>

namespace tavro {
namespace archive {
namespace detail {

namespace {
// Serializers are created on first use, possibly by several threads at once.
std::atomic<std::size_t> next_iserializer_index{0};
}  // namespace

basic_iserializer::basic_iserializer(const serialization::extended_type_info& eti,
                                     bool class_info,
                                     serialization::tracking_level_type tracking_level,
                                     unsigned int version)
    : basic_serializer(eti),
      index_(next_iserializer_index++),
      version_(version),
      tracking_level_(tracking_level),
      class_info_(class_info) {}

basic_iserializer::~basic_iserializer() = default;

}  // namespace detail
}  // namespace archive
}  // namespace tavro
