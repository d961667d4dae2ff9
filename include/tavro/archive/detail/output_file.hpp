// `output_file`: the file that `save_to_file` writes, put in place only once it is complete.
#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>

namespace tavro {
namespace archive {
namespace detail {

/// A file being saved. The data go to a new file beside `path`, which `commit` flushes to disk
/// and renames over `path`; until then, and for good if the save fails, whatever was under
/// `path` stays as it was, and destruction removes the new file. A path that names a device,
/// a pipe or a socket is written in place, since nothing can stand beside it. Every failure
/// throws `archive_exception` `stream_error`, naming the path.
class output_file {
public:
  /// Creates the new file (with the permissions of the one it replaces, if any) and opens a
  /// wide stream on it in binary mode, leaving the stream's locale to the archive.
  explicit output_file(const std::filesystem::path& path);
  /// Removes the new file unless it was committed.
  ~output_file();
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  /// The stream to construct the archive on.
  std::basic_ostream<wchar_t>& stream() { return stream_; }

  /// Closes the stream, has the system write the file to disk, and puts it under the path.
  void commit();

  /// Throws the error of a write that failed, if the stream has failed; returns otherwise.
  void check_writes() const;

private:
  std::filesystem::path path_;       // as the caller gave it, for messages
  std::filesystem::path target_;     // what the rename replaces: the path, links resolved
  std::filesystem::path temporary_;  // empty when the file is written in place
  int descriptor_ = -1;              // the temporary's, kept open to flush it to disk
  std::basic_ofstream<wchar_t> stream_;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
