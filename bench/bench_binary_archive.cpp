// Binary archives against (a) the floor: the same wide units moved straight through a stream of
// the same kind, in bulk and one value at a time, and (b) cereal's binary archive on a narrow
// stream of the same kind. Each workload is saved and loaded, in memory and through a file.
// The floor's block is the archive's header and the block, the very units the archive writes:
// a few units past 16 MiB make a growing string buffer double its 16 MiB once more, which is the
// stream's cost, not the writer's.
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

#include "archive_harness.hpp"
#include "ratio_reporter.hpp"

namespace {

using tavro_bench::data;
namespace ar = tavro::archive;

// The same units, one stream-buffer call per value: what any archive must at least do.
struct per_value_floor {
  // The units of an archive's header, as binary_woarchive writes them.
  static const std::wstring& header() {
    static const std::wstring units = [] {
      std::wostringstream os;
      { ar::binary_woarchive empty(os); }
      return os.str();
    }();
    return units;
  }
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
      case 3: put(header().data(), header().size() * 4); put(d.block.data(), d.block.size()); break;
      default: for (const auto& s : d.wide_strings) { const std::size_t n = s.size(); put(&n, 8); put(s.data(), n * 4); }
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
      case 3: { std::wstring h(header().size(), L'\0'); get(&h[0], h.size() * 4); std::vector<char> v(d.block.size()); get(v.data(), v.size()); benchmark::DoNotOptimize(v.data()); break; }
      default: { std::vector<std::wstring> v(d.wide_strings.size()); for (auto& x : v) { std::size_t n; get(&n, 8); x.resize(n); get(&x[0], n * 4); } benchmark::DoNotOptimize(v.data()); }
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
      case 3: out(cereal::binary_data(d.block.data(), d.block.size())); break;
      default: for (const auto& s : d.wide_strings) out(s);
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
      case 3: { std::vector<char> v(d.block.size()); in(cereal::binary_data(v.data(), v.size())); benchmark::DoNotOptimize(v.data()); break; }
      default: { std::vector<std::wstring> v(d.wide_strings.size()); for (auto& x : v) in(x); benchmark::DoNotOptimize(v.data()); }
    }
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  tavro_bench::prepare_machine();
  per_value_floor::header();
  using tavro_bench::make_contender;
  tavro_bench::register_all({make_contender<tavro_bench::archive_contender<ar::binary_woarchive, ar::binary_wiarchive>, wchar_t>("tavro"),
                make_contender<per_value_floor, wchar_t>("floor"),
#ifdef TAVRO_BENCH_HAVE_CEREAL
                make_contender<cereal_contender, char>("cereal"),
#endif
  }, 5);
  return tavro_bench::run_benchmarks(argc, argv);
}
