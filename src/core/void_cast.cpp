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

}  // namespace serialization
}  // namespace tavro
