// The archive layer of the text output archive: what separates one token from the next, the
// header, and the text form of each bookkeeping value.
#pragma once

#include <cassert>
#include <string>

#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/detail/common_oarchive.hpp>
#include <tavro/archive/detail/oserializer.hpp>

namespace tavro {
namespace archive {

/// Writes the header and puts one space before each token, or a line feed before an object id
/// or reference, which always starts a line. Every bookkeeping value is written as its number,
/// except that an optional class id is written as nothing and a class name as a string.
template <class Archive>
class basic_text_oarchive : public detail::common_oarchive<Archive> {
protected:
  friend class detail::interface_oarchive<Archive>;

  explicit basic_text_oarchive(unsigned int flags)
      : detail::common_oarchive<Archive>(flags), delimiter(none) {}
  ~basic_text_oarchive() override = default;

  /// Writes what must come before the next token.
  void newtoken() {
    switch (delimiter) {
      case none: break;
      case eol: this->This()->put('\n'); break;
      case space: this->This()->put(' '); break;
      default: assert(false && "invalid delimiter");
    }
    delimiter = space;
  }
  /// The next token starts a new line.
  void newline() { delimiter = eol; }

  /// Writes the signature (a string, so its length is the archive's first character) and the
  /// library version.
  void init() {
    const std::string signature(ARCHIVE_SIGNATURE());
    *this->This() << signature;
    *this->This() << version_type(ARCHIVE_VERSION());
  }

  // Every value no overload below takes goes the generic route.
  template <class T>
  void save_override(const T& t, int) {
    archive::save(*this->This(), t);
  }

  void save_override(const object_id_type& t, int) {
    newline();
    archive::save(*this->This(), t);
  }
  // Read back as an object id: the same line and number.
  void save_override(const object_reference_type& t, int) {
    newline();
    archive::save(*this->This(), t);
  }
  // The reader knows the class from the program: nothing is written.
  void save_override(const class_id_optional_type&, int) {}
  void save_override(const class_name_type& t, int) {
    const std::string name(static_cast<const char*>(t.t));
    *this->This() << name;
  }

  /// What `newtoken` writes next: nothing, a line feed or a space.
  enum { none, eol, space } delimiter;
};

}  // namespace archive
}  // namespace tavro
