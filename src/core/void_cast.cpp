#include <tavro/serialization/void_cast.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tavro {
namespace serialization {

namespace {

struct base_relation {
  const extended_type_info* derived;
  const extended_type_info* base;
  upcast_function upcast;
};

// Direct bases, by the key text of the derived class (copied, so that an unloaded module's
// type_info is never read): one entry per registration, each module its own.
struct relation_registry {
  std::mutex mutex;
  std::multimap<std::string, base_relation> by_key;
};

relation_registry& relations() {
  static relation_registry registry;
  return registry;
}

// Depth first along the recorded bases, appending each step to `path`; `visited` stops the
// walk at classes met before (the shared bases of diamonds).
bool path_from(const relation_registry& registry, const extended_type_info& derived,
               const extended_type_info& base, std::vector<upcast_function>& path,
               std::set<const extended_type_info*, descriptor_order>& visited) {
  if (derived == base) return true;
  if (!visited.insert(&derived).second) return false;
  const auto same_key = registry.by_key.equal_range(derived.get_key());
  for (auto i = same_key.first; i != same_key.second; ++i) {
    const base_relation& relation = i->second;
    if (*relation.derived != derived) continue;
    path.push_back(relation.upcast);
    if (path_from(registry, *relation.base, base, path, visited)) return true;
    path.pop_back();
  }
  return false;
}

// Every address that a path from `derived` to `base` gives for the object at `address`, until
// a second distinct one shows (the same relation recorded by several modules gives one). The
// relations form no cycle, so the walk ends.
void addresses_from(const relation_registry& registry, const extended_type_info& derived,
                    const extended_type_info& base, void* address, std::vector<void*>& found) {
  if (found.size() > 1) return;
  if (derived == base) {
    if (found.empty() || found.front() != address) found.push_back(address);
    return;
  }
  const auto same_key = registry.by_key.equal_range(derived.get_key());
  for (auto i = same_key.first; i != same_key.second; ++i) {
    const base_relation& relation = i->second;
    if (*relation.derived != derived) continue;
    addresses_from(registry, *relation.base, base, relation.upcast(address), found);
  }
}

}  // namespace

void register_void_cast(const extended_type_info& derived, const extended_type_info& base,
                        upcast_function upcast) {
  relation_registry& registry = relations();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  registry.by_key.emplace(derived.get_key(), base_relation{&derived, &base, upcast});
}

void unregister_void_cast(const extended_type_info& derived, const extended_type_info& base,
                          upcast_function upcast) {
  relation_registry& registry = relations();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto same_key = registry.by_key.equal_range(derived.get_key());
  for (auto i = same_key.first; i != same_key.second; ++i) {
    const base_relation& relation = i->second;
    if (relation.derived == &derived && relation.base == &base && relation.upcast == upcast) {
      registry.by_key.erase(i);
      return;
    }
  }
}

bool void_cast_path(const extended_type_info& derived, const extended_type_info& base,
                    std::vector<upcast_function>& path) {
  path.clear();
  relation_registry& registry = relations();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  std::set<const extended_type_info*, descriptor_order> visited;
  return path_from(registry, derived, base, path, visited);
}

bool void_cast_ambiguous(const extended_type_info& derived, const extended_type_info& base,
                         void* address) {
  std::vector<void*> found;
  relation_registry& registry = relations();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  addresses_from(registry, derived, base, address, found);
  return found.size() > 1;
}

}  // namespace serialization
}  // namespace tavro
