// The core of every input archive: the flags word, the library version read from the header,
// and the hooks through which it asks the archive's format for each bookkeeping value.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/detail/basic_iserializer.hpp>
#include <tavro/archive/detail/nesting_depth.hpp>
#include <tavro/archive/detail/pointer_ownership.hpp>
#include <tavro/serialization/extended_type_info.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Format-independent base of every input archive. The format implements the six `vload`
/// hooks; the core calls them to read each bookkeeping value in the format's own way.
class basic_iarchive {
public:
  basic_iarchive(const basic_iarchive&) = delete;
  basic_iarchive& operator=(const basic_iarchive&) = delete;

  /// The flags word the archive was constructed with.
  unsigned int get_flags() const;
  /// Records the library version that the archive's header names.
  void set_library_version(unsigned int version);
  /// The library version of the archive being read (the current one until a header is read).
  unsigned int get_library_version() const;

  /// The deepest nesting of class-type values (objects, containers, optional and variant
  /// values, smart pointers) and pointers (named values and raw blocks do not count) that the
  /// archive loads: a value nested deeper throws `archive_exception` `nesting_too_deep`.
  /// Default `nesting_depth::default_limit` (2000), which a recursive structure reaches at
  /// about half as many levels of its own (a node and its container each count).
  std::size_t nesting_limit() const { return nesting.limit(); }
  void set_nesting_limit(std::size_t limit) { nesting.set_limit(limit); }
  /// The depth of the value being loaded: the object layer holds a `nesting_depth::level`
  /// on it for each class-type value and pointer.
  nesting_depth& object_nesting() { return nesting; }

  /// The most memory, in bytes, that the container elements which read nothing from the
  /// archive (objects of an empty class, say) may take in all in this archive, each counted
  /// as its size and 32 bytes of the container's own: what keeps a count of 2^40 such
  /// elements in a short file from running for hours. Beyond it a load throws
  /// `archive_exception` `stream_error`. Default `default_unread_element_limit` (16 MiB, half
  /// a million elements of an empty class).
  static constexpr std::size_t default_unread_element_limit = std::size_t{16} << 20;
  std::size_t unread_element_limit() const { return unread_limit; }
  void set_unread_element_limit(std::size_t bytes) { unread_limit = bytes; }
  /// Counts a container element of `size` bytes that read nothing against the limit above.
  void charge_unread_element(std::size_t size);

  /// Loads the object at `address`, of the class that `bis` deserializes, reading and checking
  /// its bookkeeping values (the object layer's entry into the core; programs use `>>`). Throws
  /// `archive_exception`: `unregistered_class` for a class id other than the next one due,
  /// `pointer_conflict` for a tracking level that contradicts the class's (never tracked but
  /// tracked in the archive, or the reverse) or an object id that names no object of the class
  /// loaded before (or one created through a pointer, which lives apart from `address`),
  /// `unsupported_version` for a class version newer than the program's. An object id that
  /// refers to an object loaded before leaves the object at `address` as it is.
  /// A class is known by its type descriptor, whichever module's serializer loads it.
  void load_object(void* address, const basic_iserializer& bis);

  /// Finds the pointer serializer of a class for the archive's type (its registry).
  using pointer_serializer_finder =
      const basic_pointer_iserializer* (*)(const serialization::extended_type_info&);
  /// What a pointer load asks for: the pointer's type, its own serializer (null when the
  /// class cannot be created, being abstract), whether a class name follows a new class id
  /// (the pointer's type is polymorphic), and the registry of the archive's type.
  struct pointer_request {
    const serialization::extended_type_info& type;
    const basic_pointer_iserializer* own;
    bool named;
    pointer_serializer_finder find;
    pointer_ownership ownership;
  };
  /// Where a shared or weak pointer load leaves the object's one shared owner: `source` points
  /// to it, in the archive's records (valid until the archive loads on) or in `kept` for an
  /// untracked object that nothing else holds. Copying the owner from there, once, is what the
  /// pointer costs in counts of owners.
  struct shared_owner {
    shared_owner() = default;
    shared_owner(const shared_owner&) = delete;
    shared_owner& operator=(const shared_owner&) = delete;
    std::shared_ptr<void> kept;
    const std::shared_ptr<void>* source = &kept;
  };
  /// Loads a pointer saved by `basic_oarchive::save_pointer` and returns the address of the
  /// object as the pointer's type (null for a null pointer). A new object is created and
  /// recorded before its data loads; if the load fails it is destroyed (with the shared owner,
  /// for `shared`) and forgotten. For `shared` and `weak`, `owner` tells where the object's
  /// one shared owner is. A `unique` or `shared` reference to an object that a raw pointer
  /// created and no smart pointer owns yet takes it over (for `shared`, under a new control
  /// block). When the load of a new object fails, it is destroyed, and so is every object
  /// created while its data loaded, shared ones included even where they hold each other
  /// (cycles): nothing created for the failed load outlives it. Throws `archive_exception`:
  /// `unregistered_class` for a class id out of range, a class name that no registered class carries or a class
  /// that cannot be created; `pointer_conflict` for a reference to an object never loaded, of
  /// another class, or owned in a way this pointer cannot share (loaded by value, or owned by
  /// a `unique_ptr`, for `unique` and `shared`; owned by `shared_ptr`s, for `unique`);
  /// `unregistered_cast` when the class is not known to derive from the pointer's type;
  /// `ambiguous_base` when it derives from it along several paths to different parts.
  void* load_pointer(const pointer_request& request, shared_owner* owner);
  /// When the class that `bis` deserializes has been announced in this archive and is not
  /// tracked, the version stored for it: its further objects need no bookkeeping, so the
  /// object layer may load them without calling `load_object`. Otherwise -1.
  long plain_class_version(const basic_iserializer& bis) const {
    if (bis.index() >= plain_classes.size()) return -1;
    const plain_class& plain = plain_classes[bis.index()];
    return plain.serializer == &bis ? plain.version : -1;
  }

