// The one run-time descriptor of each serializable type: a unique key text and a strict
// ordering, by which archives and registries find what they know of a type.
#pragma once

#include <cstring>
#include <type_traits>
#include <typeinfo>

namespace tavro {
namespace serialization {

/// Describes one type. There is exactly one descriptor per type in a process
/// (`extended_type_info::get<T>()`); descriptors compare by their key text, so two copies that
/// different modules might hold for one type still compare equal.
class extended_type_info {
public:
  extended_type_info(const extended_type_info&) = delete;
  extended_type_info& operator=(const extended_type_info&) = delete;

  /// The key text: unique to the type within a program.
  const char* get_key() const { return key_; }

  bool operator<(const extended_type_info& rhs) const {
    return this != &rhs && std::strcmp(key_, rhs.key_) < 0;
  }
  bool operator==(const extended_type_info& rhs) const {
    return this == &rhs || std::strcmp(key_, rhs.key_) == 0;
  }
  bool operator!=(const extended_type_info& rhs) const { return !(*this == rhs); }

  /// The descriptor of T (cv-qualifiers ignored), keyed by its implementation type name.
  template <class T>
  static const extended_type_info& get() {
    return instance<typename std::remove_cv<T>::type>();
  }

protected:
  explicit extended_type_info(const char* key) : key_(key) {}
  ~extended_type_info() = default;

private:
  template <class T>
  static const extended_type_info& instance() {
    static const extended_type_info descriptor(typeid(T).name());
    return descriptor;
  }

  const char* key_;
};

}  // namespace serialization
}  // namespace tavro
