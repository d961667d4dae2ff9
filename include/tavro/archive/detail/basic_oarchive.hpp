// The core of every output archive: the flags word and the bookkeeping state of one archive,
// and the hooks through which it hands bookkeeping values to the archive's format.
#pragma once

#include <cstddef>
#include <memory>
#include <typeinfo>
#include <vector>

#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/detail/basic_oserializer.hpp>
#include <tavro/archive/detail/nesting_depth.hpp>
#include <tavro/archive/detail/pointer_ownership.hpp>
#include <tavro/serialization/extended_type_info.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Format-independent base of every output archive. The format implements the eight `vsave`
/// hooks; the core calls them to write each bookkeeping value in the format's own way.
class basic_oarchive {
public:
  basic_oarchive(const basic_oarchive&) = delete;
  basic_oarchive& operator=(const basic_oarchive&) = delete;

  /// The flags word the archive was constructed with.
  unsigned int get_flags() const;
  /// Called before each primitive value is written. The core's form does nothing; a format
  /// that must finish something first (an open XML start tag) hides it with its own.
  void end_preamble() {}
  /// The version of the library that writes this archive.
  unsigned int get_library_version() const;

  /// Whether a save has thrown (a stream that failed, a string that does not convert, a
  /// `serialize` that threw, whatever it was and however much of the value it had written).
  /// The document may then end inside a value, so the archive takes nothing more: every later
  /// save throws `archive_exception` `stream_error`, and destruction neither closes the
  /// document nor flushes it, so that the next reader finds the damage.
  bool failed() const { return state_ == state::failed; }
  /// Whether the archive was closed (see `close_with`): it takes no more values, and its
  /// destructor writes nothing.
  bool closed() const { return state_ == state::closed; }
  /// Closes the archive, for the `close()` of a concrete archive: `end()` makes the writes
  /// that end it (what its destructor would write), then `flush()` flushes the stream and
  /// says whether the stream is still good. Throws `archive_exception` `stream_error` when a
  /// save has failed before (nothing is written: the document stays as the failure left it)
  /// or when the stream fails, by these writes or before; the archive is closed even then.
  /// Does nothing for an archive closed already.
  template <class End, class Flush>
  void close_with(End&& end, Flush&& flush) {
    if (state_ == state::closed) return;
    const bool failed_before = state_ == state::failed;
    state_ = state::closed;
    if (failed_before) refuse_close(true);
    bool ended = true;
    try {
      end();
    } catch (const archive_exception&) {  // the stream has failed
      ended = false;
    }
    if (!flush() || !ended) refuse_close(false);
  }
  /// Runs `save`, one save the program asked for (the operators and `save_binary` come
  /// through here): refused with `stream_error` once the archive has failed, and failing the
  /// archive when it throws. Nested saves pass here too, so a `serialize` that catches the
  /// exception of a part gets no further either.
  template <class Save>
  void guarded_save(Save&& save) {
    if (state_ != state::open) refuse();
    try {
      save();
    } catch (...) {
      state_ = state::failed;
      throw;
    }
  }

  /// The deepest nesting of class-type values (objects, containers, optional and variant
  /// values, smart pointers) and pointers (named values and raw blocks do not count) that the
  /// archive saves: a value nested deeper throws `archive_exception` `nesting_too_deep`.
  /// Default `nesting_depth::default_limit` (2000), which a recursive structure reaches at
  /// about half as many levels of its own (a node and its container each count).
  std::size_t nesting_limit() const { return nesting.limit(); }
  void set_nesting_limit(std::size_t limit) { nesting.set_limit(limit); }
  /// The depth of the value being saved: the object layer holds a `nesting_depth::level`
  /// on it for each class-type value and pointer.
  nesting_depth& object_nesting() { return nesting; }