  /// The number of tracked objects loaded so far (their ids run from 0 to this less 1).
  std::size_t tracked_object_count() const { return tracked_objects; }
  /// The number of pointers loaded so far that point to objects loaded by value (the only
  /// pointers that a container moving its elements can leave behind).
  std::size_t pointers_to_values() const { return value_pointers; }
  /// Where the tracked object with id `object_id` now lives (null for an id not loaded): what
  /// a later reference to it resolves to.
  const void* tracked_object_address(std::size_t object_id) const;
  /// Tells the archive that the `size` bytes at `old_address`, loaded as part of the objects
  /// since `first_object`, now live at `new_address` (a container moved a loaded temporary
  /// into place). Tracked objects among them are recorded at their new addresses, so that
  /// later references resolve there.
  void relocate_tracked_objects(std::size_t first_object, const void* old_address,
                                std::size_t size, const void* new_address);
  /// Tells the archive that the objects loaded since `first_object` are gone (a container
  /// dropped the element that held them, its key being a repeat): a later reference to one of
  /// them is refused with `pointer_conflict` instead of resolving to freed memory.
  void forget_tracked_objects(std::size_t first_object);
  /// Tells the archive that the objects at `old_addresses`, among those loaded since
  /// `first_object`, now live at the matching `new_addresses` (a container copied loaded
  /// elements, whose copies built the objects anew).
  void relocate_tracked_objects(std::size_t first_object,
                                const std::vector<const void*>& old_addresses,
                                const std::vector<const void*>& new_addresses);

  /// Throws `archive_exception` with `code`, whose context says where the archive is reading
  /// (as `read_position` gives it) and then `what` ("has_value 2"): how the archive and the
  /// object layer refuse a value they have read.
  [[noreturn]] void throw_load_error(archive_exception::exception_code code,
                                     const std::string& what) const;
  /// Where the archive is reading, for the context of an error: "at offset 41" in the text and
  /// binary formats, the line, column and open elements in XML; "" when it cannot tell. Asked
  /// only once an error has happened.
  virtual std::string read_position() const;

private:
  // Slot order matters to the layers above: the six hooks first, then the destructor. A
  // reference written by the core is read back through the hook of the plain id.
  virtual void vload(version_type& t) = 0;
  virtual void vload(object_id_type& t) = 0;
  virtual void vload(class_id_type& t) = 0;
  virtual void vload(class_id_optional_type& t) = 0;
  virtual void vload(class_name_type& t) = 0;
  virtual void vload(tracking_type& t) = 0;

public:
  virtual ~basic_iarchive();

protected:
  explicit basic_iarchive(unsigned int flags);

private:
  [[noreturn]] void throw_not_derived(const serialization::extended_type_info& type,
                                      const serialization::extended_type_info& pointer_type) const;

  class impl;
  std::unique_ptr<impl> pimpl;
  nesting_depth nesting;
  // Kept here, inline, since the object layer asks for them per object or per element.
  std::size_t tracked_objects = 0;
  std::size_t value_pointers = 0;
  std::size_t unread_limit = default_unread_element_limit;
  std::size_t unread_charged = 0;
  // By serializer index, the serializer whose class is announced and untracked, with the
  // version stored; a serializer of another module with the same index is no match.
  struct plain_class {
    const basic_iserializer* serializer;
    long version;
  };
  std::vector<plain_class> plain_classes;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
