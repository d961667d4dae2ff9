#include <tavro/archive/detail/basic_oarchive.hpp>

#include <cstdint>
#include <map>
#include <vector>

#include <tavro/archive/detail/basic_oserializer.hpp>
#include <tavro/serialization/extended_type_info.hpp>

#include "class_id_map.hpp"

namespace tavro {
namespace archive {
namespace detail {

class basic_oarchive::impl {
public:
  explicit impl(unsigned int flags) : flags(flags) {}

  struct class_record {
    const serialization::extended_type_info* type;
    bool tracked;
  };
  // A tracked object is the pair (address, class): a base-class part at the address of its
  // derived object is another object.
  struct object_key {
    std::uintptr_t address;
    int class_id;
    bool operator<(const object_key& rhs) const {
      return address != rhs.address ? address < rhs.address : class_id < rhs.class_id;
    }
  };

  /// Takes back the classes from id `first_class` and the objects from id `first_object` on.
  void forget(std::size_t first_class, std::size_t first_object) {
    forget_addresses(first_object);
    object_keys.resize(first_object);
    for (std::size_t id = first_class; id < classes.size(); ++id) class_ids.erase(*classes[id].type);
    classes.resize(first_class);
  }
  /// Keeps later saves from referring to the objects from id `first_object` on.
  void forget_addresses(std::size_t first_object) {
    for (std::size_t id = first_object; id < object_keys.size(); ++id) {
      const auto found = objects.find(object_keys[id]);
      if (found != objects.end() && found->second == id) objects.erase(found);
    }
  }

  unsigned int flags;
  std::vector<class_record> classes;  // by class id
  class_id_map<basic_oserializer> class_ids;
  std::map<object_key, unsigned int> objects;  // tracked objects a later save may refer to
  std::vector<object_key> object_keys;         // by object id: every id given so far
};

basic_oarchive::basic_oarchive(unsigned int flags) : pimpl(new impl(flags)) {}
basic_oarchive::~basic_oarchive() = default;

unsigned int basic_oarchive::get_flags() const { return pimpl->flags; }
unsigned int basic_oarchive::get_library_version() const { return ARCHIVE_VERSION(); }

void basic_oarchive::save_object(const void* address, const basic_oserializer& bos) {
  impl& state = *pimpl;
  const std::size_t first_class = state.classes.size();
  const std::size_t first_object = state.object_keys.size();
  try {
    int class_id = state.class_ids.find(bos);
    if (class_id < 0) {
      class_id = static_cast<int>(state.classes.size());
      state.classes.push_back({&bos.get_eti(), bos.tracking()});
      state.class_ids.insert(bos.get_eti(), class_id);
      if (bos.class_info()) {
        // The class id goes as class_id_type, which every format writes, not as the optional
        // form that the binary and text formats leave out: the reader checks it.
        vsave(class_id_type(class_id));
        vsave(tracking_type(bos.tracking()));
        vsave(version_type(bos.version()));
      }
    }
    if (!state.classes[class_id].tracked) {
      if (bos.index() >= plain_classes.size()) plain_classes.resize(bos.index() + 1, nullptr);
      plain_classes[bos.index()] = &bos;
      bos.save_object_data(*this, address);
      return;
    }
    const impl::object_key key{reinterpret_cast<std::uintptr_t>(address), class_id};
    const auto found = state.objects.find(key);
    if (found != state.objects.end()) {
      vsave(object_reference_type(found->second));
      return;
    }
    const auto next_id = static_cast<unsigned int>(state.object_keys.size());
    state.object_keys.push_back(key);  // first, so that a failure below takes the entry back
    state.objects.emplace(key, next_id);
    vsave(object_id_type(next_id));
    bos.save_object_data(*this, address);
  } catch (...) {
    if (state.classes.size() != first_class) plain_classes.clear();  // refilled on demand
    state.forget(first_class, first_object);
    throw;
  }
}

basic_oarchive::temporary_scope::temporary_scope(basic_oarchive& ar)
    : ar_(ar), first_object_(ar.pimpl->object_keys.size()) {}

basic_oarchive::temporary_scope::~temporary_scope() { ar_.pimpl->forget_addresses(first_object_); }

}  // namespace detail
}  // namespace archive
}  // namespace tavro
