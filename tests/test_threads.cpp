// Archives in several threads at once, each on a stream of its own, in every format: what the
// README says is safe. Each thread saves a document of polymorphic, shared and tracked objects,
// loads it and saves it again; built with -DTAVRO_SANITIZE_THREAD=ON, ThreadSanitizer checks
// that the threads share nothing unguarded (the registries, the serializer maps, the facets).
#include <gtest/gtest.h>

#include <unistd.h>  // getpid

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/file.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>

#include "fuzz_document.hpp"

namespace {

using tavro::serialization::make_nvp;

template <class OArchive>
std::wstring save(const fuzzing::document& d) {
  std::wostringstream stream;
  {
    OArchive archive(stream);
    archive << make_nvp("document", d);
  }
  return stream.str();
}

template <class IArchive>
fuzzing::document load(const std::wstring& saved) {
  std::wistringstream stream(saved);
  IArchive archive(stream);
  fuzzing::document d;
  archive >> make_nvp("document", d);
  return d;
}

// What the document saves as once loaded back, found before the threads start: unordered
// containers come back in another order, always the same for the same input.
template <class OArchive, class IArchive>
std::wstring reloaded() {
  return save<OArchive>(load<IArchive>(save<OArchive>(fuzzing::make_document())));
}

// Loads the saved document and saves it again, through a stream and through a file of the
// thread's own; returns what went wrong, or nothing.
template <class OArchive, class IArchive>
std::string round_trips(const std::wstring& expected, const std::string& file, int rounds) {
  const fuzzing::document original = fuzzing::make_document();
  const std::wstring saved = save<OArchive>(original);
  for (int round = 0; round < rounds; ++round) {
    if (save<OArchive>(load<IArchive>(saved)) != expected) return "a stream round trip";
    tavro::archive::save_to_file<OArchive>(file, make_nvp("document", original));
    fuzzing::document loaded;
    tavro::archive::load_from_file<IArchive>(file, make_nvp("document", loaded));
    if (save<OArchive>(loaded) != expected) return "a file round trip";
  }
  std::remove(file.c_str());
  return {};
}

struct format {
  std::wstring (*reloaded)();
  std::string (*round_trips)(const std::wstring&, const std::string&, int);
};
template <class OArchive, class IArchive>
constexpr format format_of() {
  return {reloaded<OArchive, IArchive>, round_trips<OArchive, IArchive>};
}

TEST(Threads, ArchivesOnStreamsOfTheirOwnRunAtOnce) {
  const format formats[] = {
      format_of<tavro::archive::binary_woarchive, tavro::archive::binary_wiarchive>(),
      format_of<tavro::archive::text_woarchive, tavro::archive::text_wiarchive>(),
      format_of<tavro::archive::xml_woarchive, tavro::archive::xml_wiarchive>()};
  std::vector<std::wstring> expected;
  for (const format& f : formats) expected.push_back(f.reloaded());

  constexpr std::size_t threads_per_format = 3;
  constexpr int rounds = 10;
  std::vector<std::string> failures(std::size(formats) * threads_per_format);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    const std::size_t which = i % std::size(formats);
    const std::string file = testing::TempDir() + "tavro_threads_" +
                             std::to_string(::getpid()) + "_" + std::to_string(i);
    threads.emplace_back([&, i, which, file] {
      try {
        failures[i] = formats[which].round_trips(expected[which], file, rounds);
      } catch (const std::exception& e) {
        failures[i] = e.what();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < failures.size(); ++i)
    EXPECT_EQ(failures[i], "") << "thread " << i << " (format " << i % std::size(formats) << ")";
}

}  // namespace
