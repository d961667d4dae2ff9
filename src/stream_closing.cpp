#include <tavro/archive/detail/stream_closing.hpp>

#include <tavro/archive/archive_exception.hpp>

namespace tavro {
namespace archive {
namespace detail {

void stream_closing::flush(std::basic_ostream<wchar_t>& os) {
  closed_ = true;
  try {
    os.flush();
  } catch (...) {  // the caller's exception mask: the failure is reported below
  }
  if (os.fail())
    throw archive_exception(archive_exception::stream_error,
                            "the stream failed while the archive was closed");
}

void stream_closing::refuse_value() const {
  if (closed_)
    throw archive_exception(archive_exception::stream_error,
                            "the archive is closed and takes no more values");
  throw archive_exception(archive_exception::stream_error);
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
