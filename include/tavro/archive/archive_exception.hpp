// The exception type of every archive error: a numeric code, a fixed text, and where the
// archive knows more, a context saying where and what.
#pragma once

#include <exception>
#include <string>

#include <tavro/archive/detail/exception_context.hpp>

namespace tavro {
namespace archive {

/// Thrown by value for every archive error; `code` says which. `what()` begins with the fixed
/// text of the code (a program may compare that start) and, when the archive knows more, goes
/// on with ": " and the context, e.g. "stream error: at offset 41: expected a number, found
/// \"x\"". `context()` gives the context alone. Copies share the message and never throw.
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
    nesting_too_deep,            // "objects nested too deep"
    ambiguous_base               // "ambiguous base class"
  };

  /// The error this exception reports.
  exception_code code;

  /// An exception reporting `c`.
  explicit archive_exception(exception_code c) : code(c) {}
  /// With a context: where the error is ("at offset 41", "line 3, column 9 in <a>/<b>") and
  /// what was expected and found, or which class is concerned. An empty context is none.
  archive_exception(exception_code c, std::string context);
  /// The fixed text of the code, then ": " and the context when there is one.
  const char* what() const noexcept override;
  /// The context alone, without the fixed text; "" when the exception has none.
  const char* context() const noexcept { return context_.context(); }

  /// The fixed text of `c` alone, whatever the context.
  static const char* fixed_text(exception_code c) noexcept;

protected:
  archive_exception() : code(no_exception) {}
  /// For a derived type with texts of its own: `fixed` begins the message.
  archive_exception(exception_code c, const char* fixed, std::string context)
      : code(c), context_(fixed, std::move(context)) {}
  /// The message: `fixed` then the context, if any.
  const char* message(const char* fixed) const noexcept { return context_.message_or(fixed); }

private:
  detail::exception_context context_;
};

}  // namespace archive
}  // namespace tavro
