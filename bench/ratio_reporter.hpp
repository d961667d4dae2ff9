// Runs the registered benchmarks and, after the usual table, prints how this library's time,
// and its peak heap where a case reports one, compare with each comparison measured in the
// same run. Benchmarks are named "<case>/<contender>"; the contender named "tavro" is compared
// with every sibling, and each of its cases with "/file/" in the name, and those of any
// contender "tavro_<how>" (tavro reading another way), with the same case from "/memory/".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tavro_bench {

class ratio_reporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions, the median stands for the case; otherwise its one run.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate ? run.aggregate_name != "median"
                                            : run.repetitions > 1)
        continue;
      const std::string name = run.run_name.str();
      const std::size_t slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      measure& m = cases_[name.substr(0, slash)][name.substr(slash + 1)];
      m.time = run.GetAdjustedRealTime();
      const auto heap = run.counters.find("peak_heap_KiB");
      if (heap != run.counters.end()) m.peak_heap = heap->second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %-12s %-22s %s\n", "case", "versus", "tavro time / its time",
                "tavro peak heap / its");
    for (const auto& [name, measures] : cases_) {
      const auto ours = measures.find("tavro");
      if (ours == measures.end()) continue;
      for (const auto& [contender, theirs] : measures) {
        if (contender == "tavro" || theirs.time <= 0) continue;
        std::printf("%-40s %-12s %-22.2f", name.c_str(), contender.c_str(),
                    ours->second.time / theirs.time);
        if (ours->second.peak_heap > 0 && theirs.peak_heap > 0)
          std::printf(" %.2f", ours->second.peak_heap / theirs.peak_heap);
        std::printf("\n");
      }
    }
    print_file_over_memory();
  }

private:
  void print_file_over_memory() const {
    static const std::string file = "/file/", memory = "/memory/";
    bool first = true;
    for (const auto& [name, measures] : cases_) {
      const std::size_t at = name.find(file);
      if (at == std::string::npos) continue;
      const auto in_memory = cases_.find(name.substr(0, at) + memory + name.substr(at + file.size()));
      if (in_memory == cases_.end()) continue;
      const auto from_memory = in_memory->second.find("tavro");
      if (from_memory == in_memory->second.end() || from_memory->second.time <= 0) continue;
      // Every way tavro reads the file: "tavro", and any "tavro_<how>" beside it.
      for (const auto& [contender, from_file] : measures) {
        if (contender.rfind("tavro", 0) != 0) continue;
        if (first) std::printf("\n%-53s %s\n", "case", "tavro from a file / from memory");
        first = false;
        std::printf("%-53s %.2f\n", (name + " (" + contender + ")").c_str(),
                    from_file.time / from_memory->second.time);
      }
    }
  }

  // One contender's figures for a case; a peak heap of 0 is one the case does not report.
  struct measure {
    double time = 0;
    double peak_heap = 0;
  };
  std::map<std::string, std::map<std::string, measure>> cases_;
};

/// The benchmark program's main: runs what is registered, then prints the ratios.
inline int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tavro_bench
