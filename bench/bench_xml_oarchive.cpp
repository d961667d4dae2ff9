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

#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/vector.hpp>

#ifdef TAVRO_BENCH_HAVE_CEREAL
#include <cereal/archives/xml.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#endif

#include "heap_counter.hpp"
#include "ratio_reporter.hpp"
#include "workloads.hpp"

namespace {

namespace ar = tavro::archive;
using tavro::serialization::make_nvp;
using tavro_bench::data;

struct record {
  int id = 0;
  double x = 0, y = 0;
  std::string name;
  template <class Archive>
  void serialize(Archive& a, const unsigned int) {
    a & TAVRO_NVP(id) & TAVRO_NVP(x) & TAVRO_NVP(y) & TAVRO_NVP(name);
  }
};

struct cereal_record {
  int id = 0;
  double x = 0, y = 0;
  std::string name;
  template <class Archive>
  void serialize(Archive& a) {
    a(CEREAL_NVP(id), CEREAL_NVP(x), CEREAL_NVP(y), CEREAL_NVP(name));
  }
};

using tavro_bench::records;

// The ASCII strings with every fourth letter replaced by a non-ASCII character (accented Latin,
// CJK, one above U+FFFF), as wide strings and as the same text in UTF-8.
struct international_strings {
  std::vector<std::wstring> wide;
  std::vector<std::string> utf8;
};
const international_strings& international() {
  static const international_strings made = [] {
    static const wchar_t* const wide_letters[] = {L"\u00e9", L"\u00fc", L"\u4e16", L"\U0001F600"};
    static const char* const utf8_letters[] = {"\xc3\xa9", "\xc3\xbc", "\xe4\xb8\x96",
                                               "\xf0\x9f\x98\x80"};
    international_strings s;
    for (const std::string& ascii : data().strings) {
      std::wstring wide;
      std::string utf8;
      for (std::size_t i = 0; i != ascii.size(); ++i) {
        if (i % 4 == 3) {
          wide += wide_letters[(i / 4) % 4];
          utf8 += utf8_letters[(i / 4) % 4];
        } else {
          wide += static_cast<wchar_t>(ascii[i]);
          utf8 += ascii[i];
        }
      }
      s.wide.push_back(std::move(wide));
      s.utf8.push_back(std::move(utf8));
    }
    return s;
  }();
  return made;
}

enum workload { records_workload, int32_workload, ascii_workload, international_workload };

struct tavro_contender {
  using memory_stream = std::wostringstream;
  using file_stream = std::wofstream;
  static void save(std::wostream& os, int w) {
    ar::xml_woarchive out(os);
    switch (w) {
      case records_workload: out << make_nvp("records", records<record>()); break;
      case int32_workload: for (const auto& v : data().int32s) out << make_nvp("value", v); break;
      case ascii_workload: for (const auto& s : data().strings) out << make_nvp("value", s); break;
      default: for (const auto& s : international().wide) out << make_nvp("value", s);
    }
  }
};

#ifdef TAVRO_BENCH_HAVE_CEREAL
struct cereal_contender {
  using memory_stream = std::ostringstream;
  using file_stream = std::ofstream;
  static void save(std::ostream& os, int w) {
    cereal::XMLOutputArchive out(os);
    switch (w) {
      case records_workload: out(cereal::make_nvp("records", records<cereal_record>())); break;
      case int32_workload: for (const auto& v : data().int32s) out(cereal::make_nvp("value", v)); break;
      case ascii_workload: for (const auto& s : data().strings) out(cereal::make_nvp("value", s)); break;
      default: for (const auto& s : international().utf8) out(cereal::make_nvp("value", s));
    }
  }  // cereal writes the document out here
};
#endif

// The heap one save needs beyond what was in use before it, measured once outside the timing.
template <class Save>
void report_peak_heap(benchmark::State& state, Save save) {
  const std::size_t before = tavro_bench::heap_in_use();
  tavro_bench::reset_heap_peak();
  save();
  state.counters["peak_heap_KiB"] =
      static_cast<double>(tavro_bench::heap_peak() - before) / 1024.0;
}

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
  records<cereal_record>();
  international();
  static const char* const names[] = {"records100k", "int32x1M", "ascii_strings100k",
                                      "international_strings100k"};
  for (int w = 0; w < 4; ++w) {
    for (const bool file : {false, true}) {
      const std::string prefix = std::string("save/") + (file ? "file/" : "memory/") + names[w];
      benchmark::RegisterBenchmark((prefix + "/tavro").c_str(),
                                   file ? save_to_file<tavro_contender>
                                        : save_to_memory<tavro_contender>,
                                   w)
          ->Unit(benchmark::kMillisecond);
#ifdef TAVRO_BENCH_HAVE_CEREAL
      benchmark::RegisterBenchmark((prefix + "/cereal").c_str(),
                                   file ? save_to_file<cereal_contender>
                                        : save_to_memory<cereal_contender>,
                                   w)
          ->Unit(benchmark::kMillisecond);
#endif
    }
  }
  return tavro_bench::run_benchmarks(argc, argv);
}
