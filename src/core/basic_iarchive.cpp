#include <tavro/archive/detail/basic_iarchive.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/detail/basic_iserializer.hpp>
#include <tavro/archive/detail/basic_pointer_iserializer.hpp>
#include <tavro/archive/detail/shared_object_deleter.hpp>
#include <tavro/serialization/extended_type_info.hpp>
#include <tavro/serialization/void_cast.hpp>

#include "class_id_map.hpp"
#include "creation_scope.hpp"
#include "loaded_object_table.hpp"
#include "object_holder.hpp"

namespace tavro {
namespace archive {
namespace detail {

namespace {

// Destroys the object of a shared owner that a pointer serializer made, however many owners
// of it remain; what its last owner releases later is the control block alone.
void destroy_now(const std::shared_ptr<void>& owner) {
  if (auto* const deleter = std::get_deleter<shared_object_deleter>(owner))
    deleter->destroy_now();
}

// Whether a tracked object may lie among values that a container moves: not one owned by
// shared pointers, which a pointer created (or took over) in an allocation of its own.
bool moves_with_values(const loaded_object_table::record& object) {
  return object.held() != object_holder::shared;
}

}  // namespace

class basic_iarchive::impl {
public:
  explicit impl(unsigned int flags) : flags(flags), library_version(ARCHIVE_VERSION()) {}

  struct class_record {
    bool tracked;               // as the archive says (the program's own when it says nothing)
    unsigned int file_version;  // as the archive says
    const basic_iserializer* serializer;
    const basic_pointer_iserializer* pointer_serializer;  // found when first needed
    std::size_t cast_path;  // the last conversion its objects took, an index in cast_paths
  };
  /// Destroys the shared objects among those from id `first` on (a failed load created them),
  /// whoever still holds them, and forgets all of them.
  void destroy_since(std::size_t first);

  // The conversions from a loaded class to a pointer's type: few pairs per archive, asked for
  // at every pointer to an object of a derived class.
  struct cast_path {
    int class_id;
    const serialization::extended_type_info* pointer_type;
    bool found;
    bool ambiguous;  // known once the first object of the class is converted
    std::vector<serialization::upcast_function> steps;
  };
  std::vector<cast_path> cast_paths;
  /// The object at `address`, of class `class_id` (described by `type`), as `pointer_type`;
  /// null when the class is not known to derive from it. Throws `ambiguous_base` when it holds
  /// several parts of that type.
  void* upcast(int class_id, const serialization::extended_type_info& type,
               const serialization::extended_type_info& pointer_type, void* address) {
    return &type == &pointer_type ? address
                                  : upcast_to_base(class_id, type, pointer_type, address);
  }
  void* upcast_to_base(int class_id, const serialization::extended_type_info& type,
                       const serialization::extended_type_info& pointer_type, void* address);

  /// Reads the class information of a new class and records it under the next class id.
  int add_class(basic_iarchive& ar, const basic_iserializer& bis,
                const basic_pointer_iserializer* pointer_serializer);

