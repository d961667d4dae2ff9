#include <tavro/archive/detail/basic_oarchive.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/detail/basic_oserializer.hpp>
#include <tavro/archive/detail/basic_pointer_oserializer.hpp>
#include <tavro/serialization/extended_type_info.hpp>
#include <tavro/serialization/void_cast.hpp>

#include "class_id_map.hpp"
#include "creation_scope.hpp"
#include "object_holder.hpp"
#include "object_table.hpp"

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
  };

  /// Takes back the classes from id `first_class` and the objects from id `first_object` on.
  void forget(std::size_t first_class, std::size_t first_object) {
    forget_addresses(first_object);
    object_keys.resize(first_object);
    holders.resize(first_object);
    for (std::size_t id = first_class; id < classes.size(); ++id) class_ids.erase(*classes[id].type);
    classes.resize(first_class);
  }
  /// Keeps later saves from referring to the objects from id `first_object` on, but for those
  /// that `keep` holds.
  template <class Keep>
  void forget_addresses(std::size_t first_object, Keep keep) {
    for (std::size_t id = first_object; id < object_keys.size(); ++id) {
      if (keep(holders[id])) continue;
      objects.erase(object_keys[id].address, object_keys[id].class_id, static_cast<unsigned>(id));
    }
  }
  void forget_addresses(std::size_t first_object) {
    forget_addresses(first_object, [](object_holder) { return false; });
  }

  unsigned int flags;
  std::vector<class_record> classes;  // by class id
  class_id_map<basic_oserializer> class_ids;
  object_table objects;                // tracked objects a later save may refer to
  std::vector<object_key> object_keys;         // by object id: every id given so far
  std::vector<object_holder> holders;          // by object id: who holds it, as the load will
  std::size_t creating = 0;       // objects being saved through pointers, nested
  std::size_t creating_from = 0;  // the id of the outermost of them

  // What a polymorphic pointer of one type to an object of one class needs: few pairs per
  // program, asked for at every such pointer.
  struct polymorphic_target {
    const std::type_info* most_derived;
    const serialization::extended_type_info* pointer_type;
    const basic_pointer_oserializer* serializer;
    const char* class_name;
    std::vector<serialization::upcast_function> path;  // from the class to the pointer's type
  };
  std::vector<polymorphic_target> polymorphic_targets;

  // Primitive values saved by value, of the types that pointers also reach: by start address,
  // the end and the type; and the start addresses in the order saved, for temporaries.
  struct value_range {
    std::uintptr_t end;
    const serialization::extended_type_info* type;
  };
  std::map<std::uintptr_t, value_range> values;
  std::vector<std::uintptr_t> value_order;
  /// Whether a primitive value of `type` saved by value holds the address.
  bool saved_as_value(std::uintptr_t address, const serialization::extended_type_info& type) const {
    auto after = values.upper_bound(address);
    if (after == values.begin()) return false;
    const value_range& range = (--after)->second;
    return address < range.end && *range.type == type;
  }

  /// The class id of the class that `bos` serializes, announcing the class when it is new
  /// (with `class_name` unless null); a known class sent through a pointer is referred to.
  int announce(basic_oarchive& ar, const basic_oserializer& bos, const char* class_name,
               bool as_pointer);
};

int basic_oarchive::impl::announce(basic_oarchive& ar, const basic_oserializer& bos,
                                   const char* class_name, bool as_pointer) {
  int class_id = class_ids.find(bos);
  if (class_id >= 0) {
    if (as_pointer) ar.vsave(class_id_reference_type(class_id));
    return class_id;
  }
  class_id = static_cast<int>(classes.size());
  classes.push_back({&bos.get_eti(), bos.tracking()});
  class_ids.insert(bos.get_eti(), class_id);
  if (bos.class_info() || as_pointer) {
    // The class id goes as class_id_type, which every format writes, not as the optional
    // form that the binary and text formats leave out: the reader checks it.
    ar.vsave(class_id_type(class_id));
    if (class_name != nullptr) ar.vsave(class_name_type(class_name));
    ar.vsave(tracking_type(bos.tracking()));
    ar.vsave(version_type(bos.version()));
  }
  return class_id;
}

basic_oarchive::basic_oarchive(unsigned int flags) : pimpl(new impl(flags)) {}
basic_oarchive::~basic_oarchive() = default;

unsigned int basic_oarchive::get_flags() const { return pimpl->flags; }
unsigned int basic_oarchive::get_library_version() const { return ARCHIVE_VERSION(); }

