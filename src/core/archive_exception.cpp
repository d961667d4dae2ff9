/*
 * Looks up a fixed English text by exception code, both when an exception is built with its
 * context and when `what` asks for the message.
 */
#include <tavro/archive/archive_exception.hpp>

#include <cassert>
#include <utility>

namespace tavro {
namespace archive {

archive_exception::archive_exception(exception_code c, std::string context)
    : code(c), context_(fixed_text(c), std::move(context)) {}

const char* archive_exception::fixed_text(exception_code c) noexcept {
  // Indexed by the code's value, so the order must match the enumeration: 8 gives "stream error".
  static const char* const texts[] = {
      "uninitialized exception", "unknown derived exception", "unregistered class",
      "invalid signature",       "unsupported version",       "pointer conflict",
      "incompatible native format", "array size too short",   "stream error",
      "class name too long",     "unregistered void cast",    "objects nested too deep",
      "ambiguous base class"};
  // A negative code would become a huge index and fail the same bound check.
  const unsigned index = static_cast<unsigned>(c);
  if (index < sizeof texts / sizeof texts[0]) return texts[index];
  assert(!"archive_exception with a code outside its enumeration");
  return "programming error";
}

const char* archive_exception::what() const noexcept { return message(fixed_text(code)); }

}  // namespace archive
}  // namespace tavro
