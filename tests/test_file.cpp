// save_to_file and load_from_file: round trips in every format, the paths they take, and what
// is left on disk, and thrown, when a file cannot be written or read.
#include <gtest/gtest.h>

#include <sys/stat.h>  // stat, S_ISCHR
#include <unistd.h>    // geteuid, getpid

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/file.hpp>
#include <tavro/archive/input_file.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/vector.hpp>

#include "archive_test_support.hpp"

namespace ar = tavro::archive;
namespace fs = std::filesystem;
using ar::archive_exception;
using tavro::serialization::make_nvp;

namespace {

struct binary_format : tavro_test::stream_format<ar::binary_woarchive, ar::binary_wiarchive> {
  static constexpr const char* name = "binary";
};
struct text_format : tavro_test::stream_format<ar::text_woarchive, ar::text_wiarchive> {
  static constexpr const char* name = "text";
};
struct xml_format : tavro_test::stream_format<ar::xml_woarchive, ar::xml_wiarchive> {
  static constexpr const char* name = "xml";
};
using formats = testing::Types<binary_format, text_format, xml_format>;
struct format_names {
  template <class Format>
  static std::string GetName(int) {
    return Format::name;
  }
};

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A directory of the test's own, emptied and removed at the end: ctest runs tests in parallel.
class scratch_directory : public testing::Test {
protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    directory = fs::path(testing::TempDir()) /
                ("tavro_file_" + std::to_string(::getpid()) + "_" + test->name());
    fs::remove_all(directory);
    fs::create_directories(directory);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(directory, ignored);
  }

  // The names in the directory: what a save left behind, temporary files included.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path directory;
};

// Saving it looks at the file under `path` and remembers what was there mid-save; then it
// throws if asked to.
struct spy {
  explicit spy(fs::path watched) : path(std::move(watched)) {}

  fs::path path;
  bool existed_during_save = false;
  std::string contents_during_save;
  bool throw_during_save = false;

  template <class Archive>
  void save(Archive& archive, const unsigned int) const {
    int filler = 7;
    archive << make_nvp("filler", filler);
    auto* self = const_cast<spy*>(this);
    self->existed_during_save = fs::exists(path);
    self->contents_during_save = contents(path);
    if (throw_during_save) throw std::runtime_error("a value that cannot be saved");
  }
  template <class Archive>
  void load(Archive& archive, const unsigned int) {
    int filler = 0;
    archive >> make_nvp("filler", filler);
  }
};

template <class Format>
class FileRoundTrip : public scratch_directory {};
TYPED_TEST_SUITE(FileRoundTrip, formats, format_names);

// What the one call writes is what the archive writes on a file opened by hand in binary mode,
// and it loads back.
TYPED_TEST(FileRoundTrip, WritesWhatTheArchiveWritesOnAFileAndLoadsIt) {
  using oarchive = typename TypeParam::oarchive;
  using iarchive = typename TypeParam::iarchive;
  const int count = 42;
  const std::wstring greeting = L"gr\u00fc\u00df \u20ac";
  const std::vector<double> ratios = {0.5, -1.25};
  const fs::path path = this->directory / "state";
  const std::string path_text = path.string();

  ar::save_to_file<oarchive>(path_text.c_str(), make_nvp("count", count),
                             make_nvp("greeting", greeting), make_nvp("ratios", ratios));
  EXPECT_EQ(this->entries(), std::vector<std::string>{"state"});

  const fs::path by_hand = this->directory / "by_hand";
  {
    std::wofstream file(by_hand, std::ios::binary);
    oarchive archive(file);
    archive << make_nvp("count", count) << make_nvp("greeting", greeting)
            << make_nvp("ratios", ratios);
  }
  EXPECT_EQ(contents(path), contents(by_hand));

  int loaded_count = 0;
  std::wstring loaded_greeting;
  std::vector<double> loaded_ratios;
  ar::load_from_file<iarchive>(path_text.c_str(), make_nvp("count", loaded_count),
                               make_nvp("greeting", loaded_greeting),
                               make_nvp("ratios", loaded_ratios));
  EXPECT_EQ(loaded_count, count);
  EXPECT_EQ(loaded_greeting, greeting);
  EXPECT_EQ(loaded_ratios, ratios);
}

