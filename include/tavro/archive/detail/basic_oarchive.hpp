// The core of every output archive: the flags word and the bookkeeping state of one archive,
// and the hooks through which it hands bookkeeping values to the archive's format.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <tavro/archive/basic_archive.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_oserializer;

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

  /// Saves the object at `address`, of the class that `bos` serializes, with its bookkeeping
  /// values (the object layer's entry into the core; programs use `<<`). The first object of a
  /// class sends the class id (numbered from 0 in order of first appearance), the tracking
  /// level and the version; an object of a tracked class then gets its object id, or, when the
  /// same object (same address and class) was saved before, a reference to that id and nothing
  /// more.
  void save_object(const void* address, const basic_oserializer& bos);
  /// Whether the class that `bos` serializes has been announced in this archive and is not
  /// tracked: its further objects need no bookkeeping, so the object layer may save them
  /// without calling `save_object`.
  bool is_plain_class(std::size_t serializer_index) const {
    return serializer_index < plain_classes.size() && plain_classes[serializer_index] != 0;
  }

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
  std::vector<unsigned char> plain_classes;  // by serializer index; inline, asked per object
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
