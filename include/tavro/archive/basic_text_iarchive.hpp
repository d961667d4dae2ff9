// The archive layer of the text input archive: checks the header and reads class names.
#pragma once

#include <cstring>
#include <string>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/detail/common_iarchive.hpp>
#include <tavro/archive/detail/iserializer.hpp>

namespace tavro {
namespace archive {

/// Refuses a stream that does not open with the signature, or that names a newer library
/// version; reads each bookkeeping value as the number written for it.
template <class Archive>
class basic_text_iarchive : public detail::common_iarchive<Archive> {
protected:
  friend class detail::interface_iarchive<Archive>;

  explicit basic_text_iarchive(unsigned int flags) : detail::common_iarchive<Archive>(flags) {}
  ~basic_text_iarchive() override = default;

  /// Reads and checks the signature and the library version. Anything that is not a whole
  /// signature string (an empty stream, other text, a cut-off header) is `invalid_signature`.
  void init() {
    std::string signature;
    try {
      *this->This() >> signature;
    } catch (const archive_exception& e) {
      if (e.code != archive_exception::stream_error) throw;
      throw archive_exception(archive_exception::invalid_signature,
                              std::string(e.context()) + " (where the signature \"" +
                                  ARCHIVE_SIGNATURE() + "\" must be)");
    }
    if (signature != ARCHIVE_SIGNATURE())
      this->throw_load_error(archive_exception::invalid_signature,
                             "expected \"" + std::string(ARCHIVE_SIGNATURE()) + "\", found \"" +
                                 signature.substr(0, 40) + '"');
    version_type version;
    *this->This() >> version;
    this->set_library_version(version);
    if (version > ARCHIVE_VERSION())
      this->throw_load_error(archive_exception::unsupported_version,
                             "archive version " + std::to_string(unsigned{version}) +
                                 " is newer than the library's " +
                                 std::to_string(ARCHIVE_VERSION()));
  }

  // Every value no overload below takes goes the generic route.
  template <class T>
  void load_override(T& t, int) {
    archive::load(*this->This(), t);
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
};

}  // namespace archive
}  // namespace tavro
