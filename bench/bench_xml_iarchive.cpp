// Loading XML archives: tavro's xml_wiarchive against cereal's XML archive, on the same data
// in the same run, from memory (string streams) and from a real file (UTF-8 through the
// archive's facet; cereal reads its narrow file as it is). Workloads: 100,000 records
// {int id; double x, y; std::string name;} in a std::vector, 1,000,000 int32, 1,000,000
// doubles, 100,000 ASCII strings into std::string, and 100,000 strings with non-ASCII
// characters into std::wstring (cereal: the same text, UTF-8, into std::string). Each load
// also reports its peak heap beyond what was allocated before it began ("peak_heap_MiB") and
// the document's size ("document_MiB").
#include <benchmark/benchmark.h>

#include <malloc.h>  // malloc_usable_size: the heap counter below

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/detail/utf8_codecvt_facet.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/vector.hpp>

#ifdef TAVRO_BENCH_HAVE_CEREAL
#include <cereal/archives/xml.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#endif

#include "ratio_reporter.hpp"
#include "workloads.hpp"

// Every allocation of the program passes here, so that a load's peak heap can be read.
namespace {
std::size_t heap_in_use = 0;
std::size_t heap_peak = 0;
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  heap_in_use += malloc_usable_size(p);
  if (heap_in_use > heap_peak) heap_peak = heap_in_use;
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  heap_in_use -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace ar = tavro::archive;
using tavro::serialization::make_nvp;
using tavro_bench::data;

enum workload { records_workload, int32_workload, double_workload, string_workload, wide_workload };
const char* const workload_names[] = {"records", "int32", "double", "string", "wide_string"};

struct record {
  int id = 0;
  double x = 0, y = 0;
  std::string name;
  template <class Archive>
  void serialize(Archive& a, const unsigned int) {
    a & TAVRO_NVP(id) & TAVRO_NVP(x) & TAVRO_NVP(y) & TAVRO_NVP(name);
  }
};
#ifdef TAVRO_BENCH_HAVE_CEREAL
struct cereal_record {
  int id = 0;
  double x = 0, y = 0;
  std::string name;
  template <class Archive>
  void serialize(Archive& a) {
    a(CEREAL_NVP(id), CEREAL_NVP(x), CEREAL_NVP(y), CEREAL_NVP(name));
  }
};
#endif

template <class Record>
std::vector<Record> make_records() {
  const auto& d = data();
  std::vector<Record> r(100000);
  for (std::size_t i = 0; i != r.size(); ++i) {
    r[i].id = d.int32s[i];
    r[i].x = d.doubles[2 * i];
    r[i].y = d.doubles[2 * i + 1];
    r[i].name = d.strings[i];
  }
  return r;
}

// The strings with some letters moved out of ASCII: Latin-1, Greek and CJK.
const std::vector<std::wstring>& wide_strings() {
  static const std::vector<std::wstring> made = [] {
    std::vector<std::wstring> w;
    for (const std::string& s : data().strings) {
      std::wstring t;
      for (std::size_t i = 0; i != s.size(); ++i) {
        const wchar_t c = static_cast<wchar_t>(s[i]);
        switch (i % 4) {
          case 1: t += static_cast<wchar_t>(0xE0 + (c - L'a')); break;
          case 2: t += static_cast<wchar_t>(0x3B1 + (c - L'a') % 24); break;
          case 3: t += static_cast<wchar_t>(0x4E00 + (c - L'a')); break;
          default: t += c;
        }
      }
      w.push_back(std::move(t));
    }
    return w;
  }();
  return made;
}

std::string utf8_of(const std::wstring& text) {
  const ar::detail::utf8_codecvt_facet facet(1);
  std::mbstate_t state{};
  std::string out(text.size() * 4 + 1, '\0');
  const wchar_t* from_next = nullptr;
  char* to_next = nullptr;
  facet.out(state, text.data(), text.data() + text.size(), from_next, &out[0],
            &out[0] + out.size(), to_next);
  out.resize(static_cast<std::size_t>(to_next - out.data()));
  return out;
}

// The documents xml_woarchive writes for each workload, laid out as it lays them out.
std::wstring tavro_document(int w) {
  const auto& d = data();
  std::wstring doc =
      L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
      L"<!DOCTYPE tavro_serialization>\n<tavro_serialization signature=\"tavro_archive\" "
      L"version=\"1\">\n";
  char number[32];
  auto real = [&](double v) {
    std::snprintf(number, sizeof number, "%.17g", v);
    return std::wstring(number, number + std::strlen(number));
  };
  switch (w) {
    case records_workload: {
      doc += L"<records class_id=\"0\" tracking_level=\"0\" version=\"0\">\n\t<count>100000</count>";
      for (std::size_t i = 0; i != 100000; ++i) {
        doc += i == 0 ? L"\n\t<item class_id=\"1\" tracking_level=\"0\" version=\"0\">" : L"\n\t<item>";
        doc += L"\n\t\t<id>" + std::to_wstring(d.int32s[i]) + L"</id>";
        doc += L"\n\t\t<x>" + real(d.doubles[2 * i]) + L"</x>";
        doc += L"\n\t\t<y>" + real(d.doubles[2 * i + 1]) + L"</y>";
        doc += L"\n\t\t<name>" + std::wstring(d.strings[i].begin(), d.strings[i].end()) + L"</name>";
        doc += L"\n\t</item>";
      }
      doc += L"\n</records>\n";
      break;
    }
    case int32_workload:
      for (const auto v : d.int32s) doc += L"<v>" + std::to_wstring(v) + L"</v>\n";
      break;
    case double_workload:
      for (const auto v : d.doubles) doc += L"<v>" + real(v) + L"</v>\n";
      break;
    case string_workload:
      for (const auto& s : d.strings) doc += L"<s>" + std::wstring(s.begin(), s.end()) + L"</s>\n";
      break;
    default:
      for (const auto& s : wide_strings()) doc += L"<s>" + s + L"</s>\n";
  }
  return doc + L"</tavro_serialization>\n";
}

void tavro_load(std::wistream& is, int w) {
  ar::xml_wiarchive in(is);
  switch (w) {
    case records_workload: {
      std::vector<record> r;
      in >> make_nvp("records", r);
      benchmark::DoNotOptimize(r.data());
      break;
    }
    case int32_workload: {
      std::vector<std::int32_t> v(data().int32s.size());
      for (auto& x : v) in >> make_nvp("v", x);
      benchmark::DoNotOptimize(v.data());
      break;
    }
    case double_workload: {
      std::vector<double> v(data().doubles.size());
      for (auto& x : v) in >> make_nvp("v", x);
      benchmark::DoNotOptimize(v.data());
      break;
    }
    case string_workload: {
      std::vector<std::string> v(data().strings.size());
      for (auto& x : v) in >> make_nvp("s", x);
      benchmark::DoNotOptimize(v.data());
      break;
    }
    default: {
      std::vector<std::wstring> v(wide_strings().size());
      for (auto& x : v) in >> make_nvp("s", x);
      benchmark::DoNotOptimize(v.data());
    }
  }
}

#ifdef TAVRO_BENCH_HAVE_CEREAL
std::string cereal_document(int w) {
  std::ostringstream os;
  {
    cereal::XMLOutputArchive out(os);
    const auto& d = data();
    switch (w) {
      case records_workload: out(cereal::make_nvp("records", make_records<cereal_record>())); break;
      case int32_workload: for (const auto v : d.int32s) out(v); break;
      case double_workload: for (const auto v : d.doubles) out(v); break;
      case string_workload: for (const auto& s : d.strings) out(s); break;
      default: for (const auto& s : wide_strings()) out(utf8_of(s));
    }
  }
  return os.str();
}

void cereal_load(std::istream& is, int w) {
  cereal::XMLInputArchive in(is);
  switch (w) {
    case records_workload: {
      std::vector<cereal_record> r;
      in(r);
      benchmark::DoNotOptimize(r.data());
      break;
    }
    case int32_workload: {
      std::vector<std::int32_t> v(data().int32s.size());
      for (auto& x : v) in(x);
      benchmark::DoNotOptimize(v.data());
      break;
    }
    case double_workload: {
      std::vector<double> v(data().doubles.size());
      for (auto& x : v) in(x);
      benchmark::DoNotOptimize(v.data());
      break;
    }
    default: {
      std::vector<std::string> v(data().strings.size());
      for (auto& x : v) in(x);
      benchmark::DoNotOptimize(v.data());
    }
  }
}
#endif

// One scratch file per contender and workload, written once.
std::string file_of(const char* contender, int w) {
  return tavro_bench::scratch_file() + "." + contender + "." + workload_names[w];
}

struct removed_at_exit {
  std::vector<std::string> paths;
  ~removed_at_exit() {
    for (const auto& p : paths) std::remove(p.c_str());
  }
} scratch_files;

template <class Char, class Load>
void measure(benchmark::State& state, const std::basic_string<Char>* document, const std::string* path,
             Load load, int w, std::size_t document_bytes) {
  std::size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<std::basic_istringstream<Char>> memory;
    std::optional<std::basic_ifstream<Char>> file;
    if (document != nullptr) memory.emplace(*document);
    const std::size_t before = heap_in_use;
    heap_peak = heap_in_use;
    state.ResumeTiming();
    if (document != nullptr) {
      load(*memory, w);
    } else {
      file.emplace(*path, std::ios::binary);
      load(*file, w);
    }
    state.PauseTiming();
    peak = std::max(peak, heap_peak - before);
    memory.reset();
    file.reset();
    state.ResumeTiming();
  }
  state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["document_MiB"] = static_cast<double>(document_bytes) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  // Documents stay alive for the whole run; they are made before any measurement.
  static std::vector<std::wstring> tavro_documents;
  static std::vector<std::string> tavro_files;
#ifdef TAVRO_BENCH_HAVE_CEREAL
  static std::vector<std::string> cereal_documents;
  static std::vector<std::string> cereal_files;
#endif
  for (int w = 0; w < 5; ++w) {
    tavro_documents.push_back(tavro_document(w));
    tavro_files.push_back(file_of("tavro", w));
    std::ofstream(tavro_files.back(), std::ios::binary) << utf8_of(tavro_documents.back());
    scratch_files.paths.push_back(tavro_files.back());
#ifdef TAVRO_BENCH_HAVE_CEREAL
    cereal_documents.push_back(cereal_document(w));
    cereal_files.push_back(file_of("cereal", w));
    std::ofstream(cereal_files.back(), std::ios::binary) << cereal_documents.back();
    scratch_files.paths.push_back(cereal_files.back());
#endif
  }
  for (int w = 0; w < 5; ++w) {
    const std::size_t tavro_bytes = utf8_of(tavro_documents[w]).size();
    for (const bool in_memory : {true, false}) {
      const std::string name =
          std::string("load/") + (in_memory ? "memory/" : "file/") + workload_names[w] + "/";
      benchmark::RegisterBenchmark((name + "tavro").c_str(), [=](benchmark::State& state) {
        measure<wchar_t>(state, in_memory ? &tavro_documents[w] : nullptr, &tavro_files[w],
                         tavro_load, w, tavro_bytes);
      })->Unit(benchmark::kMillisecond);
#ifdef TAVRO_BENCH_HAVE_CEREAL
      benchmark::RegisterBenchmark((name + "cereal").c_str(), [=](benchmark::State& state) {
        measure<char>(state, in_memory ? &cereal_documents[w] : nullptr, &cereal_files[w],
                      cereal_load, w, cereal_documents[w].size());
      })->Unit(benchmark::kMillisecond);
#endif
    }
  }
  return tavro_bench::run_benchmarks(argc, argv);
}
