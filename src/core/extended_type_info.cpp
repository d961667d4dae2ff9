#include <tavro/serialization/extended_type_info.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tavro {
namespace serialization {

namespace {

// The exported classes of the process. Modules register while others save (a plugin loaded on
// another thread), and leave when unloaded: nothing here may keep a pointer into a module
// other than the descriptors registered, so names and type keys are copied.
struct export_registry {
  std::mutex mutex;
  // The descriptors exported under each name, one per registration, earliest first; all
  // describe one class.
  std::map<std::string, std::vector<const extended_type_info*>> by_name;
  // The names of the exported classes by the key text of their type; several classes of
  // internal linkage may share one key.
  std::multimap<std::string, const std::string*> by_key;

  // The name entry of the class that `type` describes, or the end of `by_name`.
  template <class Describes>
  decltype(by_name)::iterator named(const char* key, Describes describes) {
    const auto same_key = by_key.equal_range(key);
    for (auto i = same_key.first; i != same_key.second; ++i) {
      const auto entry = by_name.find(*i->second);
      if (describes(*entry->second.front())) return entry;
    }
    return by_name.end();
  }
};

export_registry& exports() {
  static export_registry registry;
  return registry;
}

}  // namespace

// A type of an anonymous namespace, or made from one, is a type of its own in each translation
// unit, known by its one type_info object there. g++ has std::type_info compare it so; clang++
// compares it by name, as it does every other type.
extended_type_info::extended_type_info(const std::type_info& type)
    : type_(&type), internal_(std::strstr(type.name(), "_GLOBAL__N") != nullptr) {}

const char* extended_type_info::get_export_name() const {
  export_registry& registry = exports();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto found = registry.named(
      get_key(), [this](const extended_type_info& candidate) { return candidate == *this; });
  return found == registry.by_name.end() ? nullptr : found->first.c_str();
}

bool extended_type_info::export_as(const extended_type_info& type, const char* name) {
  export_registry& registry = exports();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  auto entry = registry.named(
      type.get_key(), [&type](const extended_type_info& candidate) { return candidate == type; });
  if (entry != registry.by_name.end()) {
    if (entry->first != name) return false;
  } else {
    if (registry.by_name.count(name) != 0) return false;
    entry = registry.by_name.emplace(name, std::vector<const extended_type_info*>()).first;
    try {
      registry.by_key.emplace(type.get_key(), &entry->first);
    } catch (...) {
      registry.by_name.erase(entry);
      throw;
    }
  }
  entry->second.push_back(&type);
  return true;
}

void extended_type_info::withdraw_export(const extended_type_info& type, const char* name) {
  export_registry& registry = exports();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto entry = registry.by_name.find(name);
  if (entry == registry.by_name.end()) return;
  std::vector<const extended_type_info*>& descriptors = entry->second;
  const auto mine = std::find(descriptors.begin(), descriptors.end(), &type);
  if (mine == descriptors.end()) return;
  descriptors.erase(mine);
  if (!descriptors.empty()) return;
  const auto same_key = registry.by_key.equal_range(type.get_key());
  for (auto i = same_key.first; i != same_key.second; ++i) {
    if (i->second == &entry->first) {
      registry.by_key.erase(i);
      break;
    }
  }
  registry.by_name.erase(entry);
}

const extended_type_info* extended_type_info::find_exported(const char* name) {
  export_registry& registry = exports();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto found = registry.by_name.find(name);
  return found == registry.by_name.end() ? nullptr : found->second.front();
}

const extended_type_info* extended_type_info::find_exported(const std::type_info& type) {
  export_registry& registry = exports();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto found = registry.named(
      type.name(), [&type](const extended_type_info& candidate) { return candidate.describes(type); });
  return found == registry.by_name.end() ? nullptr : found->second.front();
}

}  // namespace serialization
}  // namespace tavro