// The flags reach the archive: a file saved without a header loads only without one.
TYPED_TEST(FileRoundTrip, PassesTheFlagsToTheArchive) {
  using oarchive = typename TypeParam::oarchive;
  using iarchive = typename TypeParam::iarchive;
  const fs::path path = this->directory / "fragment";
  int five = 5;
  ar::save_to_file<oarchive>(ar::omit_header, path, make_nvp("n", five));

  int n = 0;
  ar::load_from_file<iarchive>(ar::omit_header, path, make_nvp("n", n));
  EXPECT_EQ(n, 5);
  EXPECT_THROW(ar::load_from_file<iarchive>(path, make_nvp("n", n)), archive_exception);
}

// A save that fails part way leaves the old file, or none, under the path at every moment,
// and no temporary file beside it; the exception reaches the caller as it was thrown.
TYPED_TEST(FileRoundTrip, AFailedSaveLeavesWhatWasThere) {
  using oarchive = typename TypeParam::oarchive;
  const fs::path path = this->directory / "kept";
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over an existing file" : "a new file");
    if (existed) write(path, "the old contents");
    spy value(path);
    value.throw_during_save = true;
    EXPECT_THROW(ar::save_to_file<oarchive>(path, make_nvp("value", value)),
                 std::runtime_error);
    EXPECT_EQ(value.existed_during_save, existed);
    if (existed) {
      EXPECT_EQ(value.contents_during_save, "the old contents");
      EXPECT_EQ(contents(path), "the old contents");
      EXPECT_EQ(this->entries(), std::vector<std::string>{"kept"});
    } else {
      EXPECT_TRUE(this->entries().empty());
    }
  }
  // The save that succeeds replaces the file only at the end.
  spy value(path);
  ar::save_to_file<oarchive>(path, make_nvp("value", value));
  EXPECT_EQ(value.contents_during_save, "the old contents");
  EXPECT_NE(contents(path), "the old contents");
  EXPECT_EQ(this->entries(), std::vector<std::string>{"kept"});
}

// An input_file reads a file of any size whole, in steps: the file's size chooses only how
// much it reads at a time. The characters of two and three UTF-8 bytes fall across the ends
// of its reads at many offsets.
TYPED_TEST(FileRoundTrip, InputFileReadsFilesOfEverySize) {
  using oarchive = typename TypeParam::oarchive;
  using iarchive = typename TypeParam::iarchive;
  const fs::path path = this->directory / "sized";
  // From nothing to beyond the largest read, with its edges.
  for (const std::size_t values : {0u, 1u, 70u, 2000u, 2200u, 9000u}) {
    SCOPED_TRACE(values);
    std::vector<std::wstring> saved;
    for (std::size_t i = 0; i != values; ++i)
      saved.push_back(std::wstring(i % 5, L'a') + L"\u00e9\u4e2d" + std::to_wstring(i));
    ar::save_to_file<oarchive>(path, make_nvp("values", saved));
    std::vector<std::wstring> loaded;
    ar::input_file file(path);
    iarchive archive(file.stream());
    archive >> make_nvp("values", loaded);
    EXPECT_EQ(loaded, saved);
  }
}

using InputFile = scratch_directory;

// A file that grows after it is opened is read to its new end: its size when opened is a
// guess at what to read, not a limit.
TEST_F(InputFile, ReadsWhatIsAddedAfterItOpens) {
  const fs::path path = this->directory / "growing";
  write(path, "small");
  ar::input_file file(path);
  const std::string more(200 * 1024, 'x');
  std::ofstream(path, std::ios::binary | std::ios::app) << more;
  const std::wstring read(std::istreambuf_iterator<wchar_t>(file.stream()), {});
  EXPECT_EQ(read.size(), 5 + more.size());
  EXPECT_EQ(read.substr(0, 6), L"smallx");
}

using SaveToFile = scratch_directory;

// An error of the archive's own, not of the file, keeps its type and code.
TEST_F(SaveToFile, PassesOnTheArchivesOwnErrors) {
  const fs::path path = directory / "kept";
  write(path, "the old contents");
  try {
    int n = 1;
    ar::save_to_file<ar::xml_woarchive>(path, make_nvp("not a name", n));
    FAIL() << "saved a value under a name XML refuses";
  } catch (const ar::xml_archive_exception& e) {
    EXPECT_EQ(static_cast<int>(e.code), ar::xml_archive_exception::xml_archive_tag_name_error);
  }
  EXPECT_EQ(contents(path), "the old contents");
  EXPECT_EQ(entries(), std::vector<std::string>{"kept"});
}

