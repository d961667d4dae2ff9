#include <tavro/serialization/extended_type_info.hpp>

#include <cstdlib>  // std::free, for what the demangler allocates
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#if defined(__GNUG__)
#include <cxxabi.h>  // abi::__cxa_demangle
#endif

namespace tavro {
namespace serialization {

namespace {

// The exported classes of the process, by name and by type. Filled during static
// initialisation, before other threads exist, like the registries of pointer serializers.
struct export_registry {
  std::map<std::string, const extended_type_info*> by_name;
  std::map<const extended_type_info*, const char*, descriptor_order> names;
  // Several descriptors may share a type_index (types of anonymous namespaces under clang++).
  std::map<std::type_index, std::vector<const extended_type_info*>> by_type;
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
  const export_registry& registry = exports();
  const auto found = registry.names.find(this);
  return found == registry.names.end() ? nullptr : found->second;
}

bool extended_type_info::export_as(const extended_type_info& type, const char* name) {
  export_registry& registry = exports();
  const auto named = registry.names.find(&type);
  if (named != registry.names.end()) return std::strcmp(named->second, name) == 0;
  const auto taken = registry.by_name.find(name);
  if (taken != registry.by_name.end()) return false;
  registry.by_name.emplace(name, &type);
  registry.names.emplace(&type, name);
  registry.by_type[std::type_index(type.get_type_info())].push_back(&type);
  return true;
}

const extended_type_info* extended_type_info::find_exported(const char* name) {
  const export_registry& registry = exports();
  const auto found = registry.by_name.find(name);
  return found == registry.by_name.end() ? nullptr : found->second;
}

const extended_type_info* extended_type_info::find_exported(const std::type_info& type) {
  const export_registry& registry = exports();
  const auto found = registry.by_type.find(std::type_index(type));
  if (found == registry.by_type.end()) return nullptr;
  for (const extended_type_info* candidate : found->second)
    if (candidate->internal_ ? candidate->type_ == &type : *candidate->type_ == type)
      return candidate;
  return nullptr;
}

std::string extended_type_info::readable_name(const std::type_info& type) {
#if defined(__GNUG__)
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  if (status == 0 && demangled) return demangled.get();
#endif
  return type.name();
}

std::string extended_type_info::describe() const {
  const char* const name = get_export_name();
  if (name == nullptr) return get_readable_name();
  return '"' + std::string(name) + "\" (" + get_readable_name() + ')';
}

}  // namespace serialization
}  // namespace tavro
