// Who holds a tracked object, as both sides of the core see it: the one rule by which a save
// refuses what no load could give back, and a load refuses what no save could have written.
#pragma once

#include <tavro/archive/detail/pointer_ownership.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// How a tracked object came to be, and who owns it now.
enum class object_holder : unsigned char {
  by_value,         // saved or loaded in place, a part of something else
  raw_in_progress,  // reached first through a raw pointer, its data still under way
  raw,              // reached first through a raw pointer, owned by no smart pointer
  unique,           // owned by a unique_ptr
  shared            // owned by shared pointers
};

/// The holder of an object first reached through a pointer of `ownership`.
inline object_holder new_holder(pointer_ownership ownership) {
  switch (ownership) {
    case pointer_ownership::unique:
      return object_holder::unique;
    case pointer_ownership::shared:
    case pointer_ownership::weak:
      return object_holder::shared;
    case pointer_ownership::raw:
      break;
  }
  return object_holder::raw_in_progress;
}

/// Whether a pointer of `ownership` that refers to an object held as `held` takes it over: an
/// owning smart pointer after raw pointers only.
inline bool takes_over(object_holder held, pointer_ownership ownership) {
  return held == object_holder::raw &&
         (ownership == pointer_ownership::unique || ownership == pointer_ownership::shared);
}

/// Whether a further pointer of `ownership` may refer to an object held as `held`. A raw
/// pointer may point anywhere; an owning smart pointer may take over what only a raw pointer
/// holds, once that object is whole (taking it over from within would make it own itself), and
/// shared and weak pointers share.
inline bool may_refer(object_holder held, pointer_ownership ownership) {
  switch (ownership) {
    case pointer_ownership::raw:
      return true;
    case pointer_ownership::unique:
      return held == object_holder::raw;
    case pointer_ownership::shared:
      return held == object_holder::raw || held == object_holder::shared;
    case pointer_ownership::weak:
      return held == object_holder::shared;
  }
  return false;
}

/// The holder of an object held as `held` once a pointer of `ownership` refers to it.
inline object_holder holder_after(object_holder held, pointer_ownership ownership) {
  return takes_over(held, ownership) ? new_holder(ownership) : held;
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