  /// Saves the object at `address`, of the class that `bos` serializes, with its bookkeeping
  /// values (the object layer's entry into the core; programs use `<<`). The first object of a
  /// class sends the class id (numbered from 0 in order of first appearance), the tracking
  /// level and the version; an object of a tracked class then gets its object id, or, when the
  /// same object (same address and class) was saved before, a reference to that id and nothing
  /// more. A class is known by its type descriptor, so the serializers that several modules
  /// hold for one class share its record. A save that throws takes back what it recorded: the
  /// classes it announced and the objects it numbered are forgotten (the operators then refuse
  /// every later save all the same: see `failed`).
  void save_object(const void* address, const basic_oserializer& bos);
  /// Saves the object at `address` (null for a null pointer) reached through a pointer, with
  /// the serializer of its most derived class. A class's first appearance sends its class id,
  /// then `class_name` unless it is null (pointers whose static type is polymorphic send the
  /// export name, or an empty name for the static type itself), then tracking level and
  /// version; later ones send a class id reference. A tracked object saved before, by value
  /// or through a pointer, is sent as an object reference. `ownership` is the kind of pointer
  /// saved. Throws `archive_exception` with `pointer_conflict` for what no load could give back
  /// as one object: an object saved through a pointer saved again by value, and a smart pointer
  /// to an object that it cannot own, because it was saved by value or is owned by a
  /// `unique_ptr` (or, for a `unique_ptr`, by `shared_ptr`s) or, reached first through a raw
  /// pointer, is still being saved (it would own itself).
  void save_pointer(const void* address, const basic_pointer_oserializer* bpos,
                    const char* class_name,
                    pointer_ownership ownership = pointer_ownership::raw);
  /// Finds the pointer serializer of a class for the archive's type (its registry).
  using pointer_serializer_finder =
      const basic_pointer_oserializer* (*)(const serialization::extended_type_info&);
  /// Saves a pointer of the polymorphic type `pointer_type` (serialized by `own`) whose object,
  /// of the most derived class `most_derived`, begins at `object`: with `save_pointer`, the
  /// class name being the export name (empty for the pointer's own class when it has none).
  /// What it finds for a class is kept for the archive's next objects of the class. Throws
  /// `archive_exception`: `unregistered_class` for a derived class that was never registered,
  /// `unregistered_cast` for one that does not reach `pointer_type` through the relations
  /// that base_object records (the load could not convert it back), `ambiguous_base` for one
  /// that holds several `pointer_type` parts (the load could not tell which one), and those of
  /// `save_pointer`.
  void save_polymorphic_pointer(const void* address, const void* object,
                                const std::type_info& most_derived,
                                const serialization::extended_type_info& pointer_type,
                                const basic_pointer_oserializer* own,
                                pointer_serializer_finder find,
                                pointer_ownership ownership = pointer_ownership::raw);
  /// Tells the archive that the `count` values of `size` bytes each at `address`, of the
  /// primitive type that `bos` serializes, are saved by value, which no pointer can refer to (the file gives them
  /// no object ids): a pointer to one of them saved later, or one of them saved by value after
  /// a pointer to it, throws `archive_exception` `pointer_conflict`, as for a class saved
  /// through a pointer and by value. The object layer calls it for the primitive types that
  /// the program also saves through pointers.
  void save_primitive_values(const void* address, std::size_t count, std::size_t size,
                             const basic_oserializer& bos);
  /// Whether the program saves the primitive type that `bos` serializes through pointers
  /// with this archive's type: asked once per type and archive, since the object layer asks
  /// at every value of the type.
  bool saved_through_pointers(const basic_oserializer& bos) {
    if (bos.index() < pointed_types.size() && pointed_types[bos.index()] != unknown_type)
      return pointed_types[bos.index()] == pointed_type;
    return learn_pointed_type(bos);
  }

  /// Whether the class that `bos` serializes has been announced in this archive and is not
  /// tracked: its further objects need no bookkeeping, so the object layer may save them
  /// without calling `save_object`.
  bool is_plain_class(const basic_oserializer& bos) const {
    return bos.index() < plain_classes.size() && plain_classes[bos.index()] == &bos;
  }

  /// While it lives, the objects saved are parts of a temporary, which dies after the save and
  /// whose address the next temporary may take: its tracked objects get their ids and may be
  /// referred to from within it, but once it is saved no later object is taken for one of
  /// them. The objects that its raw pointers reached first are not its own and stay known.
  class temporary_scope {
  public:
    explicit temporary_scope(basic_oarchive& ar);
    ~temporary_scope();
    temporary_scope(const temporary_scope&) = delete;
    temporary_scope& operator=(const temporary_scope&) = delete;

  private:
    basic_oarchive& ar_;
    const std::size_t first_object_;
    const std::size_t first_value_;
  };

private:
  // Slot order matters to the layers above: the eight hooks first, then the destructor.
  virtual void vsave(const version_type t) = 0;
  virtual void vsave(const object_id_type t) = 0;
  virtual void vsave(const object_reference_type t) = 0;
  virtual void vsave(const class_id_type t) = 0;
  virtual void vsave(const class_id_optional_type t) = 0;
  virtual void vsave(const class_id_reference_type t) = 0;
  virtual void vsave(const class_name_type& t) = 0;
  virtual void vsave(const tracking_type t) = 0;

public:
  virtual ~basic_oarchive();

protected:
  explicit basic_oarchive(unsigned int flags);

private:
  class impl;
  std::unique_ptr<impl> pimpl;
  nesting_depth nesting;
  // By serializer index, the serializer whose class is announced and untracked. Asked per
  // object, so kept inline; a serializer of another module with the same index is no match.
  std::vector<const basic_oserializer*> plain_classes;
  enum class state : unsigned char { open, failed, closed };
  state state_ = state::open;

  // Out of line: every save instantiates the check, which should stay small.
  [[noreturn]] void refuse() const;
  [[noreturn]] static void refuse_close(bool failed_before);

  // By serializer index, what `saved_through_pointers` found for a primitive type.
  enum : unsigned char { unknown_type, pointed_type, unpointed_type };
  std::vector<unsigned char> pointed_types;
  bool learn_pointed_type(const basic_oserializer& bos);
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
