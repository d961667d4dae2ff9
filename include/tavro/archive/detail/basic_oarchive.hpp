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
  bool failed() const { return failed_; }
  /// Runs `save`, one save the program asked for (the operators and `save_binary` come
  /// through here): refused with `stream_error` once the archive has failed, and failing the
  /// archive when it throws. Nested saves pass here too, so a `serialize` that catches the
  /// exception of a part gets no further either.
  template <class Save>
  void guarded_save(Save&& save) {
    if (failed_) refuse();
    try {
      save();
    } catch (...) {
      failed_ = true;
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
  /// or through a pointer, is sent as an object reference. Throws `archive_exception` with
  /// `pointer_conflict` when an object saved through a pointer is saved again by value, which
  /// no load could give back as one object.
  void save_pointer(const void* address, const basic_pointer_oserializer* bpos,
                    const char* class_name);
  /// Finds the pointer serializer of a class for the archive's type (its registry).
  using pointer_serializer_finder =
      const basic_pointer_oserializer* (*)(const serialization::extended_type_info&);
  /// Saves a pointer of the polymorphic type `pointer_type` (serialized by `own`) whose object,
  /// of the most derived class `most_derived`, begins at `object`: with `save_pointer`, the
  /// class name being the export name (empty for the pointer's own class when it has none).
  /// What it finds for a class is kept for the archive's next objects of the class. Throws
  /// `archive_exception`: `unregistered_class` for a derived class that was never registered,
  /// `unregistered_cast` for one that does not reach `pointer_type` through the relations
  /// that base_object records (the load could not convert it back).
  void save_polymorphic_pointer(const void* address, const void* object,
                                const std::type_info& most_derived,
                                const serialization::extended_type_info& pointer_type,
                                const basic_pointer_oserializer* own,
                                pointer_serializer_finder find);
  /// Whether the class that `bos` serializes has been announced in this archive and is not
  /// tracked: its further objects need no bookkeeping, so the object layer may save them
  /// without calling `save_object`.
  bool is_plain_class(const basic_oserializer& bos) const {
    return bos.index() < plain_classes.size() && plain_classes[bos.index()] == &bos;
  }

  /// While it lives, the objects saved are parts of a temporary, which dies after the save and
  /// whose address the next temporary may take: its tracked objects get their ids and may be
  /// referred to from within it, but once it is saved no later object is taken for one of
  /// them.
  class temporary_scope {
  public:
    explicit temporary_scope(basic_oarchive& ar);
    ~temporary_scope();
    temporary_scope(const temporary_scope&) = delete;
    temporary_scope& operator=(const temporary_scope&) = delete;

  private:
    basic_oarchive& ar_;
    const std::size_t first_object_;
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
  bool failed_ = false;

  // Out of line: every save instantiates the check, which should stay small.
  [[noreturn]] static void refuse();
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
