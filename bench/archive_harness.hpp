// The media and the registration that every archive benchmark shares: each contender saves
// and loads each workload in memory (string streams) and through a real file, and contenders
// of one case run one after the other so that they meet the same machine state. Memory cases
// report the peak heap of one more run beyond what was in use before it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "heap_counter.hpp"
#include "workloads.hpp"

namespace tavro_bench {

/// This library's contender: saves or loads one workload through the archive pair given.
template <class OArchive, class IArchive>
struct archive_contender {
  template <class Stream>
  static void save(Stream& os, int workload) {
    OArchive out(os);
    const auto& d = data();
    switch (workload) {
      case 0: for (const auto v : d.int32s) out << v; break;
      case 1: for (const auto v : d.doubles) out << v; break;
      case 2: for (const auto& s : d.strings) out << s; break;
      case 3: out.save_binary(d.block.data(), d.block.size()); break;
      default: for (const auto& s : d.wide_strings) out << s;
    }
  }
  template <class Stream>
  static void load(Stream& is, int workload) {
    IArchive in(is);
    const auto& d = data();
    switch (workload) {
      case 0: { std::vector<std::int32_t> v(d.int32s.size()); for (auto& x : v) in >> x; benchmark::DoNotOptimize(v.data()); break; }
      case 1: { std::vector<double> v(d.doubles.size()); for (auto& x : v) in >> x; benchmark::DoNotOptimize(v.data()); break; }
      case 2: { std::vector<std::string> v(d.strings.size()); for (auto& x : v) in >> x; benchmark::DoNotOptimize(v.data()); break; }
      case 3: { std::vector<char> v(d.block.size()); in.load_binary(v.data(), v.size()); benchmark::DoNotOptimize(v.data()); break; }
      default: { std::vector<std::wstring> v(d.wide_strings.size()); for (auto& x : v) in >> x; benchmark::DoNotOptimize(v.data()); }
    }
  }
};

template <class Contender, class Char>
void save_to_memory(benchmark::State& state, int workload) {
  auto save_once = [workload] {
    std::basic_ostringstream<Char> os;
    Contender::save(os, workload);
    benchmark::DoNotOptimize(os.tellp());
  };
  for (auto _ : state) save_once();
  report_peak_heap(state, save_once);
}

template <class Contender, class Char>
void load_from_memory(benchmark::State& state, int workload) {
  std::basic_ostringstream<Char> os;
  Contender::save(os, workload);
  const auto saved = os.str();
  for (auto _ : state) {
    // Copying the text into the stream and freeing it are the stream's costs, not the reader's.
    state.PauseTiming();
    std::optional<std::basic_istringstream<Char>> is(std::in_place, saved);
    state.ResumeTiming();
    Contender::load(*is, workload);
    state.PauseTiming();
    is.reset();
    state.ResumeTiming();
  }
  std::basic_istringstream<Char> is(saved);
  report_peak_heap(state, [&] { Contender::load(is, workload); });
}

template <class Contender, class Char>
void save_to_file(benchmark::State& state, int workload) {
  for (auto _ : state) {
    std::basic_ofstream<Char> os(tavro_bench::scratch_file(), std::ios::binary | std::ios::trunc);
    Contender::save(os, workload);
  }
}

template <class Contender, class Char>
void load_from_file(benchmark::State& state, int workload) {
  {
    std::basic_ofstream<Char> os(tavro_bench::scratch_file(), std::ios::binary | std::ios::trunc);
    Contender::save(os, workload);
  }
  for (auto _ : state) {
    std::basic_ifstream<Char> is(tavro_bench::scratch_file(), std::ios::binary);
    Contender::load(is, workload);
  }
}

using benchmark_function = void (*)(benchmark::State&, int);

struct contender {
  const char* name;
  benchmark_function save_memory, load_memory, save_file, load_file;
};

template <class Contender, class Char>
contender make_contender(const char* name) {
  return {name, save_to_memory<Contender, Char>, load_from_memory<Contender, Char>,
          save_to_file<Contender, Char>, load_from_file<Contender, Char>};
}

/// Registers every case of the first `workload_count` workloads: 1M int32, 1M doubles, 100k
/// strings, a 16 MiB block and 100k wide strings.
void register_all(const std::vector<contender>& contenders, int workload_count = 4) {
  static const char* const workloads[] = {"int32", "double", "string", "block16MiB", "wstring"};
  for (int w = 0; w < workload_count; ++w) {
    for (const auto& [direction, medium, pick] :
         {std::tuple{"save", "memory", &contender::save_memory},
          std::tuple{"load", "memory", &contender::load_memory},
          std::tuple{"save", "file", &contender::save_file},
          std::tuple{"load", "file", &contender::load_file}}) {
      for (const contender& c : contenders) {
        const std::string name = std::string(direction) + "/" + medium + "/" + workloads[w] + "/" + c.name;
        benchmark::RegisterBenchmark(name.c_str(), c.*pick, w)->Unit(benchmark::kMillisecond);
      }
    }
  }
}

/// A contender of the benchmarks that measure in memory only.
struct memory_contender {
  const char* name;
  benchmark_function save, load;
};

template <class Contender>
memory_contender make_memory_contender(const char* name) {
  using Char = typename Contender::char_type;
  return {name, save_to_memory<Contender, Char>, load_from_memory<Contender, Char>};
}

/// Registers "save/<name>/<contender>" and "load/<name>/<contender>" for one workload.
inline void register_memory_case(const std::string& name, int workload,
                                 const std::vector<memory_contender>& contenders) {
  for (const bool saving : {true, false}) {
    for (const memory_contender& c : contenders) {
      const std::string full = std::string(saving ? "save/" : "load/") + name + "/" + c.name;
      benchmark::RegisterBenchmark(full.c_str(), saving ? c.save : c.load, workload)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace tavro_bench
