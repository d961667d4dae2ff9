#include <tavro/serialization/void_cast.hpp>

#include <map>
#include <set>
#include <vector>

namespace tavro {
namespace serialization {

namespace {

struct base_relation {
  const extended_type_info* base;
  upcast_function upcast;
};

// Direct bases by class. Filled during static initialisation.
using relation_map =
    std::map<const extended_type_info*, std::vector<base_relation>, descriptor_order>;

relation_map& relations() {
  static relation_map map;
  return map;
}

// Depth first along the recorded bases; `visited` stops the walk at classes met before (the
// shared bases of diamonds).
void* upcast_from(const relation_map& map, const extended_type_info& derived,
                  const extended_type_info& base, void* address,
                  std::set<const extended_type_info*, descriptor_order>& visited) {
  if (derived == base) return address;
  if (!visited.insert(&derived).second) return nullptr;
  const auto found = map.find(&derived);
  if (found == map.end()) return nullptr;
  for (const base_relation& relation : found->second) {
    void* result = upcast_from(map, *relation.base, base, relation.upcast(address), visited);
    if (result != nullptr) return result;
  }
  return nullptr;
}

}  // namespace

void register_void_cast(const extended_type_info& derived, const extended_type_info& base,
                        upcast_function upcast) {
  std::vector<base_relation>& bases = relations()[&derived];
  for (const base_relation& known : bases)
    if (*known.base == base) return;
  bases.push_back({&base, upcast});
}

void* void_upcast(const extended_type_info& derived, const extended_type_info& base,
                  void* address) {
  if (derived == base) return address;
  std::set<const extended_type_info*, descriptor_order> visited;
  return upcast_from(relations(), derived, base, address, visited);
}

}  // namespace serialization
}  // namespace tavro
