// A set of serializers ordered by the type they serve, for lookup by type descriptor, safe to
// use from several threads at once.
#pragma once

#include <mutex>
#include <set>

#include <tavro/archive/detail/basic_serializer.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Orders serializers (and plain descriptors, for lookup) by their type descriptors.
struct type_info_pointer_compare {
  using is_transparent = void;
  bool operator()(const basic_serializer* a, const basic_serializer* b) const {
    return a->get_eti() < b->get_eti();
  }
  bool operator()(const basic_serializer* a, const serialization::extended_type_info* b) const {
    return a->get_eti() < *b;
  }
  bool operator()(const serialization::extended_type_info* a, const basic_serializer* b) const {
    return *a < b->get_eti();
  }
};

/// Non-owning registry of serializers, one per type: inserting a second serializer for a type
/// keeps the first as the one found, and the second in reserve for when the first is erased
/// (the modules of a process each hold a serializer of a class, and a plugin may be unloaded).
/// Every member locks the registry: registration and lookup may run on several threads.
class basic_serializer_map {
public:
  basic_serializer_map() = default;
  basic_serializer_map(const basic_serializer_map&) = delete;
  basic_serializer_map& operator=(const basic_serializer_map&) = delete;

  /// Returns false (and keeps the registered one first) when the type already has a serializer.
  bool insert(const basic_serializer* serializer);
  /// Removes the serializer, if registered; the next one of its type, if any, takes its place.
  void erase(const basic_serializer* serializer);
  /// The serializer registered first among those of the type still registered, or null.
  const basic_serializer* tfind(const serialization::extended_type_info& eti) const;

private:
  mutable std::mutex mutex_;
  // Equal keys keep their order of insertion.
  std::multiset<const basic_serializer*, type_info_pointer_compare> map_;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