// Each kind of path a program holds names the same file.
TEST_F(SaveToFile, TakesEveryKindOfPath) {
  const fs::path path = directory / "any";
  const std::string narrow = path.string();
  const std::wstring wide = path.wstring();
  int n = 0;
  ar::save_to_file<ar::binary_woarchive>(narrow.c_str(), 1);
  ar::load_from_file<ar::binary_wiarchive>(path, n);
  EXPECT_EQ(n, 1);
  ar::save_to_file<ar::binary_woarchive>(narrow, 2);
  ar::load_from_file<ar::binary_wiarchive>(std::string_view(narrow), n);
  EXPECT_EQ(n, 2);
  ar::save_to_file<ar::binary_woarchive>(wide, 3);
  ar::load_from_file<ar::binary_wiarchive>(wide.c_str(), n);
  EXPECT_EQ(n, 3);
  ar::save_to_file<ar::binary_woarchive>(path, 4u);  // an unsigned value, not the flags
  ar::load_from_file<ar::binary_wiarchive>(narrow, n);
  EXPECT_EQ(n, 4);
}

// Whatever cannot be opened throws stream_error naming the path, and creates nothing.
TEST_F(SaveToFile, ReportsAPathThatCannotBeOpenedByName) {
  write(directory / "plain", "a file, not a directory");
  const fs::path cases[] = {directory / "missing" / "state", directory / "plain" / "state",
                            directory};
  for (const fs::path& path : cases) {
    SCOPED_TRACE(path.string());
    try {
      ar::save_to_file<ar::text_woarchive>(path, 1);
      FAIL() << "saved";
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::stream_error);
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("stream error: ", 0), 0u) << e.what();
    }
    int n = 0;
    try {
      ar::load_from_file<ar::text_wiarchive>(path, n);
      FAIL() << "loaded";
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::stream_error);
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"plain"});
}

// What the file system refuses the program is refused, and the file stays as it was.
TEST_F(SaveToFile, RefusesAFileThatMayNotBeWrittenOrRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, who may write and read any file";
  const fs::path path = directory / "locked";
  write(path, "the old contents");
  fs::permissions(path, fs::perms::none);
  EXPECT_THROW(ar::save_to_file<ar::binary_woarchive>(path, 1), archive_exception);
  int n = 0;
  EXPECT_THROW(ar::load_from_file<ar::binary_wiarchive>(path, n), archive_exception);
  fs::permissions(path, fs::perms::owner_read);
  EXPECT_EQ(contents(path), "the old contents");

  // A directory the program may not write holds no new file, not even a temporary one.
  fs::permissions(path, fs::perms::owner_all);
  fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(ar::save_to_file<ar::binary_woarchive>(directory / "new", 1), archive_exception);
  EXPECT_THROW(ar::save_to_file<ar::binary_woarchive>(path, 1), archive_exception);
  EXPECT_EQ(contents(path), "the old contents");
}

// A file replaced keeps its permissions, and a link to it stays a link.
TEST_F(SaveToFile, ReplacingAFileKeepsItsLinkAndPermissions) {
  const fs::path target = directory / "target";
  const fs::path link = directory / "link";
  write(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("target", link);

  ar::save_to_file<ar::binary_woarchive>(link, 9);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  int n = 0;
  ar::load_from_file<ar::binary_wiarchive>(target, n);
  EXPECT_EQ(n, 9);
  EXPECT_EQ(entries(), (std::vector<std::string>{"link", "target"}));
}

// A device is written in place, and a write it refuses throws stream_error naming it, however
// small the archive: the last writes fail only when the file is flushed.
TEST(SaveToFileOnADevice, ReportsAWriteThatFails) {
  struct stat device;
  if (::stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode))
    GTEST_SKIP() << "no /dev/full, the device that refuses every write";
  for (const std::size_t size : {std::size_t(1), std::size_t(1) << 20}) {
    SCOPED_TRACE(size);
    try {
      ar::save_to_file<ar::binary_woarchive>("/dev/full", std::string(size, 'x'));
      FAIL() << "saved";
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::stream_error);
      EXPECT_NE(std::string(e.what()).find("cannot write \"/dev/full\""), std::string::npos)
          << e.what();
    }
  }
  ASSERT_EQ(::stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

}  // namespace