void basic_oarchive::save_object(const void* address, const basic_oserializer& bos) {
  impl& state = *pimpl;
  const std::size_t first_class = state.classes.size();
  const std::size_t first_object = state.object_keys.size();
  try {
    const int class_id = state.announce(*this, bos, nullptr, false);
    if (!state.classes[class_id].tracked) {
      if (bos.index() >= plain_classes.size()) plain_classes.resize(bos.index() + 1, nullptr);
      plain_classes[bos.index()] = &bos;
      bos.save_object_data(*this, address);
      return;
    }
    const impl::object_key key{reinterpret_cast<std::uintptr_t>(address), class_id};
    const unsigned int found = state.objects.find(key.address, key.class_id);
    if (found != object_table::absent) {
      // Loaded through a pointer, it lives apart from the object loaded here by value.
      if (state.holders[found] != object_holder::by_value)
        throw archive_exception(archive_exception::pointer_conflict,
                                "an object of class " + bos.get_eti().describe() +
                                    " saved through a pointer is saved again by value");
      vsave(object_reference_type(found));
      return;
    }
    const auto next_id = static_cast<unsigned int>(state.object_keys.size());
    state.object_keys.push_back(key);  // first, so that a failure below takes the entry back
    state.holders.push_back(object_holder::by_value);
    state.objects.insert(key.address, key.class_id, next_id);
    vsave(object_id_type(next_id));
    bos.save_object_data(*this, address);
  } catch (...) {
    if (state.classes.size() != first_class) plain_classes.clear();  // refilled on demand
    state.forget(first_class, first_object);
    throw;
  }
}

void basic_oarchive::save_pointer(const void* address, const basic_pointer_oserializer* bpos,
                                  const char* class_name, pointer_ownership ownership) {
  if (address == nullptr) {
    vsave(class_id_type(-1));  // the null pointer: a class id that no class has
    return;
  }
  impl& state = *pimpl;
  const std::size_t first_class = state.classes.size();
  const std::size_t first_object = state.object_keys.size();
  try {
    const auto& bos = static_cast<const basic_oserializer&>(bpos->get_basic_serializer());
    // A primitive value saved by value has no object id to refer to.
    if (!state.values.empty() &&
        state.saved_as_value(reinterpret_cast<std::uintptr_t>(address), bos.get_eti()))
      throw archive_exception(archive_exception::pointer_conflict);
    const int class_id = state.announce(*this, bos, class_name, true);
    if (!state.classes[class_id].tracked) {
      bpos->save_object_ptr(*this, address);
      return;
    }
    const impl::object_key key{reinterpret_cast<std::uintptr_t>(address), class_id};
    const unsigned int found = state.objects.find(key.address, key.class_id);
    if (found != object_table::absent) {
      object_holder& held = state.holders[found];
      if (!may_refer(held, ownership) ||
          (takes_over(held, ownership) &&
           !creation_scope::may_take_over(found, state.creating, state.creating_from)))
        throw archive_exception(archive_exception::pointer_conflict);
      vsave(object_reference_type(found));
      held = holder_after(held, ownership);
      return;
    }
    const auto next_id = static_cast<unsigned int>(state.object_keys.size());
    state.object_keys.push_back(key);
    state.holders.push_back(new_holder(ownership));
    state.objects.insert(key.address, key.class_id, next_id);
    vsave(object_id_type(next_id));
    {
      const creation_scope creating(state.creating, state.creating_from, next_id);
      bpos->save_object_ptr(*this, address);
    }
    if (state.holders[next_id] == object_holder::raw_in_progress)
      state.holders[next_id] = object_holder::raw;
  } catch (...) {
    if (state.classes.size() != first_class) plain_classes.clear();
    state.forget(first_class, first_object);
    throw;
  }
}

