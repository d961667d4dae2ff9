// Text archives against (a) the floor: std::to_chars / std::from_chars into and out of a
// preallocated narrow buffer (strings and the block copied as they are), written to or read
// from a file in one piece for the file cases, and (b) cereal's JSON archive on a narrow stream
// of the same kind. Each workload is saved and loaded, in memory and through a file.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>

#ifdef TAVRO_BENCH_HAVE_CEREAL
#include <cereal/archives/json.hpp>
#include <cereal/types/string.hpp>
#endif

#include "archive_harness.hpp"
#include "ratio_reporter.hpp"

namespace {

using tavro_bench::data;
namespace ar = tavro::archive;

// Numbers spelled with std::to_chars (17 digits for doubles, as the archive writes them),
// separated by spaces, in a buffer allocated once; strings and the block copied as they are.
struct floor_contender {
  // The one buffer behind every floor case, made on the first call and never resized, so pointers
  // into it stay good. Its content is whatever the last fill or file read left there, and the text
  // of a workload must fit in its 64 MiB.
  static std::vector<char>& buffer() {
    static std::vector<char> b(64u << 20);
    return b;
  }
  // Writes the workload's text from the start of the buffer and returns its length in bytes. The
  // int32 values -5 and 42 become "-5 42 ", so 6 is returned.
  static std::size_t fill(int workload) {
    const auto& d = data();
    char* p = buffer().data();
    char* const end = p + buffer().size();
    switch (workload) {
      case 0: for (const auto v : d.int32s) { p = std::to_chars(p, end, v).ptr; *p++ = ' '; } break;
      case 1: for (const auto v : d.doubles) { p = std::to_chars(p, end, v, std::chars_format::general, 17).ptr; *p++ = ' '; } break;
      // The length goes in front because a string may itself hold spaces. "abc" and "de" become "3
      // abc2 de", with nothing between one string and the next length.
      case 2: for (const auto& s : d.strings) { p = std::to_chars(p, end, s.size()).ptr; *p++ = ' '; std::memcpy(p, s.data(), s.size()); p += s.size(); } break;
      default: std::memcpy(p, d.block.data(), d.block.size()); p += d.block.size();
    }
    return static_cast<std::size_t>(p - buffer().data());
  }
  // Element counts and the block's size come from data(), not from the text, so the text must be
  // what fill made for the same workload. Each call builds a fresh vector, whose allocation counts
  // in the load time.
  static void parse(const char* p, const char* end, int workload) {
    const auto& d = data();
    switch (workload) {
      // from_chars stops at the space and the + 1 steps over it: in "-5 42 " the first number ends
      // at offset 2 and the next starts at 3.
      case 0: { std::vector<std::int32_t> v(d.int32s.size()); for (auto& x : v) p = std::from_chars(p, end, x).ptr + 1; benchmark::DoNotOptimize(v.data()); break; }
      case 1: { std::vector<double> v(d.doubles.size()); for (auto& x : v) p = std::from_chars(p, end, x).ptr + 1; benchmark::DoNotOptimize(v.data()); break; }
      // For "3 abc2 de", n becomes 3, p moves past the space, three characters are copied, and p
      // then stands on the 2 of the next length.
      case 2: { std::vector<std::string> v(d.strings.size()); for (auto& x : v) { std::size_t n = 0; p = std::from_chars(p, end, n).ptr + 1; x.assign(p, n); p += n; } benchmark::DoNotOptimize(v.data()); break; }
      default: { std::vector<char> v(d.block.size()); std::memcpy(v.data(), p, v.size()); benchmark::DoNotOptimize(v.data()); }
    }
  }
};

#ifdef TAVRO_BENCH_HAVE_CEREAL
struct cereal_contender {
  template <class Stream>
  static void save(Stream& os, int workload) {
    // The archive completes the JSON text in its destructor, so the document is whole only once
    // save returns.
    cereal::JSONOutputArchive out(os);
    const auto& d = data();
    switch (workload) {
      case 0: for (const auto v : d.int32s) out(v); break;
      case 1: for (const auto v : d.doubles) out(v); break;
      case 2: for (const auto& s : d.strings) out(s); break;
      default: out.saveBinaryValue(d.block.data(), d.block.size());
    }
  }
  template <class Stream>
  static void load(Stream& is, int workload) {
    cereal::JSONInputArchive in(is);
    const auto& d = data();
    switch (workload) {
      case 0: { std::vector<std::int32_t> v(d.int32s.size()); for (auto& x : v) in(x); benchmark::DoNotOptimize(v.data()); break; }
      case 1: { std::vector<double> v(d.doubles.size()); for (auto& x : v) in(x); benchmark::DoNotOptimize(v.data()); break; }
      case 2: { std::vector<std::string> v(d.strings.size()); for (auto& x : v) in(x); benchmark::DoNotOptimize(v.data()); break; }
      // The vector has the original block's size because cereal throws if the decoded size differs
      // from the one asked for.
      default: { std::vector<char> v(d.block.size()); in.loadBinaryValue(v.data(), v.size()); benchmark::DoNotOptimize(v.data()); }
    }
  }
};
#endif

void floor_save_to_memory(benchmark::State& state, int workload) {
  for (auto _ : state) benchmark::DoNotOptimize(floor_contender::fill(workload));
}

void floor_load_from_memory(benchmark::State& state, int workload) {
  // Filled again here, before the timing, since the shared buffer may hold another case's text.
  // parse only reads it, so one fill serves all iterations.
  const std::size_t size = floor_contender::fill(workload);
  const char* const begin = floor_contender::buffer().data();
  for (auto _ : state) floor_contender::parse(begin, begin + size, workload);
}

void floor_save_to_file(benchmark::State& state, int workload) {
  for (auto _ : state) {
    std::ofstream os(tavro_bench::scratch_file(), std::ios::binary | std::ios::trunc);
    // The arguments may be evaluated in either order: fill leaves the buffer's address unchanged
    // and has finished before write starts.
    os.write(floor_contender::buffer().data(),
             static_cast<std::streamsize>(floor_contender::fill(workload)));
  }
}

void floor_load_from_file(benchmark::State& state, int workload) {
  const std::size_t size = floor_contender::fill(workload);
  {
    // The inner scope closes the stream, which flushes the file before the first timed read.
    std::ofstream os(tavro_bench::scratch_file(), std::ios::binary | std::ios::trunc);
    os.write(floor_contender::buffer().data(), static_cast<std::streamsize>(size));
  }
  for (auto _ : state) {
    std::ifstream is(tavro_bench::scratch_file(), std::ios::binary);
    char* const begin = floor_contender::buffer().data();
    // Reads back over the same buffer, so the floor's file load allocates no text buffer of its
    // own.
    is.read(begin, static_cast<std::streamsize>(size));
    floor_contender::parse(begin, begin + size, workload);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tavro_bench::prepare_machine();
  using tavro_bench::make_contender;
  // The floor's functions are listed as save and load in memory, then save and load through a
  // file. tavro's archives need wide streams, hence wchar_t.
  tavro_bench::register_all({make_contender<tavro_bench::archive_contender<ar::text_woarchive, ar::text_wiarchive>, wchar_t>("tavro"),
                {"floor", floor_save_to_memory, floor_load_from_memory, floor_save_to_file,
                 floor_load_from_file},
#ifdef TAVRO_BENCH_HAVE_CEREAL
                make_contender<cereal_contender, char>("cereal"),
#endif
  });
  return tavro_bench::run_benchmarks(argc, argv);
}
