// Whether an archive has been closed, and the end of its use of its stream: once closed, an
// archive takes no more values and its destructor reads or writes nothing.
#pragma once

#include <istream>
#include <ostream>

#include <tavro/archive/archive_exception.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// The closed state of one archive, held by its primitive layer, which tests it with the
/// stream's state before every value.
class stream_closing {
public:
  bool closed() const { return closed_; }
  /// Closes an output archive: `end()` makes the archive's last writes (what its destructor
  /// would write), then `os` is flushed. Throws `archive_exception` `stream_error` when the
  /// stream has failed, by these writes or before; the archive is closed even then. Does
  /// nothing for an archive closed already.
  template <class End>
  void close(std::basic_ostream<wchar_t>& os, End end) {
    if (closed_) return;
    try {
      end();
    } catch (const archive_exception&) {  // the stream has failed: reported by the flush
    }
    flush(os);
  }
  /// Closes an input archive whose last reads are done.
  void close() { closed_ = true; }

  /// Throws `archive_exception` `stream_error` for a value that the archive cannot take: the
  /// archive is closed, or its stream has failed.
  [[noreturn]] void refuse_value() const;

private:
  void flush(std::basic_ostream<wchar_t>& os);

  bool closed_ = false;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
