// Named values: `make_nvp("count", n)` gives a value the name under which the XML archives
// store it (as an element); the text and binary archives store the value alone.
//     ar & make_nvp("count", n);      // or, naming it after the variable: ar & TAVRO_NVP(n);
#pragma once

#include <type_traits>

#include <tavro/serialization/level.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/wrapper.hpp>

namespace tavro {
namespace serialization {

/// A value and its name; a handle on the value, which must outlive it. On every archive it
/// saves and loads as the value itself; an archive that stores names (XML) overloads
/// `save_override(const nvp<T>&, int)` and `load_override(const nvp<T>&, int)`: named values
/// always reach those as a const nvp, saving and loading alike.
template <class T>
class nvp {
public:
  /// Names `value` with `name`, which must outlive the handle (a string literal, usually).
  nvp(const char* name, T& value) : name_(name), value_(&value) {}

  /// The name: an XML name (letters, digits, '_'; not starting with a digit).
  const char* name() const { return name_; }
  /// The value named; a handle gives access to it even when the handle is const.
  T& value() const { return *value_; }
  /// The value named, read-only.
  const T& const_value() const { return *value_; }

  /// Saves or loads the value alone, for the archives that store no names.
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & value();
  }

private:
  const char* name_;
  T* value_;
};

/// A temporary named for saving, `ar << make_nvp("total", sum())`: saved as a named const
/// value, in a scope of its own, so that no object saved after it is taken for one of its
/// objects (the next temporary may take its address). It refers to the temporary, which dies
/// at the end of the expression that made it: save it in that expression. Loading one does not
/// compile.
template <class T>
class temporary_nvp : public nvp<const T> {
public:
  /// Names the temporary `value`; the name is not copied.
  temporary_nvp(const char* name, const T& value) : nvp<const T>(name, value) {}
};

/// Names `value` for the archive: `ar << make_nvp("count", n)`, `ar >> make_nvp("count", n)`,
/// `ar & make_nvp("count", n)`. The name is not copied: pass a string literal.
template <class T>
nvp<T> make_nvp(const char* name, T& value) {
  return nvp<T>(name, value);
}
/// Names a temporary (a literal, a computed value) for saving only: `ar << make_nvp("n", 1)`.
/// A temporary wrapper (`make_binary_object(p, n)`) is a handle on storage elsewhere, and is
/// named by the overload above, for saving and loading alike.
template <class T, std::enable_if_t<!std::is_reference<T>::value &&
                                        !is_wrapper<T>::value, int> = 0>
temporary_nvp<std::remove_const_t<T>> make_nvp(const char* name, T&& value) {
  return temporary_nvp<std::remove_const_t<T>>(name, value);
}

template <class T>
struct is_wrapper<nvp<T>> : std::true_type {};
template <class T>
struct is_wrapper<temporary_nvp<T>> : std::true_type {};
// A named value adds nothing to the archive: no class information, no tracking.
template <class T>
struct implementation_level<nvp<T>> : std::integral_constant<level_type, object_serializable> {};
template <class T>
struct tracking_level<nvp<T>> : std::integral_constant<tracking_level_type, track_never> {};

}  // namespace serialization
}  // namespace tavro

/// A value named after the expression that names it: `ar & TAVRO_NVP(count)` is
/// `ar & make_nvp("count", count)`. Use it on plain names; `TAVRO_NVP(p.x)` would give a
/// name that is not an XML name.
#define TAVRO_NVP(name) ::tavro::serialization::make_nvp(#name, name)
