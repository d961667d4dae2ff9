// The files of save_to_file, load_from_file and input_file: opening them, reading them in large
// pieces, and saving through a new file that replaces the old one only once it is complete.
#include <tavro/archive/detail/output_file.hpp>
#include <tavro/archive/input_file.hpp>

#include <fcntl.h>     // open
#include <sys/stat.h>  // fchmod
#include <unistd.h>    // close, fsync, access

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include <tavro/archive/archive_exception.hpp>

namespace tavro {
namespace archive {
namespace detail {

namespace {

// A stream error whose text goes on to say which file failed, and how.
class file_error : public archive_exception {
public:
  // "stream error: cannot <action> "<path>"<after>: <the system's reason>"
  file_error(const char* action, const std::filesystem::path& path, const char* after,
             int error_number)
      : archive_exception(stream_error) {
    text_ = archive_exception::what();
    text_ += ": cannot ";
    text_ += action;
    text_ += " \"";
    text_ += path.string();
    text_ += '"';
    text_ += after;
    if (error_number != 0) {
      text_ += ": ";
      text_ += std::generic_category().message(error_number);
    }
  }
  const char* what() const noexcept override { return text_.c_str(); }

private:
  std::string text_;
};

[[noreturn]] void fail(const char* action, const std::filesystem::path& path, const char* after,
                       int error_number = 0) {
  throw file_error(action, path, after, error_number);
}

// The kind of file the path names, links followed; `not_found` when there is none.
std::filesystem::file_type type_of(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::status(path, error).type();
}

// Creates a file of a name no other file has in the directory of `target`, and returns its
// descriptor; a failure names `path`, the caller's name for the target. The new name holds
// the target's (shortened, to stay within the system's limit on a name) so that a file left
// by a crash says what it was for.
int create_beside(const std::filesystem::path& target, const std::filesystem::path& path,
                  std::filesystem::path& created) {
  std::string name = "." + target.filename().string().substr(0, 200) + ".";
  std::random_device entropy;
  std::mt19937_64 generator((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
  int error_number = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    static const char digits[] = "0123456789abcdef";
    std::string suffix;
    for (std::uint64_t bits = generator(), i = 0; i < 12; ++i, bits >>= 4)
      suffix += digits[bits & 15];
    created = target.parent_path() / (name + suffix + ".tmp");
    // 0666 less the umask, as for any new file; O_EXCL: never a file that is there already.
    const int descriptor =
        ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) return descriptor;
    error_number = errno;
    if (error_number != EEXIST) break;
  }
  if (error_number == ENOENT || error_number == ENOTDIR)  // no such directory
    fail("open", path, " for writing", error_number);
  fail("create a temporary file beside", path, "", error_number);
}

}  // namespace

output_file::output_file(const std::filesystem::path& path) : path_(path), target_(path) {
  const auto type = type_of(path);  // through links, as opening it would go
  if (type == std::filesystem::file_type::directory) fail("open", path_, " for writing", EISDIR);
  if (type != std::filesystem::file_type::not_found &&
      type != std::filesystem::file_type::regular) {
    stream_.open(path, std::ios::out | std::ios::binary);  // a device, a pipe: in place
    if (!stream_.is_open()) fail("open", path_, " for writing", errno);
    return;
  }
  std::error_code error;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
    // The link stays; the file it leads to is replaced.
    target_ = std::filesystem::weakly_canonical(path, error);
    if (error) fail("open", path_, " for writing", error.value());
  }
  // Refuse what a program opening the file in place would be refused.
  if (type == std::filesystem::file_type::regular && ::access(target_.c_str(), W_OK) != 0)
    fail("open", path_, " for writing", errno);
  descriptor_ = create_beside(target_, path_, temporary_);
  struct stat existing;
  if (type == std::filesystem::file_type::regular && ::stat(target_.c_str(), &existing) == 0)
    (void)::fchmod(descriptor_, existing.st_mode & 07777);  // at worst, the new file's own
  stream_.open(temporary_, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!stream_.is_open()) {
    // The destructor does not run for an object whose constructor throws.
    const int error_number = errno;
    ::close(descriptor_);
    std::filesystem::remove(temporary_, error);
    fail("open", path_, " for writing", error_number);
  }
}

output_file::~output_file() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!temporary_.empty()) {
    std::error_code error;
    std::filesystem::remove(temporary_, error);
  }
}

void output_file::check_writes() const {
  if (stream_.fail()) fail("write", path_, "");
}

void output_file::commit() {
  stream_.flush();
  if (stream_.fail()) fail("write", path_, "");
  try {
    stream_.close();  // the file buffer may throw what its facet could not convert
  } catch (...) {
    fail("close", path_, "");
  }
  if (stream_.fail()) fail("close", path_, "");
  if (temporary_.empty()) return;
  // Without this, a crash soon after the rename may leave an empty file in place of both.
  if (::fsync(descriptor_) != 0) fail("write", path_, " to disk", errno);
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) fail("close", path_, "", errno);
  std::error_code error;
  std::filesystem::rename(temporary_, target_, error);
  if (error) fail("replace", path_, "", error.value());
  temporary_.clear();
}

}  // namespace detail

input_file::input_file(const std::filesystem::path& path) {
  // A directory opens, and fails only at the first read.
  const auto type = detail::type_of(path);
  if (type == std::filesystem::file_type::directory)
    detail::fail("open", path, " for reading", EISDIR);
  // A converting stream reads at a time as many bytes as its buffer holds characters, less
  // one: a file smaller than the largest buffer arrives in one read, into a buffer no larger
  // than it needs.
  constexpr std::uintmax_t smallest = 1024, largest = 64 * 1024;
  std::uintmax_t units = largest;
  std::error_code error;
  if (type == std::filesystem::file_type::regular) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) units = std::clamp(size + 1, smallest, largest);
  }
  buffer_.reset(new wchar_t[units]);
  stream_.rdbuf()->pubsetbuf(buffer_.get(), static_cast<std::streamsize>(units));
  stream_.open(path, std::ios::in | std::ios::binary);
  if (!stream_.is_open()) detail::fail("open", path, " for reading", errno);
}

}  // namespace archive
}  // namespace tavro
