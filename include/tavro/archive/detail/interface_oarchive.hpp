// The `<<` and `&` operators of every output archive.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include <tavro/archive/detail/basic_oarchive.hpp>
#include <tavro/serialization/level.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/wrapper.hpp>

namespace tavro {
namespace serialization {
class extended_type_info;
}
namespace archive {
namespace detail {

/// Gives the concrete output archive `Archive` its operators; each value goes to the
/// concrete archive's `save_override`, so a format's own overloads are found first.
template <class Archive>
class interface_oarchive {
public:
  using is_saving = std::true_type;
  using is_loading = std::false_type;

  /// This object as the concrete archive.
  Archive* This() { return static_cast<Archive*>(this); }

  /// Saves t and returns the archive, so that saves chain. Once a save has thrown, the
  /// archive refuses every later one (see `basic_oarchive::failed`).
  template <class T>
  Archive& operator<<(const T& t) {
    core().guarded_save([&] { This()->save_override(t, 0); });
    return *This();
  }
  /// A temporary (other than a wrapper, which stands for storage elsewhere) dies after the
  /// save, and the next one may take its address: the tracked objects it holds are not taken
  /// for the objects saved after it.
  template <class T, std::enable_if_t<!std::is_reference<T>::value &&
                                          !serialization::is_wrapper<T>::value, int> = 0>
  Archive& operator<<(T&& t) {
    save_temporary<T>(t);
    return *This();
  }
  /// A named temporary, `make_nvp("total", sum())`, is saved as the named value it is, under
  /// the same rule.
  template <class T>
  Archive& operator<<(const serialization::temporary_nvp<T>& t) {
    save_temporary<T>(static_cast<const serialization::nvp<const T>&>(t));
    return *This();
  }
  /// On an output archive, `&` saves.
  template <class T>
  Archive& operator&(const T& t) {
    return *This() << t;
  }
  template <class T, std::enable_if_t<!std::is_reference<T>::value &&
                                          !serialization::is_wrapper<T>::value, int> = 0>
  Archive& operator&(T&& t) {
    return *This() << std::move(t);
  }

  // Reserved for shared-ownership support.
  void lookup_helper(const serialization::extended_type_info* type, std::shared_ptr<void>& s);
  void insert_helper(const serialization::extended_type_info* type, std::shared_ptr<void>& s);

protected:
  interface_oarchive() = default;

private:
  basic_oarchive& core() { return *This(); }
  // Saves `t`, which stands for a temporary of type T, under the same guard as any save. A
  // primitive temporary is in the scope too: no pointer saved later may be taken for it.
  template <class T, class Saved>
  void save_temporary(const Saved& t) {
    core().guarded_save([&] {
      const basic_oarchive::temporary_scope scope(*This());
      This()->save_override(t, 0);
    });
  }
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
