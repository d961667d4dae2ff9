// The core of every output archive: the flags word and the bookkeeping state of one archive,
// and the hooks through which it hands bookkeeping values to the archive's format.
#pragma once

#include <memory>

#include <tavro/archive/basic_archive.hpp>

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
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
