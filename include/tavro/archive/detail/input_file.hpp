// `input_file`: the file that `load_from_file` reads.
#pragma once

#include <filesystem>
#include <fstream>
#include <istream>

namespace tavro {
namespace archive {
namespace detail {

/// A file opened for loading: a wide stream on it in binary mode, its locale left to the
/// archive. Opening a path that does not name a readable file throws `archive_exception`
/// `stream_error`, naming the path.
class input_file {
public:
  explicit input_file(const std::filesystem::path& path);

  /// The stream to construct the archive on.
  std::basic_istream<wchar_t>& stream() { return stream_; }

private:
  std::basic_ifstream<wchar_t> stream_;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
