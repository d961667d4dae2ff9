// Polymorphic classes: `TAVRO_REGISTER_CLASS(ns::circle, "circle")`, once at global scope after
// the class (in a header, or in one source file), gives the class a stable export name and
// the pointer serializers of every registered archive class, so that a pointer to one of its
// bases saves it with that name and loads it by that name. The bases need no registration.
// `TAVRO_REGISTER_ARCHIVE(my_archive)` adds an archive class of a program's own to the six.
#pragma once

#include <cassert>
#include <type_traits>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/detail/pointer_iserializer.hpp>
#include <tavro/archive/detail/pointer_oserializer.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/detail/global_scope.hpp>
#include <tavro/serialization/extended_type_info.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// The pointer serializer of (Archive, T), for the direction of Archive.
template <class Archive, class T>
using pointer_serializer_registration =
    std::conditional_t<Archive::is_saving::value, pointer_oserializer_registration<Archive, T>,
                       pointer_iserializer_registration<Archive, T>>;

/// Naming `type` creates the pointer serializer of (Archive, T) during static initialisation:
/// its address as a template argument instantiates `instantiate`, which refers to the
/// registration's static member.
template <class Archive, class T>
struct pointer_serializer_support {
  static void instantiate() { (void)&pointer_serializer_registration<Archive, T>::instance; }
  template <void (*)()>
  struct instantiated {};
  using type = instantiated<&instantiate>;
};

/// The tag of the overload set by which a class's registration reaches every registered
/// archive class: `TAVRO_REGISTER_ARCHIVE` adds one overload per archive class, and a call
/// picks this one, while forming the others' return types creates their serializers.
struct archive_registration_tag {};
template <class T>
void instantiate_pointer_serializers(T*, int, archive_registration_tag) {}

}  // namespace detail
}  // namespace archive
}  // namespace tavro

/// Gives the archive class `Archive` (written with its namespaces, an input or an output
/// archive) the pointer serializers of every class registered with `TAVRO_REGISTER_CLASS` in a
/// source file that includes this declaration; at global scope, in the archive's header.
#define TAVRO_REGISTER_ARCHIVE(Archive)                                                   \
  namespace tavro {                                                                       \
  namespace archive {                                                                     \
  namespace detail {                                                                      \
  template <class T>                                                                      \
  typename pointer_serializer_support<Archive, T>::type instantiate_pointer_serializers(  \
      T*, Archive*, archive_registration_tag);                                            \
  }                                                                                       \
  }                                                                                       \
  }

TAVRO_REGISTER_ARCHIVE(tavro::archive::binary_woarchive)
TAVRO_REGISTER_ARCHIVE(tavro::archive::binary_wiarchive)
TAVRO_REGISTER_ARCHIVE(tavro::archive::text_woarchive)
TAVRO_REGISTER_ARCHIVE(tavro::archive::text_wiarchive)
TAVRO_REGISTER_ARCHIVE(tavro::archive::xml_woarchive)
TAVRO_REGISTER_ARCHIVE(tavro::archive::xml_wiarchive)

namespace tavro {
namespace serialization {
namespace detail {

/// The registration of T in one module: gives T its export name and the pointer serializers of
/// every registered archive class while the module is loaded. Two classes of one name, or two
/// names for one class, are a programming error.
template <class T>
class class_registration {
public:
  explicit class_registration(const char* name)
      : name_(name), exported_(extended_type_info::export_as(extended_type_info::get<T>(), name)) {
    assert(exported_ && "TAVRO_REGISTER_CLASS: the name or the class is registered already");
    // An unqualified call, so that the overloads of the archive classes registered after this
    // header are found too.
    instantiate_pointer_serializers(static_cast<T*>(nullptr), 0,
                                    archive::detail::archive_registration_tag());
  }
  ~class_registration() {
    if (exported_) extended_type_info::withdraw_export(extended_type_info::get<T>(), name_);
  }
  class_registration(const class_registration&) = delete;
  class_registration& operator=(const class_registration&) = delete;

  /// Defined by `TAVRO_REGISTER_CLASS`.
  static const class_registration registered;

private:
  const char* name_;
  bool exported_;
};

}  // namespace detail
}  // namespace serialization
}  // namespace tavro

/// Registers class T (written with its namespaces) under the export name `name`, a string
/// literal of at most 127 characters that no other class carries. The name is part of the file
/// format: renaming the class keeps its archives readable as long as the name stays.
#define TAVRO_REGISTER_CLASS(T, name)                                                  \
  TAVRO_DETAIL_REQUIRE_GLOBAL_SCOPE("TAVRO_REGISTER_CLASS")                            \
  namespace tavro {                                                                    \
  namespace serialization {                                                            \
  namespace detail {                                                                   \
  template <>                                                                          \
  inline const class_registration<T> class_registration<T>::registered{name};          \
  }                                                                                    \
  }                                                                                    \
  }
