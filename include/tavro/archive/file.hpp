// `save_to_file` and `load_from_file`: an archive file saved or loaded in one call, with every
// failure of the file reported by an exception that names it.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <type_traits>
#include <utility>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/detail/output_file.hpp>
#include <tavro/archive/input_file.hpp>

namespace tavro {
namespace archive {

/// Saves `values`, in order, as one archive of class `Archive` (`binary_woarchive`,
/// `text_woarchive` or `xml_woarchive`, whose header the program includes) constructed with
/// `flags`, into the file `path` (a `std::filesystem::path`, or anything one is made from).
/// The file is opened in binary mode and the archive installs its own facet, as its
/// constructor does on any stream; with `omit_codecvt` the file keeps the global locale.
///
/// The values go to a new file beside `path`, which replaces the file under `path` only once
/// everything is written and on disk: a save that fails leaves the old file, or no file, as it
/// was. Failing to open, write, flush or close the file throws `archive_exception`
/// `stream_error` whose `what()` names the path; an exception from saving a value (an
/// unregistered class, an XML name that is not one, ...) goes to the caller as it was thrown.
///
/// The flags come first so that no saved value is ever taken for them.
template <class Archive, class... Values>
void save_to_file(unsigned int flags, const std::filesystem::path& path, Values&&... values) {
  static_assert(std::is_constructible<Archive, std::basic_ostream<wchar_t>&, unsigned int>::value &&
                    Archive::is_saving::value,
                "save_to_file takes an output archive: binary_woarchive, text_woarchive or "
                "xml_woarchive");
  detail::output_file file(path);
  try {
    Archive archive(file.stream(), flags);
    (archive << ... << std::forward<Values>(values));
  } catch (const archive_exception&) {
    file.check_writes();  // a failed stream is the file's fault: say which file
    throw;
  }
  file.commit();
}

/// `save_to_file` with the flags 0.
template <class Archive, class... Values>
void save_to_file(const std::filesystem::path& path, Values&&... values) {
  save_to_file<Archive>(0u, path, std::forward<Values>(values)...);
}

/// Loads `values`, in order, from the file `path` holding one archive of class `Archive`
/// (`binary_wiarchive`, `text_wiarchive` or `xml_wiarchive`) constructed with `flags`: the
/// flags it was saved with. A file that cannot be opened throws `archive_exception`
/// `stream_error` whose `what()` names the path; a file that does not load throws what the
/// archive throws on any stream. Named values may be temporaries, `make_nvp("n", n)`.
template <class Archive, class... Values>
void load_from_file(unsigned int flags, const std::filesystem::path& path, Values&&... values) {
  static_assert(std::is_constructible<Archive, std::basic_istream<wchar_t>&, unsigned int>::value &&
                    Archive::is_loading::value,
                "load_from_file takes an input archive: binary_wiarchive, text_wiarchive or "
                "xml_wiarchive");
  input_file file(path);
  Archive archive(file.stream(), flags);
  (archive >> ... >> std::forward<Values>(values));
}

/// `load_from_file` with the flags 0.
template <class Archive, class... Values>
void load_from_file(const std::filesystem::path& path, Values&&... values) {
  load_from_file<Archive>(0u, path, std::forward<Values>(values)...);
}

}  // namespace archive
}  // namespace tavro
