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
#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/export.hpp>
#include <tavro/serialization/shared_ptr.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/vector.hpp>

#ifdef TAVRO_BENCH_HAVE_CEREAL
#include <cereal/archives/binary.hpp>
#include <cereal/archives/json.hpp>
#include <cereal/archives/xml.hpp>
#include <cereal/types/base_class.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/vector.hpp>
#endif

#include "archive_harness.hpp"
#include "ratio_reporter.hpp"
#include "workloads.hpp"

namespace bench {

constexpr std::size_t object_count = 100000;

// The graph: node i shares its children i / 2 and i / 3 with the other nodes that name them.
// Children come before their parents in the list, so saving recurses no deeper than one node.
struct node {
  int value = 0;
  std::shared_ptr<node> left, right;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value) & TAVRO_NVP(left) & TAVRO_NVP(right);
  }
};

struct shape {
  virtual ~shape() = default;
  virtual double area() const = 0;
  int colour = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(colour);
  }
};
struct circle : shape {
  double radius = 0;
  double area() const override { return 3 * radius * radius; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape) & TAVRO_NVP(radius);
  }
};
struct rectangle : shape {
  double width = 0, height = 0;
  double area() const override { return width * height; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape) & TAVRO_NVP(width) & TAVRO_NVP(height);
  }
};
struct triangle : shape {
  double a = 0, b = 0, c = 0;
  double area() const override { return a * b / 2; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape) & TAVRO_NVP(a) & TAVRO_NVP(b) & TAVRO_NVP(c);
  }
};

#ifdef TAVRO_BENCH_HAVE_CEREAL
// The same types as a cereal user writes them (types of their own, so that neither library
// sees the other's serialize).
struct cereal_node {
  int value = 0;
  std::shared_ptr<cereal_node> left, right;
  template <class Archive>
  void serialize(Archive& ar) {
    ar(CEREAL_NVP(value), CEREAL_NVP(left), CEREAL_NVP(right));
  }
};
struct cereal_shape {
  virtual ~cereal_shape() = default;
  virtual double area() const = 0;
  int colour = 0;
  template <class Archive>
  void serialize(Archive& ar) {
    ar(CEREAL_NVP(colour));
  }
};
struct cereal_circle : cereal_shape {
  double radius = 0;
  double area() const override { return 3 * radius * radius; }
  template <class Archive>
  void serialize(Archive& ar) {
    ar(cereal::base_class<cereal_shape>(this), CEREAL_NVP(radius));
  }
};
struct cereal_rectangle : cereal_shape {
  double width = 0, height = 0;
  double area() const override { return width * height; }
  template <class Archive>
  void serialize(Archive& ar) {
    ar(cereal::base_class<cereal_shape>(this), CEREAL_NVP(width), CEREAL_NVP(height));
  }
};
struct cereal_triangle : cereal_shape {
  double a = 0, b = 0, c = 0;
  double area() const override { return a * b / 2; }
  template <class Archive>
  void serialize(Archive& ar) {
    ar(cereal::base_class<cereal_shape>(this), CEREAL_NVP(a), CEREAL_NVP(b), CEREAL_NVP(c));
  }
};
#endif

}  // namespace bench

TAVRO_REGISTER_CLASS(bench::circle, "circle")
TAVRO_REGISTER_CLASS(bench::rectangle, "rectangle")
TAVRO_REGISTER_CLASS(bench::triangle, "triangle")
#ifdef TAVRO_BENCH_HAVE_CEREAL
CEREAL_REGISTER_TYPE(bench::cereal_circle)
CEREAL_REGISTER_TYPE(bench::cereal_rectangle)
CEREAL_REGISTER_TYPE(bench::cereal_triangle)
#endif

namespace bench {
namespace {

namespace ar = tavro::archive;
using tavro::serialization::make_nvp;

template <class Node>
const std::vector<std::shared_ptr<Node>>& graph() {
  static const std::vector<std::shared_ptr<Node>> made = [] {
    const auto& d = tavro_bench::data();
    std::vector<std::shared_ptr<Node>> nodes(object_count);
    for (std::size_t i = 0; i != nodes.size(); ++i) {
      nodes[i] = std::make_shared<Node>();
      nodes[i]->value = d.int32s[i];
      if (i != 0) {
        nodes[i]->left = nodes[i / 2];
        nodes[i]->right = nodes[i / 3];
      }
    }
    return nodes;
  }();
  return made;
}

template <class Shape, class Circle, class Rectangle, class Triangle>
const std::vector<std::unique_ptr<Shape>>& shapes() {
  static const std::vector<std::unique_ptr<Shape>> made = [] {
    const auto& d = tavro_bench::data();
    std::vector<std::unique_ptr<Shape>> list(object_count);
    for (std::size_t i = 0; i != list.size(); ++i) {
      const double* v = &d.doubles[3 * i];
      switch (i % 3) {
        case 0: {
          auto s = std::make_unique<Circle>();
          s->radius = v[0];
          list[i] = std::move(s);
          break;
        }
        case 1: {
          auto s = std::make_unique<Rectangle>();
          s->width = v[0];
          s->height = v[1];
          list[i] = std::move(s);
          break;
        }
        default: {
          auto s = std::make_unique<Triangle>();
          s->a = v[0];
          s->b = v[1];
          s->c = v[2];
          list[i] = std::move(s);
        }
      }
      list[i]->colour = d.int32s[i];
    }
    return list;
  }();
  return made;
}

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
