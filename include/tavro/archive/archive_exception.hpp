// The exception type of every archive error: a numeric code and a fixed text.
#pragma once

#include <exception>

namespace tavro {
namespace archive {

/// Thrown by value for every archive error; `code` says which, `what()` gives its fixed text.
class archive_exception : public virtual std::exception {
public:
  /// What went wrong; the comments give the text `what()` returns for each.
  enum exception_code {
    no_exception,                // "uninitialized exception"
    other_exception,             // "unknown derived exception"
    unregistered_class,          // "unregistered class"
    invalid_signature,           // "invalid signature"
    unsupported_version,         // "unsupported version"
    pointer_conflict,            // "pointer conflict"
    incompatible_native_format,  // "incompatible native format"
    array_size_too_short,        // "array size too short"
    stream_error,                // "stream error"
    invalid_class_name,          // "class name too long"
    unregistered_cast,           // "unregistered void cast"
    nesting_too_deep             // "objects nested too deep"
  };

  /// The error this exception reports.
  exception_code code;

  /// An exception reporting `c`.
  explicit archive_exception(exception_code c) : code(c) {}
  /// The fixed text of the code.
  const char* what() const noexcept override;

protected:
  archive_exception() : code(no_exception) {}
};

}  // namespace archive
}  // namespace tavro
