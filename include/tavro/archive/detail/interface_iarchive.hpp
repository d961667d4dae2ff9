// The `>>` and `&` operators of every input archive.
#pragma once

#include <memory>
#include <type_traits>

#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/wrapper.hpp>

namespace tavro {
namespace serialization {
class extended_type_info;
}
namespace archive {
namespace detail {

/// Gives the concrete input archive `Archive` its operators; each value goes to the concrete
/// archive's `load_override`, so a format's own overloads are found first.
template <class Archive>
class interface_iarchive {
public:
  using is_saving = std::false_type;
  using is_loading = std::true_type;

  /// This object as the concrete archive.
  Archive* This() { return static_cast<Archive*>(this); }

  /// Loads t and returns the archive, so that loads chain.
  template <class T, std::enable_if_t<!serialization::is_wrapper<T>::value, int> = 0>
  Archive& operator>>(T& t) {
    This()->load_override(t, 0);
    return *This();
  }
  /// A wrapper (a named value, a raw block) is a handle on storage elsewhere, so it may be a
  /// temporary: `ar >> make_nvp("n", n)`. Wrappers reach `load_override` always as const, so
  /// that one overload for `const nvp<T>&` in a format takes every named value.
  template <class T, std::enable_if_t<serialization::is_wrapper<T>::value, int> = 0>
  Archive& operator>>(const T& t) {
    This()->load_override(t, 0);
    return *This();
  }
  /// A named temporary, `make_nvp("total", sum())`, has nowhere to load into.
  template <class T>
  Archive& operator>>(const serialization::temporary_nvp<T>&) {
    static_assert(sizeof(T) == 0,  // false, for every T that is instantiated
                  "loading needs an lvalue: make_nvp of a temporary or a computed value can "
                  "only be saved; load into a variable, make_nvp(\"name\", variable)");
    return *This();
  }
  /// On an input archive, `&` loads.
  template <class T, std::enable_if_t<!serialization::is_wrapper<T>::value, int> = 0>
  Archive& operator&(T& t) {
    return *This() >> t;
  }
  template <class T, std::enable_if_t<serialization::is_wrapper<T>::value, int> = 0>
  Archive& operator&(const T& t) {
    return *This() >> t;
  }

  // Reserved for shared-ownership support.
  void lookup_helper(const serialization::extended_type_info* type, std::shared_ptr<void>& s);
  void insert_helper(const serialization::extended_type_info* type, std::shared_ptr<void>& s);

protected:
  interface_iarchive() = default;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
