// The archive layer of the binary output archive: its header, and the compact form in which it
// writes each bookkeeping value.
#pragma once

#include <string>

#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/detail/common_oarchive.hpp>
#include <tavro/archive/detail/oserializer.hpp>

namespace tavro {
namespace archive {

/// Writes the signature and library version, and converts each bookkeeping value to the
/// smallest native type that holds it.
template <class Archive>
class basic_binary_oarchive : public detail::common_oarchive<Archive> {
protected:
  friend class detail::interface_oarchive<Archive>;

  explicit basic_binary_oarchive(unsigned int flags) : detail::common_oarchive<Archive>(flags) {}
  ~basic_binary_oarchive() override = default;

  /// Writes the signature and the library version.
  void init();

  // Every value no overload below takes goes the generic route.
  template <class T>
  void save_override(const T& t, int) {
    archive::save(*this->This(), t);
  }

  // Versions above 255 and class ids outside 16 bits are truncated: callers keep within them.
  void save_override(const version_type& t, int) {
    *this->This() << static_cast<unsigned char>(t.t);
  }
  void save_override(const object_id_type& t, int) {
    *this->This() << static_cast<unsigned long>(t.t);
  }
  void save_override(const object_reference_type& t, int) {
    *this->This() << static_cast<unsigned long>(t.t);
  }
  void save_override(const class_id_type& t, int) { *this->This() << static_cast<short>(t.t); }
  void save_override(const class_id_reference_type& t, int) {
    *this->This() << static_cast<short>(t.t);
  }
  // The reader knows the class from the program: nothing is written.
  void save_override(const class_id_optional_type&, int) {}
  void save_override(const class_name_type& t, int) {
    const std::string name(static_cast<const char*>(t.t));
    *this->This() << name;
  }
  void save_override(const tracking_type& t, int) {
    *this->This() << static_cast<char>(t.t ? 1 : 0);
  }
};

template <class Archive>
void basic_binary_oarchive<Archive>::init() {
  const std::string signature(ARCHIVE_SIGNATURE());
  *this->This() << signature;
  const version_type version(ARCHIVE_VERSION());
  *this->This() << version;
}

}  // namespace archive
}  // namespace tavro
