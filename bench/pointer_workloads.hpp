// The pointer workloads, as each library's user writes them: a graph of 100,000 nodes whose
// children are shared (std::shared_ptr), and a polymorphic list of 100,000 objects of three
// registered classes (std::unique_ptr to their base). Include it in one unit of a program: it
// registers the classes with both libraries.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/export.hpp>
#include <tavro/serialization/nvp.hpp>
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

/// The graph, in the node type of the library measured.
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

/// The polymorphic list, in the shape types of the library measured.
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

}  // namespace bench
