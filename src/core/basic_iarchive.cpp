#include <tavro/archive/detail/basic_iarchive.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/detail/basic_iserializer.hpp>
#include <tavro/serialization/extended_type_info.hpp>

#include "class_id_map.hpp"

namespace tavro {
namespace archive {
namespace detail {

class basic_iarchive::impl {
public:
  explicit impl(unsigned int flags) : flags(flags), library_version(ARCHIVE_VERSION()) {}

  struct class_record {
    bool tracked;               // as the archive says (the program's own when it says nothing)
    unsigned int file_version;  // as the archive says
  };
  struct object_record {
    std::uintptr_t address;
    int class_id;
  };

  unsigned int flags;
  unsigned int library_version;
  class_id_map<basic_iserializer> class_ids;
  std::vector<class_record> classes;   // by class id
  std::vector<object_record> objects;  // tracked objects, by object id
};

basic_iarchive::basic_iarchive(unsigned int flags) : pimpl(new impl(flags)) {}
basic_iarchive::~basic_iarchive() = default;

unsigned int basic_iarchive::get_flags() const { return pimpl->flags; }
void basic_iarchive::set_library_version(unsigned int version) {
  pimpl->library_version = version;
}
unsigned int basic_iarchive::get_library_version() const { return pimpl->library_version; }

void basic_iarchive::load_object(void* address, const basic_iserializer& bis) {
  int class_id = pimpl->class_ids.find(bis);
  if (class_id < 0) {
    impl::class_record record{bis.tracking(), bis.version()};
    const auto next_id = static_cast<int>(pimpl->classes.size());
    if (bis.class_info()) {
      class_id_type id(-1);
      vload(id);
      // Classes appear in the same order on both sides, so the id must be the next one due.
      if (id != next_id) throw archive_exception(archive_exception::unregistered_class);
      tracking_type tracking(false);
      vload(tracking);
      const serialization::tracking_level_type level = bis.tracking_level();
      if ((level == serialization::track_never && tracking) ||
          (level == serialization::track_always && !tracking))
        throw archive_exception(archive_exception::pointer_conflict);
      record.tracked = tracking;  // for selective tracking the writer decided
      version_type version(0);
      vload(version);
      if (version > bis.version()) throw archive_exception(archive_exception::unsupported_version);
      record.file_version = version;
    }
    pimpl->classes.push_back(record);
    try {
      pimpl->class_ids.insert(bis.get_eti(), next_id);
    } catch (...) {
      pimpl->classes.pop_back();
      throw;
    }
    class_id = next_id;
  }
  const impl::class_record record = pimpl->classes[class_id];
  if (!record.tracked) {
    if (bis.index() >= plain_classes.size())
      plain_classes.resize(bis.index() + 1, plain_class{nullptr, -1});
    plain_classes[bis.index()] = plain_class{&bis, static_cast<long>(record.file_version)};
    bis.load_object_data(*this, address, record.file_version);
    return;
  }
  object_id_type id(0);
  vload(id);
  if (id == pimpl->objects.size()) {
    pimpl->objects.push_back({reinterpret_cast<std::uintptr_t>(address), class_id});
    tracked_objects = pimpl->objects.size();
    bis.load_object_data(*this, address, record.file_version);
    return;
  }
  // A reference to an object loaded before: there is nothing more to read.
  if (id > pimpl->objects.size() || pimpl->objects[id].class_id != class_id)
    throw archive_exception(archive_exception::pointer_conflict);
}

const void* basic_iarchive::tracked_object_address(std::size_t object_id) const {
  if (object_id >= pimpl->objects.size()) return nullptr;
  return reinterpret_cast<const void*>(pimpl->objects[object_id].address);
}

void basic_iarchive::relocate_tracked_objects(std::size_t first_object, const void* old_address,
                                              std::size_t size, const void* new_address) {
  const auto from = reinterpret_cast<std::uintptr_t>(old_address);
  const auto to = reinterpret_cast<std::uintptr_t>(new_address);
  for (std::size_t i = first_object; i < pimpl->objects.size(); ++i) {
    std::uintptr_t& address = pimpl->objects[i].address;
    if (address >= from && address - from < size) address = to + (address - from);
  }
}

void basic_iarchive::relocate_tracked_objects(std::size_t first_object,
                                              const std::vector<const void*>& old_addresses,
                                              const std::vector<const void*>& new_addresses) {
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> moves;
  const std::size_t count = std::min(old_addresses.size(), new_addresses.size());
  moves.reserve(count);
  for (std::size_t i = 0; i != count; ++i)
    moves.emplace_back(reinterpret_cast<std::uintptr_t>(old_addresses[i]),
                       reinterpret_cast<std::uintptr_t>(new_addresses[i]));
  std::sort(moves.begin(), moves.end());
  for (std::size_t i = first_object; i < pimpl->objects.size(); ++i) {
    std::uintptr_t& address = pimpl->objects[i].address;
    const auto found =
        std::lower_bound(moves.begin(), moves.end(), std::make_pair(address, std::uintptr_t{0}));
    if (found != moves.end() && found->first == address) address = found->second;
  }
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
