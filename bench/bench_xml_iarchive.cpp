// Loading XML archives: tavro's xml_wiarchive against cereal's XML archive on a narrow stream of
// the same kind, in the same run, each loading what its own writer saved: 100,000 records
// {int id; double x, y; std::string name} in a std::vector, 1,000,000 int32, 100,000 ASCII
// strings, 100,000 wide strings with non-ASCII characters (cereal: the same text, UTF-8, into
// std::string) and 1,000,000 doubles, each value named, from memory (string streams) and from a
// real file (UTF-8, which tavro's stream decodes through the archive's facet). Besides the
// time, each case reports the peak heap one load needs beyond what was allocated before it
// (cereal parses the whole document into memory first) and the document's size in bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <tavro/archive/xml_wiarchive.hpp>

#include "heap_counter.hpp"
#include "ratio_reporter.hpp"
#include "xml_workloads.hpp"

namespace {

using namespace tavro_bench;
using tavro::serialization::make_nvp;

struct tavro_xml_reader {
  using char_type = wchar_t;
  static void load(std::wistream& is, int w) {
    tavro::archive::xml_wiarchive in(is);
    switch (w) {
      case records_workload: {
        std::vector<record> r;
        in >> make_nvp("records", r);
        benchmark::DoNotOptimize(r.data());
        break;
      }
      case int32_workload: {
        std::vector<std::int32_t> v(data().int32s.size());
        for (auto& x : v) in >> make_nvp("value", x);
        benchmark::DoNotOptimize(v.data());
        break;
      }
      case ascii_workload: {
        std::vector<std::string> v(data().strings.size());
        for (auto& x : v) in >> make_nvp("value", x);
        benchmark::DoNotOptimize(v.data());
        break;
      }
      case international_workload: {
        std::vector<std::wstring> v(international().wide.size());
        for (auto& x : v) in >> make_nvp("value", x);
        benchmark::DoNotOptimize(v.data());
        break;
      }
      default: {
        std::vector<double> v(data().doubles.size());
        for (auto& x : v) in >> make_nvp("value", x);
        benchmark::DoNotOptimize(v.data());
      }
    }
  }
};

#ifdef TAVRO_BENCH_HAVE_CEREAL
struct cereal_xml_reader {
  using char_type = char;
  static void load(std::istream& is, int w) {
    cereal::XMLInputArchive in(is);
    switch (w) {
      case records_workload: {
        std::vector<cereal_record> r;
        in(cereal::make_nvp("records", r));
        benchmark::DoNotOptimize(r.data());
        break;
      }
      case int32_workload: {
        std::vector<std::int32_t> v(data().int32s.size());
        for (auto& x : v) in(x);
        benchmark::DoNotOptimize(v.data());
        break;
      }
      case ascii_workload:
      case international_workload: {
        std::vector<std::string> v(data().strings.size());
        for (auto& x : v) in(x);
        benchmark::DoNotOptimize(v.data());
        break;
      }
      default: {
        std::vector<double> v(data().doubles.size());
        for (auto& x : v) in(x);
        benchmark::DoNotOptimize(v.data());
      }
    }
  }
};
#endif

// What a writer saved for each workload, in memory and in a file of its own.
template <class Writer>
struct saved_documents {
  using string_type = std::basic_string<typename Writer::memory_stream::char_type>;
  std::vector<string_type> texts;
  std::vector<std::string> files;

  saved_documents(const char* contender) {
    for (int w = 0; w < 5; ++w) {
      typename Writer::memory_stream os;
      Writer::save(os, w);
      texts.push_back(os.str());
      files.push_back(scratch_file() + "." + contender + "." + std::to_string(w));
      typename Writer::file_stream file(files.back(), std::ios::binary | std::ios::trunc);
      Writer::save(file, w);
    }
  }
  ~saved_documents() {
    for (const auto& f : files) std::remove(f.c_str());
  }
};

std::size_t file_size(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  return static_cast<std::size_t>(file.tellg());
}

// Loads one document per iteration. A memory stream is made, and destroyed, outside the
// timing; a file stream is opened within it.
template <class Reader, class Documents>
void load(benchmark::State& state, const Documents& documents, int w, bool from_file) {
  using char_type = typename Reader::char_type;
  auto load_file = [&] {
    std::basic_ifstream<char_type> is(documents.files[w], std::ios::binary);
    Reader::load(is, w);
  };
  for (auto _ : state) {
    if (from_file) {
      load_file();
    } else {
      state.PauseTiming();
      std::optional<std::basic_istringstream<char_type>> is(std::in_place, documents.texts[w]);
      state.ResumeTiming();
      Reader::load(*is, w);
      state.PauseTiming();
      is.reset();
      state.ResumeTiming();
    }
  }
  // The peak of one load beyond what was in use before it (the memory stream's text included,
  // which is the input's, not the reader's).
  std::optional<std::basic_istringstream<char_type>> is;
  if (!from_file) is.emplace(documents.texts[w]);
  const std::size_t before = heap_in_use();
  reset_heap_peak();
  if (from_file) {
    load_file();
  } else {
    Reader::load(*is, w);
  }
  state.counters["peak_heap_KiB"] = static_cast<double>(heap_peak() - before) / 1024.0;
  state.counters["document_KiB"] = static_cast<double>(file_size(documents.files[w])) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  static const saved_documents<tavro_xml_writer> tavro_documents("tavro");
#ifdef TAVRO_BENCH_HAVE_CEREAL
  static const saved_documents<cereal_xml_writer> cereal_documents("cereal");
#endif
  for (int w = 0; w < 5; ++w) {
    for (const bool file : {false, true}) {
      const std::string prefix =
          std::string("load/") + (file ? "file/" : "memory/") + xml_workload_names[w];
      benchmark::RegisterBenchmark((prefix + "/tavro").c_str(), [=](benchmark::State& state) {
        load<tavro_xml_reader>(state, tavro_documents, w, file);
      })->Unit(benchmark::kMillisecond);
#ifdef TAVRO_BENCH_HAVE_CEREAL
      benchmark::RegisterBenchmark((prefix + "/cereal").c_str(), [=](benchmark::State& state) {
        load<cereal_xml_reader>(state, cereal_documents, w, file);
      })->Unit(benchmark::kMillisecond);
#endif
    }
  }
  return tavro_bench::run_benchmarks(argc, argv);
}
