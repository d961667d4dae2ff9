// The core of every input archive: the flags word, the library version read from the header,
// and the hooks through which it asks the archive's format for each bookkeeping value.
#pragma once

#include <memory>

#include <tavro/archive/basic_archive.hpp>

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
  class impl;
  std::unique_ptr<impl> pimpl;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
