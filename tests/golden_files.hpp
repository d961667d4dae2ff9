// Golden files: committed archives that the tests read back and compare, byte for byte, with
// what the library writes now, so that no change breaks reading existing files unnoticed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>
#include <unistd.h>  // getpid

#include <gtest/gtest.h>

#include <tavro/detail/utf8_codecvt_facet.hpp>

#include "archive_test_support.hpp"

namespace tavro_test {

inline std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

// How a golden file holds an archive: the bytes of its wide units (what the archive's own
// facet writes), one byte per character (text archives of Latin-1 characters alone), or
// UTF-8 written through utf8_codecvt_facet on a file (the XML archives' own facet, or the
// program's for a text archive under omit_codecvt).
enum class file_bytes { wide_units, one_byte_per_character, utf8 };

inline const std::locale& utf8_locale() {
  static const std::locale utf8(std::locale::classic(),
                                new tavro::archive::detail::utf8_codecvt_facet);
  return utf8;
}

// A scratch file of this process's own: ctest runs the tests of one suite in parallel.
inline std::string utf8_scratch_path() {
  return testing::TempDir() + "tavro_golden_utf8_" + std::to_string(::getpid());
}

// The bytes of `units` as the golden file holds them.
inline std::string encode(const std::wstring& units, file_bytes encoding) {
  std::string bytes;
  if (encoding == file_bytes::wide_units) return bytes_of(units);
  if (encoding == file_bytes::one_byte_per_character) {
    for (const wchar_t c : units) {
      EXPECT_LT(static_cast<unsigned long>(c), 256u);
      bytes += static_cast<char>(c);
    }
    return bytes;
  }
  const std::string path = utf8_scratch_path();
  {
    std::wofstream file;
    file.imbue(utf8_locale());
    file.open(path, std::ios::binary | std::ios::trunc);
    file << units;
  }
  bytes = read_file(path);
  std::remove(path.c_str());
  return bytes;
}

// The wide units that the golden file `bytes` holds.
inline std::wstring decode(const std::string& bytes, file_bytes encoding) {
  std::wstring units;
  if (encoding == file_bytes::wide_units) return units_of(bytes);
  if (encoding == file_bytes::one_byte_per_character) {
    for (const char c : bytes) units += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return units;
  }
  const std::string path = utf8_scratch_path();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  std::wifstream file;
  file.imbue(utf8_locale());
  file.open(path, std::ios::binary);
  units.assign(std::istreambuf_iterator<wchar_t>(file), {});
  std::remove(path.c_str());
  return units;
}

/// The ways of tests/tools/rewrite_xml.py: golden XML files rewritten by other XML tools lie
/// in tests/data/rewritten as <golden file's stem>.<way>.xml.
inline constexpr const char* xml_rewritings[] = {"xmllint",    "etree",   "etree_ascii",
                                                 "etree_bare", "minidom", "edited"};

/// Checks that the golden file `name` (in tests/data) holds `bytes`, what the library writes
/// now; with TAVRO_WRITE_GOLDEN=1 in the environment, writes it first (only for a new file,
/// or with a version bump). Returns what the file holds.
inline std::string check_golden_file(const std::string& name, const std::string& bytes) {
  const std::string path = std::string(TAVRO_TEST_DATA_DIR) + "/" + name;
  if (std::getenv("TAVRO_WRITE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  const std::string golden = read_file(path);
  EXPECT_FALSE(golden.empty()) << "missing golden file " << name;
  EXPECT_TRUE(golden == bytes) << path << " is no longer what the library writes";
  return golden;
}

}  // namespace tavro_test
