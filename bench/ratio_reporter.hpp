// Runs the registered benchmarks and, after the usual table, prints how this library's time
// compares with each comparison measured in the same run. Benchmarks are named
// "<case>/<contender>"; the contender named "tavro" is compared with every sibling, and each
// of its cases with "/file/" in the name with the same case from "/memory/".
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
      cases_[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %-12s %s\n", "case", "versus", "tavro time / its time");
    for (const auto& [name, times] : cases_) {
      const auto ours = times.find("tavro");
      if (ours == times.end()) continue;
      for (const auto& [contender, time] : times) {
        if (contender == "tavro" || time <= 0) continue;
        std::printf("%-40s %-12s %.2f\n", name.c_str(), contender.c_str(), ours->second / time);
      }
    }
    print_file_over_memory();
  }

private:
  void print_file_over_memory() const {
    static const std::string file = "/file/", memory = "/memory/";
    bool first = true;
    for (const auto& [name, times] : cases_) {
      const std::size_t at = name.find(file);
      if (at == std::string::npos) continue;
      const auto in_memory = cases_.find(name.substr(0, at) + memory + name.substr(at + file.size()));
      if (in_memory == cases_.end()) continue;
      const auto from_file = times.find("tavro"), from_memory = in_memory->second.find("tavro");
      if (from_file == times.end() || from_memory == in_memory->second.end() ||
          from_memory->second <= 0)
        continue;
      if (first) std::printf("\n%-53s %s\n", "case", "tavro from a file / from memory");
      first = false;
      std::printf("%-53s %.2f\n", name.c_str(), from_file->second / from_memory->second);
    }
  }

  std::map<std::string, std::map<std::string, double>> cases_;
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
