// The one run-time descriptor of each serializable type: a key text and a strict ordering, by
// which archives and registries find what they know of a type.
#pragma once

#include <functional>  // std::less
#include <type_traits>
#include <typeinfo>

namespace tavro {
namespace serialization {

/// Describes one type. Each module holds one descriptor per type
/// (`extended_type_info::get<T>()`); descriptors compare as the types' `std::type_info` do, so
/// the copies that a program and its shared libraries or plugins hold for one type compare
/// equal, while two types of internal linkage that happen to share a name stay distinct.
class extended_type_info {
public:
  extended_type_info(const extended_type_info&) = delete;
  extended_type_info& operator=(const extended_type_info&) = delete;

  /// The key text: the implementation's name of the type (not unique for types of internal
  /// linkage; compare descriptors, not keys).
  const char* get_key() const { return type_->name(); }
  /// The type described.
  const std::type_info& get_type_info() const { return *type_; }

  /// The stable name under which the class is exported (`TAVRO_REGISTER_CLASS`), or null;
  /// valid while a module that exports the class is loaded.
  const char* get_export_name() const;
  /// Exports the class under `name` (copied). A class keeps its first name; a name taken by
  /// another class is refused. Returns whether the class now carries `name`. Each module that
  /// exports a class exports its own descriptor, and withdraws it when it is unloaded; the
  /// class stays exported while one of them is left.
  static bool export_as(const extended_type_info& type, const char* name);
  /// Takes back one `export_as(type, name)` that returned true.
  static void withdraw_export(const extended_type_info& type, const char* name);
  /// The descriptor of the class exported as `name`, or null.
  static const extended_type_info* find_exported(const char* name);
  /// The descriptor of the exported class whose type is `type`, or null: how a pointer to a
  /// base finds what is known of the object's most derived class.
  static const extended_type_info* find_exported(const std::type_info& type);

  /// Descriptors are ordered and compared by the types they describe, which two modules may
  /// each describe with descriptors of their own.
  ///@{
  bool operator<(const extended_type_info& rhs) const {
    if (type_->before(*rhs.type_)) return true;
    if (rhs.type_->before(*type_)) return false;
    return internal_ && std::less<const std::type_info*>()(type_, rhs.type_);
  }
  bool operator==(const extended_type_info& rhs) const { return describes(*rhs.type_); }
  bool operator!=(const extended_type_info& rhs) const { return !(*this == rhs); }
  ///@}

  /// The descriptor of T (cv-qualifiers ignored).
  template <class T>
  static const extended_type_info& get() {
    return instance<typename std::remove_cv<T>::type>();
  }

protected:
  explicit extended_type_info(const std::type_info& type);
  ~extended_type_info() = default;

private:
  template <class T>
  static const extended_type_info& instance() {
    static const extended_type_info descriptor(typeid(T));
    return descriptor;
  }
  /// Whether this descriptor describes `type`.
  bool describes(const std::type_info& type) const {
    return internal_ ? type_ == &type : *type_ == type;
  }

  const std::type_info* type_;
  bool internal_;
};

/// Orders pointers to descriptors by the types they describe: the key order of a map from
/// types to what an archive knows of them.
struct descriptor_order {
  /// Whether `a` comes before `b`.
  bool operator()(const extended_type_info* a, const extended_type_info* b) const {
    return *a < *b;
  }
};

}  // namespace serialization
}  // namespace tavro
