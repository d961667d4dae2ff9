/*
 * Reports a value offered to a closed archive as a stream error.
 */
#include <tavro/archive/detail/stream_closing.hpp>

#include <tavro/archive/archive_exception.hpp>

namespace tavro {
namespace archive {
namespace detail {

// Throws unconditionally, so the caller tests for closing first.
void stream_closing::refuse_value() const {
  throw archive_exception(archive_exception::stream_error,
                          "the archive is closed and takes no more values");
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
