// Pointers against cereal on the same data, in the same run: a graph of 100,000 nodes whose
// children are shared (std::shared_ptr), and a polymorphic list of 100,000 objects of three
// registered classes (std::unique_ptr to their base), saved and loaded through tavro's binary,
// text and XML archives and cereal's binary, JSON and XML archives. Each case pairs tavro's
// binary with cereal's binary, text with JSON, XML with XML; the table at the end gives
// tavro's time over cereal's.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>

#include "archive_harness.hpp"
#include "pointer_workloads.hpp"
#include "ratio_reporter.hpp"

namespace bench {
namespace {

namespace ar = tavro::archive;
using tavro::serialization::make_nvp;

using tavro_shapes = std::vector<std::unique_ptr<shape>>;

// Each contender saves one workload (0: graph, 1: shapes) into a fresh stream, and loads it
// back from a stream holding what it saved.
template <class OArchive, class IArchive>
struct tavro_contender {
  using char_type = wchar_t;
  static void save(std::wostream& os, int workload) {
    OArchive out(os);
    if (workload == 0) {
      out << make_nvp("graph", graph<node>());
    } else {
      out << make_nvp("shapes", shapes<shape, circle, rectangle, triangle>());
    }
  }
  static void load(std::wistream& is, int workload) {
    IArchive in(is);
    if (workload == 0) {
      std::vector<std::shared_ptr<node>> g;
      in >> make_nvp("graph", g);
      benchmark::DoNotOptimize(g.data());
    } else {
      tavro_shapes s;
      in >> make_nvp("shapes", s);
      benchmark::DoNotOptimize(s.data());
    }
  }
};
using tavro_binary = tavro_contender<ar::binary_woarchive, ar::binary_wiarchive>;
using tavro_text = tavro_contender<ar::text_woarchive, ar::text_wiarchive>;
using tavro_xml = tavro_contender<ar::xml_woarchive, ar::xml_wiarchive>;

#ifdef TAVRO_BENCH_HAVE_CEREAL
template <class OArchive, class IArchive>
struct cereal_contender {
  using char_type = char;
  static void save(std::ostream& os, int workload) {
    OArchive out(os);
    if (workload == 0) {
      out(cereal::make_nvp("graph", graph<cereal_node>()));
    } else {
      out(cereal::make_nvp(
          "shapes", shapes<cereal_shape, cereal_circle, cereal_rectangle, cereal_triangle>()));
    }
  }
  static void load(std::istream& is, int workload) {
    IArchive in(is);
    if (workload == 0) {
      std::vector<std::shared_ptr<cereal_node>> g;
      in(cereal::make_nvp("graph", g));
      benchmark::DoNotOptimize(g.data());
    } else {
      std::vector<std::unique_ptr<cereal_shape>> s;
      in(cereal::make_nvp("shapes", s));
      benchmark::DoNotOptimize(s.data());
    }
  }
};
using cereal_binary = cereal_contender<cereal::BinaryOutputArchive, cereal::BinaryInputArchive>;
using cereal_json = cereal_contender<cereal::JSONOutputArchive, cereal::JSONInputArchive>;
using cereal_xml = cereal_contender<cereal::XMLOutputArchive, cereal::XMLInputArchive>;
#endif

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  using tavro_bench::make_memory_contender;
  tavro_bench::prepare_machine();
  for (const int workload : {0, 1}) {
    const std::string name = workload == 0 ? "graph100k" : "shapes100k";
    const std::pair<const char*, std::vector<tavro_bench::memory_contender>> cases[] = {
        {"/binary", {make_memory_contender<tavro_binary>("tavro"),
#ifdef TAVRO_BENCH_HAVE_CEREAL
                     make_memory_contender<cereal_binary>("cereal_binary"),
#endif
                    }},
        {"/text", {make_memory_contender<tavro_text>("tavro"),
#ifdef TAVRO_BENCH_HAVE_CEREAL
                   make_memory_contender<cereal_json>("cereal_json"),
#endif
                  }},
        {"/xml", {make_memory_contender<tavro_xml>("tavro"),
#ifdef TAVRO_BENCH_HAVE_CEREAL
                  make_memory_contender<cereal_xml>("cereal_xml"),
#endif
                 }},
    };
    for (const auto& [format, contenders] : cases)
      tavro_bench::register_memory_case(name + format, workload, contenders);
  }
  return tavro_bench::run_benchmarks(argc, argv);
}
