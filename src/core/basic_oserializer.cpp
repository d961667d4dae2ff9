#include <tavro/archive/detail/basic_oserializer.hpp>

#include <atomic>

namespace tavro {
namespace archive {
namespace detail {

namespace {
// Serializers are created on first use, possibly by several threads at once.
std::atomic<std::size_t> next_oserializer_index{0};
}  // namespace

basic_oserializer::basic_oserializer(const serialization::extended_type_info& eti,
                                     bool class_info,
                                     serialization::tracking_level_type tracking_level,
                                     unsigned int version)
    : basic_serializer(eti),
      index_(next_oserializer_index++),
      version_(version),
      tracking_level_(tracking_level),
      class_info_(class_info) {}

basic_oserializer::~basic_oserializer() = default;

}  // namespace detail
}  // namespace archive
}  // namespace tavro
