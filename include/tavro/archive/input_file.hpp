// `input_file`: a file opened for an input archive, read in large pieces.
#pragma once

#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>

namespace tavro {
namespace archive {

/// A file opened for loading: a wide stream on it in binary mode, its locale left to the
/// archive, that reads its file in pieces of up to 64 KiB, and a file smaller than that in
/// one. (A `std::wifstream` of libstdc++ reads 8 KiB at a time, a system call each, unless
/// given a larger buffer before it opens.) Opening a path that does not name a readable file
/// throws `archive_exception` `stream_error`, naming the path. `load_from_file` reads through
/// one; a program that loads in steps constructs its archive on `stream()`:
///
///     tavro::archive::input_file file("state.xml");
///     tavro::archive::xml_wiarchive archive(file.stream());
///     archive >> tavro::serialization::make_nvp("settings", settings);
class input_file {
public:
  /// Opens `path` for reading; throws `archive_exception` `stream_error` when it cannot.
  explicit input_file(const std::filesystem::path& path);
  /// Not copied, nor moved: the stream reads into the buffer the object holds.
  input_file(const input_file&) = delete;
  /// Not copied, nor moved.
  input_file& operator=(const input_file&) = delete;

  /// The stream to construct the archive on.
  std::basic_istream<wchar_t>& stream() { return stream_; }

private:
  std::unique_ptr<wchar_t[]> buffer_;  // before the stream, which it outlives
  std::basic_ifstream<wchar_t> stream_;
};

}  // namespace archive
}  // namespace tavro
