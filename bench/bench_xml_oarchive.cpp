// The XML output archive against cereal's XML archive on a narrow stream of the same kind, in the
// same run: 100,000 records {int id; double x, y; std::string name} in a std::vector, 1,000,000
// int32 values, 100,000 ASCII std::strings and 100,000 wide strings with non-ASCII characters
// (cereal: the same text as UTF-8 std::strings), each value named, saved to memory and to a real
// file. Besides the time, each case reports the peak heap that one save needs beyond what was
// allocated before it: cereal builds the whole document in memory before it writes it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "heap_counter.hpp"
#include "ratio_reporter.hpp"
#include "xml_workloads.hpp"

namespace {

using namespace tavro_bench;

template <class Contender>
void save_to_memory(benchmark::State& state, int w) {
  for (auto _ : state) {
    typename Contender::memory_stream os;
    Contender::save(os, w);
    benchmark::DoNotOptimize(os.tellp());
  }
  report_peak_heap(state, [w] {
    typename Contender::memory_stream os;
    Contender::save(os, w);
  });
}

template <class Contender>
void save_to_file(benchmark::State& state, int w) {
  const auto open = [] {
    return typename Contender::file_stream(tavro_bench::scratch_file(),
                                           std::ios::binary | std::ios::trunc);
  };
  for (auto _ : state) {
    auto os = open();
    Contender::save(os, w);
  }
  report_peak_heap(state, [&] {
    auto os = open();
    Contender::save(os, w);
  });
}

}  // namespace

int main(int argc, char** argv) {
  records<record>();
#ifdef TAVRO_BENCH_HAVE_CEREAL
  records<cereal_record>();
#endif
  international();
  const char* const* names = xml_workload_names;
  for (int w = 0; w < 4; ++w) {
    for (const bool file : {false, true}) {
      const std::string prefix = std::string("save/") + (file ? "file/" : "memory/") + names[w];
      benchmark::RegisterBenchmark((prefix + "/tavro").c_str(),
                                   file ? save_to_file<tavro_xml_writer>
                                        : save_to_memory<tavro_xml_writer>,
                                   w)
          ->Unit(benchmark::kMillisecond);
#ifdef TAVRO_BENCH_HAVE_CEREAL
      benchmark::RegisterBenchmark((prefix + "/cereal").c_str(),
                                   file ? save_to_file<cereal_xml_writer>
                                        : save_to_memory<cereal_xml_writer>,
                                   w)
          ->Unit(benchmark::kMillisecond);
#endif
    }
  }
  return tavro_bench::run_benchmarks(argc, argv);
}
