// The media and the registration that every archive benchmark shares: each contender saves
// and loads each workload in memory (string streams) and through a real file, and contenders
// of one case run one after the other so that they meet the same machine state.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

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
      default: out.save_binary(d.block.data(), d.block.size());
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
      default: { std::vector<char> v(d.block.size()); in.load_binary(v.data(), v.size()); benchmark::DoNotOptimize(v.data()); }
    }
  }
};

template <class Contender, class Char>
void save_to_memory(benchmark::State& state, int workload) {
  for (auto _ : state) {
    std::basic_ostringstream<Char> os;
    Contender::save(os, workload);
    benchmark::DoNotOptimize(os.tellp());
  }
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

void register_all(const std::vector<contender>& contenders) {
  static const char* const workloads[] = {"int32", "double", "string", "block16MiB"};
  for (int w = 0; w < 4; ++w) {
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
