// Runs the registered benchmarks and, after the usual table, prints how this library's time
// compares with each comparison measured in the same run. Benchmarks are named
// "<case>/<contender>"; the contender named "tavro" is compared with every sibling.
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
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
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
  }

private:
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
