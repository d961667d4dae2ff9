// The exception that every dataflow iterator throws: a code and a fixed text. Thrown by value.
#pragma once

#include <exception>

namespace tavro {
namespace archive {
namespace iterators {

/// Thrown by the dataflow iterators: `code` says which error, `what()` gives its fixed text.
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

  /// The fixed text of the code.
  const char* what() const noexcept override {
    switch (code) {
      case invalid_6_bitcode: return "attempt to encode a value > 6 bits";
      case invalid_base64_character: return "attempt to decode a value not in base64 char set";
      case invalid_xml_escape_sequence: return "invalid xml escape_sequence";
      case comparison_not_permitted: return "cannot invoke iterator comparison now";
      case invalid_conversion: return "invalid multbyte/wide char conversion";
      default: return "unknown exception code";
    }
  }
};

}  // namespace iterators
}  // namespace archive
}  // namespace tavro
