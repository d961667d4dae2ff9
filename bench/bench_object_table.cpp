// The output archive's table of tracked objects on address layouts that crowd a table keyed by
// the address's low bits: objects 1 MiB apart, pointers to consecutive 4-byte elements, and a
// heap whose addresses come back round after round. Each layout is saved at 10k, 100k and 1M
// objects; the counter ns_per_object should stay flat across the sizes. tavro's binary archive
// saves raw pointers (the recycled rounds: temporary vectors of tracked objects); cereal's
// binary archive saves non-owning shared pointers to the same addresses, which its own table of
// pointers tracks.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include <tavro/archive/binary_woarchive.hpp>

#ifdef TAVRO_BENCH_HAVE_CEREAL
#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/vector.hpp>
#endif

#include "address_patterns.hpp"
#include "ratio_reporter.hpp"

namespace bench {
namespace {

namespace ar = tavro::archive;
using tavro_test::marker;
using tavro_test::tracked_cell;

constexpr std::size_t largest = 1000000;
constexpr std::size_t round_size = 1000;

const tavro_test::spaced_markers& spaced() {
  static const tavro_test::spaced_markers made(largest);
  return made;
}
const std::vector<int>& values() {
  static const std::vector<int> made(largest);
  return made;
}

// Takes what it is given into one small buffer, over and over, so that the stream's growth is
// not measured.
template <class Char>
class discarding_buffer : public std::basic_streambuf<Char> {
public:
  using int_type = typename std::basic_streambuf<Char>::int_type;
  using traits_type = typename std::basic_streambuf<Char>::traits_type;

  discarding_buffer() { this->setp(space_, space_ + sizeof space_ / sizeof space_[0]); }
  std::streamsize written() const { return written_ + (this->pptr() - this->pbase()); }

protected:
  int_type overflow(int_type c) override {
    written_ += this->pptr() - this->pbase() + 1;
    this->setp(space_, space_ + sizeof space_ / sizeof space_[0]);
    return traits_type::not_eof(c);
  }

private:
  Char space_[4096];
  std::streamsize written_ = 0;
};

enum layout { spaced_1mib, consecutive_ints, recycled_heap };

void tavro_save(benchmark::State& state, layout which, std::size_t count) {
  const std::vector<const int*> elements = tavro_test::pointers_to_each(values());
  for (auto _ : state) {
    discarding_buffer<wchar_t> sink;
    std::wostream os(&sink);
    ar::binary_woarchive out(os);
    switch (which) {
      case spaced_1mib: for (std::size_t i = 0; i != count; ++i) out << spaced().pointers()[i]; break;
      case consecutive_ints: for (std::size_t i = 0; i != count; ++i) out << elements[i]; break;
      case recycled_heap: tavro_test::save_recycled_rounds(out, count, round_size); break;
    }
    benchmark::DoNotOptimize(sink.written());
  }
  state.counters["ns_per_object"] = benchmark::Counter(
      static_cast<double>(count) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#ifdef TAVRO_BENCH_HAVE_CEREAL
struct cereal_marker {
  template <class Archive>
  void serialize(Archive&) {}
};
struct cereal_cell {
  int value = 0;
  template <class Archive>
  void serialize(Archive& ar) {
    ar(value);
  }
};

// A shared pointer to `p` that owns nothing.
template <class T>
std::shared_ptr<const T> alias(const void* p) {
  return std::shared_ptr<const T>(std::shared_ptr<void>(), static_cast<const T*>(p));
}

void cereal_save(benchmark::State& state, layout which, std::size_t count) {
  std::vector<std::shared_ptr<const cereal_marker>> markers;
  std::vector<std::shared_ptr<const int>> elements;
  if (which == spaced_1mib)
    for (std::size_t i = 0; i != count; ++i) markers.push_back(alias<cereal_marker>(spaced().pointers()[i]));
  if (which == consecutive_ints)
    for (std::size_t i = 0; i != count; ++i) elements.push_back(alias<int>(&values()[i]));
  for (auto _ : state) {
    discarding_buffer<char> sink;
    std::ostream os(&sink);
    cereal::BinaryOutputArchive out(os);
    switch (which) {
      case spaced_1mib: for (const auto& p : markers) out(p); break;
      case consecutive_ints: for (const auto& p : elements) out(p); break;
      case recycled_heap:
        for (std::size_t saved = 0; saved < count; saved += round_size) {
          const std::vector<cereal_cell> round(round_size);
          std::vector<std::shared_ptr<const cereal_cell>> pointers;
          for (const cereal_cell& c : round) pointers.push_back(alias<cereal_cell>(&c));
          out(pointers);
        }
        break;
    }
    benchmark::DoNotOptimize(sink.written());
  }
  state.counters["ns_per_object"] = benchmark::Counter(
      static_cast<double>(count) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
#endif

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const std::pair<const char*, layout> layouts[] = {
      {"spaced1MiB", spaced_1mib}, {"consecutive_ints", consecutive_ints},
      {"recycled_heap", recycled_heap}};
  for (const auto& [name, which] : layouts) {
    for (const std::size_t count : {std::size_t{10000}, std::size_t{100000}, largest}) {
      const std::string base = "save/" + std::string(name) + "/" + std::to_string(count);
      benchmark::RegisterBenchmark((base + "/tavro").c_str(), tavro_save, which, count)
          ->Unit(benchmark::kMillisecond);
#ifdef TAVRO_BENCH_HAVE_CEREAL
      benchmark::RegisterBenchmark((base + "/cereal_binary").c_str(), cereal_save, which, count)
          ->Unit(benchmark::kMillisecond);
#endif
    }
  }
  return tavro_bench::run_benchmarks(argc, argv);
}
