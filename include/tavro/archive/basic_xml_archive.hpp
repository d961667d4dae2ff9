// The exception type of the XML archives: an archive_exception whose code may also be one of
// the XML errors below.
#pragma once

#include <cstring>
#include <string>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/iterators/wchar_from_mb.hpp>

namespace tavro {
namespace archive {

/// Thrown by value by the XML writer for a name it cannot write and by the XML reader for text
/// it cannot parse. The code lives in the inherited `code` field; `what()` gives the XML texts
/// for the XML codes and the archive_exception texts for every other code.
class xml_archive_exception : public virtual archive_exception {
public:
  /// The XML errors, numbered as the first codes of `archive_exception` (`code` holds either
  /// kind); the comments give the text `what()` returns for each.
  enum exception_code {
    xml_archive_parsing_error,   // "unrecognized XML syntax"
    xml_archive_tag_mismatch,    // "XML start/end tag mismatch"
    xml_archive_tag_name_error   // "Invalid XML tag name"
  };

  /// An exception reporting the XML error `c`.
  explicit xml_archive_exception(exception_code c)
      : archive_exception(static_cast<archive_exception::exception_code>(c)) {}
  /// Copies, as exceptions thrown by value are.
  xml_archive_exception(const xml_archive_exception&) = default;
  ~xml_archive_exception() override = default;

  /// The fixed text of the code.
  const char* what() const noexcept override {
    switch (static_cast<int>(code)) {
      case xml_archive_parsing_error: return "unrecognized XML syntax";
      case xml_archive_tag_mismatch: return "XML start/end tag mismatch";
      case xml_archive_tag_name_error: return "Invalid XML tag name";
      default: return archive_exception::what();
    }
  }
};

namespace detail {

/// Decodes a narrow name (an element or class name) in the C library's current locale, as the
/// XML archives write and compare names, into `wide`; false when its bytes are no valid text.
inline bool decode_name(const char* name, std::wstring& wide) {
  wide.clear();
  const char* const end = name + std::strlen(name);
  try {
    iterators::wchar_from_mb<const char*> character(name), last(end);
    for (; character != last; ++character) wide.push_back(*character);
  } catch (const iterators::dataflow_exception&) {
    return false;
  }
  return true;
}

}  // namespace detail

}  // namespace archive
}  // namespace tavro
