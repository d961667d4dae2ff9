// The exception that every dataflow iterator throws: a code and a fixed text, and, once an
// archive has passed it on, where in the archive it happened. Thrown by value.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <tavro/archive/detail/exception_context.hpp>

namespace tavro {
namespace archive {
namespace iterators {

/// Thrown by the dataflow iterators: `code` says which error, `what()` gives its fixed text.
/// An archive that reads through the iterators passes the exception on with a context, as
/// for `archive_exception`: `what()` is then "<fixed text>: <context>", and `context()` the
/// context alone ("" when there is none).
class dataflow_exception : public std::exception {
public:
  /// What went wrong, and which iterator raises it.
  enum exception_code {
    invalid_6_bitcode,            // not raised: the encoder masks its values to 6 bits
    invalid_base64_character,     // to_6_bit, hence binary_from_base64
    invalid_xml_escape_sequence,  // not raised by this library
    comparison_not_permitted,     // not raised by this library
    invalid_conversion,           // multi-byte / wide conversion
    other_exception               // not raised by this library
  };

  /// The error this exception reports.
  exception_code code;

  /// An exception reporting `c`.
  explicit dataflow_exception(exception_code c = other_exception) : code(c) {}
  /// With a context: where in the archive the error happened.
  dataflow_exception(exception_code c, std::string context)
      : code(c), context_(fixed_text(c), std::move(context)) {}

  /// The fixed text of the code, then ": " and the context when there is one.
  const char* what() const noexcept override { return context_.message_or(fixed_text(code)); }
  /// The context alone; "" when there is none.
  const char* context() const noexcept { return context_.context(); }

  /// The fixed text of `c` alone.
  static const char* fixed_text(exception_code c) noexcept {
    switch (c) {
      case invalid_6_bitcode: return "attempt to encode a value > 6 bits";
      case invalid_base64_character: return "attempt to decode a value not in base64 char set";
      case invalid_xml_escape_sequence: return "invalid xml escape_sequence";
      case comparison_not_permitted: return "cannot invoke iterator comparison now";
      case invalid_conversion: return "invalid multbyte/wide char conversion";
      default: return "unknown exception code";
    }
  }

private:
  archive::detail::exception_context context_;
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
