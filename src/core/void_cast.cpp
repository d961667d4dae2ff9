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

// Depth first along the recorded bases, appending each step to `path`; `visited` stops the
// walk at classes met before (the shared bases of diamonds).
bool path_from(const relation_map& map, const extended_type_info& derived,
               const extended_type_info& base, std::vector<upcast_function>& path,
               std::set<const extended_type_info*, descriptor_order>& visited) {
  if (derived == base) return true;
  if (!visited.insert(&derived).second) return false;
  const auto found = map.find(&derived);
  if (found == map.end()) return false;
  for (const base_relation& relation : found->second) {
    path.push_back(relation.upcast);
    if (path_from(map, *relation.base, base, path, visited)) return true;
    path.pop_back();
  }
  return false;
}

// Every address that a path from `derived` to `base` gives for the object at `address`, until
// a second distinct one shows. The relations form no cycle, so the walk ends.
void addresses_from(const relation_map& map, const extended_type_info& derived,
                    const extended_type_info& base, void* address,
                    std::vector<void*>& found) {
  if (found.size() > 1) return;
  if (derived == base) {
    if (found.empty() || found.front() != address) found.push_back(address);
    return;
  }
  const auto relations_of = map.find(&derived);
  if (relations_of == map.end()) return;
  for (const base_relation& relation : relations_of->second)
    addresses_from(map, *relation.base, base, relation.upcast(address), found);
}

}  // namespace

void register_void_cast(const extended_type_info& derived, const extended_type_info& base,
                        upcast_function upcast) {
  std::vector<base_relation>& bases = relations()[&derived];
  for (const base_relation& known : bases)
    if (*known.base == base) return;
  bases.push_back({&base, upcast});
}

bool void_cast_path(const extended_type_info& derived, const extended_type_info& base,
                    std::vector<upcast_function>& path) {
  path.clear();
  std::set<const extended_type_info*, descriptor_order> visited;
  return path_from(relations(), derived, base, path, visited);
}

bool void_cast_ambiguous(const extended_type_info& derived, const extended_type_info& base,
                         void* address) {
  std::vector<void*> found;
  addresses_from(relations(), derived, base, address, found);
  return found.size() > 1;
}

}  // namespace serialization
}  // namespace tavro
