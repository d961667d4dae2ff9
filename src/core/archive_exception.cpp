#include <tavro/archive/archive_exception.hpp>

#include <cassert>

namespace tavro {
namespace archive {

const char* archive_exception::what() const noexcept {
  static const char* const texts[] = {
      "uninitialized exception", "unknown derived exception", "unregistered class",
      "invalid signature",       "unsupported version",       "pointer conflict",
      "incompatible native format", "array size too short",   "stream error",
      "class name too long",     "unregistered void cast",    "objects nested too deep",
      "ambiguous base class"};
  const unsigned index = static_cast<unsigned>(code);
  if (index < sizeof texts / sizeof texts[0]) return texts[index];
  assert(!"archive_exception with a code outside its enumeration");
  return "programming error";
}

}  // namespace archive
}  // namespace tavro