  unsigned int flags;
  unsigned int library_version;
  class_id_map<basic_iserializer> class_ids;
  std::vector<class_record> classes;   // by class id
  loaded_object_table objects;         // tracked objects, by object id
  std::size_t creating = 0;            // objects being created through pointers, nested
  std::size_t creating_from = 0;       // the id of the outermost of them
};

basic_iarchive::basic_iarchive(unsigned int flags) : pimpl(new impl(flags)) {}
basic_iarchive::~basic_iarchive() = default;

unsigned int basic_iarchive::get_flags() const { return pimpl->flags; }
void basic_iarchive::set_library_version(unsigned int version) {
  pimpl->library_version = version;
}
unsigned int basic_iarchive::get_library_version() const { return pimpl->library_version; }

std::string basic_iarchive::read_position() const { return std::string(); }

void basic_iarchive::throw_load_error(archive_exception::exception_code code,
                                      const std::string& what) const {
  throw archive_exception(code, exception_context::joined(read_position(), what));
}

namespace {
std::string described(const basic_iserializer& bis) { return bis.get_eti().describe(); }
}  // namespace

void* basic_iarchive::impl::upcast_to_base(int class_id,
                                           const serialization::extended_type_info& type,
                                           const serialization::extended_type_info& pointer_type,
                                           void* address) {
  // The objects of a class mostly come through pointers of one type: its last path first.
  std::size_t& last = classes[class_id].cast_path;
  if (last >= cast_paths.size() || cast_paths[last].pointer_type != &pointer_type) {
    last = 0;
    while (last != cast_paths.size() && (cast_paths[last].class_id != class_id ||
                                         cast_paths[last].pointer_type != &pointer_type))
      ++last;
    if (last == cast_paths.size()) {
      cast_path made{class_id, &pointer_type, false, false, {}};
      made.found = serialization::void_cast_path(type, pointer_type, made.steps);
      made.ambiguous =
          made.found && serialization::void_cast_ambiguous(type, pointer_type, address);
      cast_paths.push_back(std::move(made));
    }
  }
  const cast_path* const path = &cast_paths[last];
  if (!path->found) return nullptr;
  // Which part the saved pointer held, the archive does not say.
  if (path->ambiguous) throw archive_exception(archive_exception::ambiguous_base);
  for (const serialization::upcast_function step : path->steps) address = step(address);
  return address;
}

int basic_iarchive::impl::add_class(basic_iarchive& ar, const basic_iserializer& bis,
                                    const basic_pointer_iserializer* pointer_serializer) {
  class_record record{bis.tracking(), bis.version(), &bis, pointer_serializer,
                      static_cast<std::size_t>(-1)};
  if (bis.class_info() || pointer_serializer != nullptr) {
    tracking_type tracking(false);
    ar.vload(tracking);
    const serialization::tracking_level_type level = bis.tracking_level();
    if ((level == serialization::track_never && tracking) ||
        (level == serialization::track_always && !tracking))
      ar.throw_load_error(archive_exception::pointer_conflict,
                          "class " + described(bis) + (tracking ? " is tracked in the archive but "
                                                                  "never tracked in the program"
                                                                : " is untracked in the archive "
                                                                  "but always tracked in the "
                                                                  "program"));
    record.tracked = tracking;  // for selective tracking the writer decided
    version_type version(0);
    ar.vload(version);
    if (version > bis.version())
      ar.throw_load_error(archive_exception::unsupported_version,
                          "class " + described(bis) + ": version " +
                              std::to_string(unsigned{version}) + " is newer than the class's " +
                              std::to_string(bis.version()));
    record.file_version = version;
  }
  if (classes.size() > static_cast<std::size_t>(loaded_object_table::max_class_id))
    ar.throw_load_error(archive_exception::unregistered_class,
                        "class " + described(bis) + ": more classes than an archive can hold");
  const auto class_id = static_cast<int>(classes.size());
  classes.push_back(record);
  try {
    class_ids.insert(bis.get_eti(), class_id);
  } catch (...) {
    classes.pop_back();
    throw;
  }
  return class_id;
}

void basic_iarchive::load_object(void* address, const basic_iserializer& bis) {
  int class_id = pimpl->class_ids.find(bis);
  if (class_id < 0) {
    if (bis.class_info()) {
      class_id_type id(-1);
      vload(id);
      // Classes appear in the same order on both sides, so the id must be the next one due.
      if (id != static_cast<int>(pimpl->classes.size()))
        throw_load_error(archive_exception::unregistered_class,
                         "class id " + std::to_string(int{id}) + " where " +
                             std::to_string(pimpl->classes.size()) + " is due, for class " +
                             described(bis));
    }
    class_id = pimpl->add_class(*this, bis, nullptr);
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
    pimpl->objects.add(address, class_id, object_holder::by_value);
    tracked_objects = pimpl->objects.size();
    bis.load_object_data(*this, address, record.file_version);
    return;
  }
  // A reference to an object loaded before: there is nothing more to read. One created
  // through a pointer lives apart from the object here, so the sharing would be lost.
  if (id > pimpl->objects.size() || pimpl->objects[id].class_id() != class_id ||
      pimpl->objects[id].held() != object_holder::by_value)
    throw_load_error(archive_exception::pointer_conflict,
                     "object id " + std::to_string(unsigned{id}) + " of class " + described(bis) +
                         ": not the next id (" + std::to_string(pimpl->objects.size()) +
                         "), nor an object of the class loaded before by value");
}

void* basic_iarchive::load_pointer(const pointer_request& request, shared_owner* owner) {
  impl& state = *pimpl;
  class_id_type id(-2);
  vload(id);
  if (id == -1) return nullptr;
  if (id < 0 || id > static_cast<int>(state.classes.size()))
    throw_load_error(archive_exception::unregistered_class,
                     "class id " + std::to_string(int{id}) + " of a pointer to " +
                         request.type.describe() + ", where at most " +
                         std::to_string(state.classes.size()) + " is due");
  int class_id = id;
  if (class_id == static_cast<int>(state.classes.size())) {
    const basic_pointer_iserializer* bpis = request.own;
    if (request.named) {
      char name[class_name_type::max_class_name_length + 1] = {};
      class_name_type stored(name);
      vload(stored);
      if (name[0] != '\0') {
        const serialization::extended_type_info* type =
            serialization::extended_type_info::find_exported(name);
        if (type == nullptr)
          throw_load_error(archive_exception::unregistered_class,
                           "no class is registered as \"" + std::string(name) +
                               "\" (the class of a pointer to " + request.type.describe() + ')');
        bpis = request.find(*type);
        if (bpis == nullptr)
          throw_load_error(archive_exception::unregistered_class,
                           "class " + type->describe() + " is not loaded through pointers by "
                           "this kind of archive in this program");
      }
    }
    if (bpis == nullptr)
      throw_load_error(archive_exception::unregistered_class,
                       "a pointer to " + request.type.describe() +
                           " without a class name, and that class cannot be created");
    const auto& bis = static_cast<const basic_iserializer&>(bpis->get_basic_serializer());
    // A class is announced once; a second announcement is a damaged archive.
    if (state.class_ids.find(bis) >= 0)
      throw_load_error(archive_exception::unregistered_class,
                       "class " + described(bis) + " is announced a second time");
    class_id = state.add_class(*this, bis, bpis);
  }
  impl::class_record& record = state.classes[class_id];
  const serialization::extended_type_info& type = record.serializer->get_eti();

  const std::size_t first_object = state.objects.size();
  if (record.tracked) {
    object_id_type stored(0);
    vload(stored);
    const std::size_t object_id = stored;
    if (object_id < state.objects.size()) {
      loaded_object_table::record object = state.objects[object_id];
      const object_holder held = object.held();
      const bool taken_over = takes_over(held, request.ownership);
      void* const address = reinterpret_cast<void*>(object.address());
      if (object.class_id() != class_id || address == nullptr ||
          !may_refer(held, request.ownership) ||
          (taken_over &&
           !creation_scope::may_take_over(object_id, state.creating, state.creating_from)))
        throw_load_error(archive_exception::pointer_conflict,
                         "object id " + std::to_string(object_id) + " of class " +
                             type.describe() + " cannot be shared as this pointer asks");
      void* target = state.upcast(class_id, type, request.type, address);
      if (target == nullptr) throw_not_derived(type, request.type);
      // A smart pointer takes over what only a raw pointer held.
      if (taken_over && request.ownership == pointer_ownership::shared) {
        state.objects.make_room_for_owner(object_id);  // first: a failure leaves all as it was
        object = state.objects[object_id];
        object.share(record.pointer_serializer->adopt_shared(address));
      } else if (taken_over) {
        object.hold(holder_after(held, request.ownership));
      }
      if (held == object_holder::by_value) ++value_pointers;
      if (owner != nullptr && object.held() == object_holder::shared)
        owner->source = &object.owner();
      return target;
    }
    if (object_id != state.objects.size())
      throw_load_error(archive_exception::pointer_conflict,
                       "object id " + std::to_string(object_id) + " of class " +
                           type.describe() + ", where at most " +
                           std::to_string(state.objects.size()) + " is due");
  }

  const basic_pointer_iserializer* bpis = record.pointer_serializer;
  if (bpis == nullptr) {
    bpis = type == request.type ? request.own : request.find(type);
    if (bpis == nullptr)
      throw_load_error(archive_exception::unregistered_class,
                       "class " + type.describe() + " cannot be created for a pointer to " +
                           request.type.describe());
    record.pointer_serializer = bpis;
  }
  // Copied: loading the object's data may announce classes, which moves the records.
  const impl::class_record loading = record;
  // Created and recorded before its data loads, so that references from within (cycles)
  // resolve to it; a class not known to derive from the pointer's type takes it back.
  std::shared_ptr<void> shared;
  if (request.ownership == pointer_ownership::shared ||
      request.ownership == pointer_ownership::weak)
    shared = bpis->create_shared();
  void* const object = shared ? shared.get() : bpis->create();
  // A tracked shared object's owner moves into its record, which outlives this load (only a
  // container's forget of objects recorded before the load could release it).
  const std::shared_ptr<void>* created_owner = &shared;
  const bool created_shared = static_cast<bool>(shared);
  const auto destroy = [&] {
    if (created_shared) {
      destroy_now(*created_owner);
    } else {
      bpis->destroy(object);
    }
  };
  void* target = nullptr;
  try {
    target = state.upcast(class_id, type, request.type, object);
    if (target == nullptr) throw_not_derived(type, request.type);
    if (loading.tracked && shared) {
      state.objects.add_shared(std::move(shared), class_id);
      created_owner = &state.objects[first_object].owner();
    } else if (loading.tracked) {
      state.objects.add(object, class_id, new_holder(request.ownership));
    }
  } catch (...) {
    destroy();
    throw;
  }
  tracked_objects = state.objects.size();
  try {
    const creation_scope creating(state.creating, state.creating_from, first_object);
    loading.serializer->load_object_data(*this, object, loading.file_version);
  } catch (...) {
    destroy();  // first, while the objects it may use in its destructor still live
    state.destroy_since(first_object);
    throw;
  }
  if (loading.tracked && request.ownership == pointer_ownership::raw) {
    loaded_object_table::record loaded = state.objects[first_object];
    if (loaded.held() == object_holder::raw_in_progress) loaded.hold(object_holder::raw);
  }
  if (owner != nullptr) {
    if (created_owner == &shared) {
      owner->kept = std::move(shared);
    } else {
      owner->source = created_owner;
    }
  }
  return target;
}

void basic_iarchive::impl::destroy_since(std::size_t first) {
  for (std::size_t i = first; i < objects.size(); ++i) {
    loaded_object_table::record object = objects[i];
    if (object.held() == object_holder::shared && object.owner()) destroy_now(object.owner());
  }
  for (std::size_t i = first; i < objects.size(); ++i) objects[i].forget();
}

void basic_iarchive::throw_not_derived(const serialization::extended_type_info& type,
                                       const serialization::extended_type_info& pointer_type) const {
  throw_load_error(archive_exception::unregistered_cast,
                   "class " + type.describe() + " is not known to derive from " +
                       pointer_type.describe() + " (its serialize must reach the base through "
                       "base_object)");
}

void basic_iarchive::charge_unread_element(std::size_t size) {
  const std::size_t charge = size + 32;
  if (unread_limit - std::min(unread_limit, unread_charged) < charge)
    throw archive_exception(archive_exception::stream_error);
  unread_charged += charge;
}

const void* basic_iarchive::tracked_object_address(std::size_t object_id) const {
  if (object_id >= pimpl->objects.size()) return nullptr;
  return reinterpret_cast<const void*>(pimpl->objects[object_id].address());
}

void basic_iarchive::forget_tracked_objects(std::size_t first_object) {
  for (std::size_t i = first_object; i < pimpl->objects.size(); ++i) pimpl->objects[i].forget();
}

void basic_iarchive::relocate_tracked_objects(std::size_t first_object, const void* old_address,
                                              std::size_t size, const void* new_address) {
  const auto from = reinterpret_cast<std::uintptr_t>(old_address);
  const auto to = reinterpret_cast<std::uintptr_t>(new_address);
  for (std::size_t i = first_object; i < pimpl->objects.size(); ++i) {
    loaded_object_table::record object = pimpl->objects[i];
    const std::uintptr_t address = object.address();
    if (moves_with_values(object) && address >= from && address - from < size)
      object.move_to(to + (address - from));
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
    loaded_object_table::record object = pimpl->objects[i];
    if (!moves_with_values(object)) continue;
    const std::uintptr_t address = object.address();
    const auto found =
        std::lower_bound(moves.begin(), moves.end(), std::make_pair(address, std::uintptr_t{0}));
    if (found != moves.end() && found->first == address) object.move_to(found->second);
  }
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
