// The registry of pointer serializers of one archive class: each serializer enters itself when
// constructed, so that an object reached through a base pointer finds the serializer of its
// own class by the class's type descriptor.
#pragma once

#include <tavro/archive/detail/basic_serializer_map.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// The registry of `Base` serializers (pointer output or input serializers) for archive class
/// `Archive`: one per pair in the whole process, created on first use and kept until exit.
/// Entries are not owned; each serializer leaves it when destroyed.
template <class Archive, class Base>
basic_serializer_map& serializer_map();

/// Base of the per-class pointer serializers of `Archive`; registers itself on construction.
/// Use it as `archive_pointer_oserializer<Archive>` or `archive_pointer_iserializer<Archive>`.
template <class Archive, class Base>
class archive_pointer_serializer : public Base {
public:
  /// The serializer registered for the type (the whole serializer, not its
  /// `basic_serializer` part), or null.
  static const Base* find(const serialization::extended_type_info& eti);

  /// Leaves the registry: a plugin's serializers go when it is unloaded.
  ~archive_pointer_serializer() override;

protected:
  explicit archive_pointer_serializer(const serialization::extended_type_info& eti);
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro

// The definitions, for archive classes of a program's own; the library's archive classes have
// theirs compiled into the library, shared by every module of a process.
#include <tavro/archive/impl/archive_pointer_serializer.ipp>
