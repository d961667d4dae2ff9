/*
 * Gives each serializer built here a process-wide index at construction, along with the class
 * traits it is handed, which it stores unchanged.
 */
#include <tavro/archive/detail/basic_class_serializer.hpp>

#include <atomic>

namespace tavro {
namespace archive {
namespace detail {

template <class PointerSerializer>
std::size_t basic_class_serializer<PointerSerializer>::next_index() {
  // Serializers are created on first use, possibly by several threads at once.
  static std::atomic<std::size_t> next{0};
  // The atomic increment returns the old value, so racing constructors get distinct indexes: 0,
  // then 1.
  return next++;
}

template <class PointerSerializer>
basic_class_serializer<PointerSerializer>::basic_class_serializer(
    const serialization::extended_type_info& eti, bool class_info,
    serialization::tracking_level_type tracking_level, unsigned int version,
    pointer_serializer_finder find)
    : basic_serializer(eti),
      index_(next_index()),
      version_(version),
      tracking_level_(tracking_level),
      class_info_(class_info),
      find_pointer_serializer_(find) {}

template <class PointerSerializer>
basic_class_serializer<PointerSerializer>::~basic_class_serializer() = default;

// The template's members are defined here, so another argument type needs its own line to link;
// each instantiation counts from 0 separately.
template class basic_class_serializer<basic_pointer_oserializer>;
template class basic_class_serializer<basic_pointer_iserializer>;

}  // namespace detail
}  // namespace archive
}  // namespace tavro
