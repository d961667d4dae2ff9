// The archive layer of the binary input archive: checks the header and reads each bookkeeping
// value in the compact form the binary output archive gave it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/detail/common_iarchive.hpp>
#include <tavro/archive/detail/iserializer.hpp>

namespace tavro {
namespace archive {

/// Refuses an archive with another signature or a newer library version, and widens each
/// bookkeeping value from the native type it was written as.
template <class Archive>
class basic_binary_iarchive : public detail::common_iarchive<Archive> {
protected:
  friend class detail::interface_iarchive<Archive>;

  explicit basic_binary_iarchive(unsigned int flags) : detail::common_iarchive<Archive>(flags) {}
  ~basic_binary_iarchive() override = default;

  /// Reads and checks the signature and the library version. A stored signature length
  /// other than the signature's own is `invalid_signature` at once: a file that is not an
  /// archive is refused on its first bytes, before they can pass for a string's length.
  void init();

  // Every value no overload below takes goes the generic route.
  template <class T>
  void load_override(T& t, int) {
    archive::load(*this->This(), t);
  }

  void load_override(version_type& t, int) {
    unsigned char x;
    *this->This() >> x;
    t = version_type(x);
  }
  void load_override(object_id_type& t, int) {
    unsigned long x;
    *this->This() >> x;
    t = object_id_type(static_cast<unsigned int>(x));
  }
  void load_override(class_id_type& t, int) {
    short x;
    *this->This() >> x;
    t = class_id_type(x);
  }
  // Written as nothing: the value stays as it was.
  void load_override(class_id_optional_type&, int) {}
  void load_override(class_name_type& t, int) {
    std::string name;
    *this->This() >> name;
    if (name.size() > class_name_type::max_class_name_length)
      this->throw_load_error(archive_exception::invalid_class_name,
                             "a class name of " + std::to_string(name.size()) + " characters");
    std::memcpy(t.t, name.c_str(), name.size() + 1);
  }
  void load_override(tracking_type& t, int) {
    char x;
    *this->This() >> x;
    t = tracking_type(x != 0);
  }
};

template <class Archive>
void basic_binary_iarchive<Archive>::init() {
  const std::string expected(ARCHIVE_SIGNATURE());
  std::size_t length;
  *this->This() >> length;
  if (length != expected.size())
    this->throw_load_error(archive_exception::invalid_signature,
                           "expected the signature \"" + expected + "\", found a length of " +
                               std::to_string(length));
  std::string signature(length, '\0');
  this->This()->load_binary(&signature[0], length);
  if (signature != expected)
    this->throw_load_error(archive_exception::invalid_signature,
                           "expected the signature \"" + expected + "\", found another");
  version_type version;
  *this->This() >> version;
  this->set_library_version(version);
  if (version > ARCHIVE_VERSION())
    this->throw_load_error(archive_exception::unsupported_version,
                           "archive version " + std::to_string(unsigned{version}) +
                               " is newer than the library's " + std::to_string(ARCHIVE_VERSION()));
}

}  // namespace archive
}  // namespace tavro