void basic_oarchive::save_polymorphic_pointer(const void* address, const void* object,
                                              const std::type_info& most_derived,
                                              const serialization::extended_type_info& pointer_type,
                                              const basic_pointer_oserializer* own,
                                              pointer_serializer_finder find,
                                              pointer_ownership ownership) {
  if (address == nullptr) {
    save_pointer(nullptr, own, nullptr, ownership);
    return;
  }
  std::vector<impl::polymorphic_target>& targets = pimpl->polymorphic_targets;
  auto target = targets.begin();
  while (target != targets.end() &&
         (target->most_derived != &most_derived || target->pointer_type != &pointer_type))
    ++target;
  if (target == targets.end()) {
    impl::polymorphic_target found{&most_derived, &pointer_type, own, "", {}};
    if (most_derived == pointer_type.get_type_info()) {
      if (const char* name = pointer_type.get_export_name()) found.class_name = name;
    } else {
      const serialization::extended_type_info* type =
          serialization::extended_type_info::find_exported(most_derived);
      if (type == nullptr) {
        const std::string name = serialization::extended_type_info::readable_name(most_derived);
        throw archive_exception(archive_exception::unregistered_class,
                                "class " + name + ", saved through a pointer to " +
                                    pointer_type.get_readable_name() +
                                    ", is not registered: add TAVRO_REGISTER_CLASS(" + name +
                                    ", \"...\") at global scope");
      }
      found.serializer = find(*type);
      if (found.serializer == nullptr)
        throw archive_exception(archive_exception::unregistered_class,
                                "class " + type->describe() +
                                    " is not saved through pointers by this kind of archive in "
                                    "this program");
      if (!serialization::void_cast_path(*type, pointer_type, found.path))
        throw archive_exception(archive_exception::unregistered_cast,
                                "class " + type->describe() + " is not known to derive from " +
                                    pointer_type.describe() +
                                    " (its serialize must reach the base through base_object)");
      // The load could not tell which of the parts the pointer held.
      if (serialization::void_cast_ambiguous(*type, pointer_type, const_cast<void*>(object)))
        throw archive_exception(archive_exception::ambiguous_base);
      found.class_name = type->get_export_name();
    }
    targets.push_back(std::move(found));
    target = targets.end() - 1;
  }
  // The conversion the load will make must give back this pointer.
  void* converted = const_cast<void*>(object);
  for (const serialization::upcast_function step : target->path) converted = step(converted);
  if (converted != address)
    throw archive_exception(archive_exception::unregistered_cast,
                            "a pointer to " + pointer_type.describe() + " does not come back from " +
                                serialization::extended_type_info::readable_name(most_derived) +
                                " through the relations base_object records");
  save_pointer(object, target->serializer, target->class_name, ownership);
}

bool basic_oarchive::learn_pointed_type(const basic_oserializer& bos) {
  const bool pointed = bos.serialized_as_pointer();
  if (bos.index() >= pointed_types.size()) pointed_types.resize(bos.index() + 1, unknown_type);
  pointed_types[bos.index()] = pointed ? pointed_type : unpointed_type;
  return pointed;
}

void basic_oarchive::save_primitive_values(const void* address, std::size_t count,
                                           std::size_t size, const basic_oserializer& bos) {
  impl& state = *pimpl;
  const auto start = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t end = start + count * size;
  // Saved through a pointer before: the load would give the pointer an object of its own.
  const int class_id = state.class_ids.find(bos);
  if (class_id >= 0 && state.classes[class_id].tracked) {
    for (std::uintptr_t at = start; at < end; at += size) {
      const unsigned int found = state.objects.find(at, class_id);
      if (found != object_table::absent && state.holders[found] != object_holder::by_value)
        throw archive_exception(archive_exception::pointer_conflict);
    }
  }
  const auto [where, inserted] =
      state.values.insert({start, impl::value_range{end, &bos.get_eti()}});
  if (!inserted) {
    // The same place again (a variable saved in a loop): the larger range stands.
    if (where->second.end < end) where->second = {end, &bos.get_eti()};
    return;
  }
  try {
    state.value_order.push_back(start);
  } catch (...) {
    state.values.erase(where);
    throw;
  }
}

void basic_oarchive::refuse() const {
  if (closed())
    throw archive_exception(archive_exception::stream_error,
                            "the archive is closed and takes no more values");
  throw archive_exception(archive_exception::stream_error);
}

void basic_oarchive::refuse_close(bool failed_before) {
  throw archive_exception(archive_exception::stream_error,
                          failed_before ? "a save failed before the archive was closed, which "
                                          "leaves it as that failure cut it"
                                        : "the stream failed while the archive was closed");
}

basic_oarchive::temporary_scope::temporary_scope(basic_oarchive& ar)
    : ar_(ar),
      first_object_(ar.pimpl->object_keys.size()),
      first_value_(ar.pimpl->value_order.size()) {}

// What a raw pointer in the temporary reached lives on after it; what the temporary holds in
// itself or owns through smart pointers may die with it.
basic_oarchive::temporary_scope::~temporary_scope() {
  impl& state = *ar_.pimpl;
  state.forget_addresses(first_object_, [](object_holder held) {
    return held == object_holder::raw || held == object_holder::raw_in_progress;
  });
  for (std::size_t i = first_value_; i < state.value_order.size(); ++i)
    state.values.erase(state.value_order[i]);
  state.value_order.resize(first_value_);
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
