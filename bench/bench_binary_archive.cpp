// Binary archives against (a) the floor: the same wide units moved straight through a stream of
// the same kind, in bulk and one value at a time, and (b) cereal's binary archive on a narrow
// stream of the same kind. Each workload is saved and loaded, in memory and through a file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/add_facet.hpp>
#include <tavro/archive/codecvt_null.hpp>

#ifdef TAVRO_BENCH_HAVE_CEREAL
#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>
#endif

#include "ratio_reporter.hpp"
#include "workloads.hpp"

namespace {

using tavro_bench::data;
namespace ar = tavro::archive;

// Saves or loads one workload through an archive-like object with `<<`/`>>`-style calls.
struct tavro_contender {
  template <class Stream>
  static void save(Stream& os, int workload) {
    ar::binary_woarchive out(os);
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
    ar::binary_wiarchive in(is);
    const auto& d = data();
    switch (workload) {
      case 0: { std::vector<std::int32_t> v(d.int32s.size()); for (auto& x : v) in >> x; benchmark::DoNotOptimize(v.data()); break; }
      case 1: { std::vector<double> v(d.doubles.size()); for (auto& x : v) in >> x; benchmark::DoNotOptimize(v.data()); break; }
      case 2: { std::vector<std::string> v(d.strings.size()); for (auto& x : v) in >> x; benchmark::DoNotOptimize(v.data()); break; }
      default: { std::vector<char> v(d.block.size()); in.load_binary(v.data(), v.size()); benchmark::DoNotOptimize(v.data()); }
    }
  }
};

// The same units, one stream-buffer call per value: what any archive must at least do.
struct per_value_floor {
  // The archive's facet, so that a file receives the same bytes.
  template <class Stream>
  static void imbue_null_facet(Stream& s) {
    std::unique_ptr<std::locale> l(ar::add_facet(std::locale::classic(), new ar::codecvt_null<wchar_t>));
    s.imbue(*l);
  }
  template <class Stream>
  static void save(Stream& os, int workload) {
    imbue_null_facet(os);
    auto& buffer = *os.rdbuf();
    const auto& d = data();
    auto put = [&](const void* p, std::size_t bytes) {
      buffer.sputn(static_cast<const wchar_t*>(p), static_cast<std::streamsize>((bytes + 3) / 4));
    };
    switch (workload) {
      case 0: for (const auto& v : d.int32s) put(&v, 4); break;
      case 1: for (const auto& v : d.doubles) put(&v, 8); break;
      case 2: for (const auto& s : d.strings) { const std::size_t n = s.size(); put(&n, 8); wchar_t u[8] = {}; std::memcpy(u, s.data(), n); put(u, n); } break;
      default: put(d.block.data(), d.block.size());
    }
    os.flush();
  }
  template <class Stream>
  static void load(Stream& is, int workload) {
    imbue_null_facet(is);
    auto& buffer = *is.rdbuf();
    const auto& d = data();
    auto get = [&](void* p, std::size_t bytes) {
      buffer.sgetn(static_cast<wchar_t*>(p), static_cast<std::streamsize>((bytes + 3) / 4));
    };
    switch (workload) {
      case 0: { std::vector<std::int32_t> v(d.int32s.size()); for (auto& x : v) get(&x, 4); benchmark::DoNotOptimize(v.data()); break; }
      case 1: { std::vector<double> v(d.doubles.size()); for (auto& x : v) get(&x, 8); benchmark::DoNotOptimize(v.data()); break; }
      case 2: { std::vector<std::string> v(d.strings.size()); for (auto& x : v) { std::size_t n; get(&n, 8); wchar_t u[8]; get(u, n); x.assign(reinterpret_cast<const char*>(u), n); } benchmark::DoNotOptimize(v.data()); break; }
      default: { std::vector<char> v(d.block.size()); get(v.data(), v.size()); benchmark::DoNotOptimize(v.data()); }
    }
  }
};

#ifdef TAVRO_BENCH_HAVE_CEREAL
struct cereal_contender {
  template <class Stream>
  static void save(Stream& os, int workload) {
    cereal::BinaryOutputArchive out(os);
    const auto& d = data();
    switch (workload) {
      case 0: for (const auto v : d.int32s) out(v); break;
      case 1: for (const auto v : d.doubles) out(v); break;
      case 2: for (const auto& s : d.strings) out(s); break;
      default: out(cereal::binary_data(d.block.data(), d.block.size()));
    }
  }
  template <class Stream>
  static void load(Stream& is, int workload) {
    cereal::BinaryInputArchive in(is);
    const auto& d = data();
    switch (workload) {
      case 0: { std::vector<std::int32_t> v(d.int32s.size()); for (auto& x : v) in(x); benchmark::DoNotOptimize(v.data()); break; }
      case 1: { std::vector<double> v(d.doubles.size()); for (auto& x : v) in(x); benchmark::DoNotOptimize(v.data()); break; }
      case 2: { std::vector<std::string> v(d.strings.size()); for (auto& x : v) in(x); benchmark::DoNotOptimize(v.data()); break; }
      default: { std::vector<char> v(d.block.size()); in(cereal::binary_data(v.data(), v.size())); benchmark::DoNotOptimize(v.data()); }
    }
  }
};
#endif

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
    state.PauseTiming();
    std::basic_istringstream<Char> is(saved);
    state.ResumeTiming();
    Contender::load(is, workload);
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

// Contenders of one case run one after the other, so that they meet the same machine state.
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

}  // namespace

int main(int argc, char** argv) {
  tavro_bench::prepare_machine();
  register_all({make_contender<tavro_contender, wchar_t>("tavro"),
                make_contender<per_value_floor, wchar_t>("floor"),
#ifdef TAVRO_BENCH_HAVE_CEREAL
                make_contender<cereal_contender, char>("cereal"),
#endif
  });
  return tavro_bench::run_benchmarks(argc, argv);
}
