// Whether an input archive has been closed: once closed, it takes no more values and its
// destructor reads nothing.
#pragma once

namespace tavro {
namespace archive {
namespace detail {

/// The closed state of one input archive, held by its primitive layer, which tests it with the
/// stream's state before every value. (An output archive's state is the core's: see
/// `basic_oarchive::closed`.)
class stream_closing {
public:
  bool closed() const { return closed_; }
  /// Closes the archive, whose last reads are done.
  void close() { closed_ = true; }

  /// Throws `archive_exception` `stream_error` for a value that the archive cannot take
  /// because it is closed.
  [[noreturn]] void refuse_value() const;

private:
  bool closed_ = false;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
