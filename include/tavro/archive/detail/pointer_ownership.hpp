// Who owns the object a pointer saves or loads: what decides which pointers to one object the
// archives can give back.
#pragma once

namespace tavro {
namespace archive {
namespace detail {

/// The kind of pointer that saves or loads an object: nobody but the caller owns what a raw
/// pointer loads, one owner that cannot share what a `unique_ptr` does, shared owners what a
/// `shared_ptr` does, and a `weak_ptr` refers to shared owners. An object first reached through
/// a raw pointer may later be taken over by one owning smart pointer (a `unique_ptr`, or
/// `shared_ptr`s); nothing else may be owned by two kinds of owner.
enum class pointer_ownership { raw, unique, shared, weak };

}  // namespace detail
}  // namespace archive
}  // namespace tavro
