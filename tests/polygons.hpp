// A polymorphic base class and the classes derived from it, one per number of corners: the
// registered classes of the tests of modules and of archive classes of a program's own.
#pragma once

#include <memory>
#include <vector>

#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/nvp.hpp>

namespace tavro_test {

struct shape {
  virtual ~shape() = default;
  virtual int corners() const = 0;
  int colour = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(colour);
  }
};

template <int Corners>
struct polygon : shape {
  int corners() const override { return Corners; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape);
  }
};

using shapes = std::vector<std::unique_ptr<shape>>;

/// One polygon of each number of corners given, of the colour given.
template <int... Corners>
shapes some_polygons(int colour) {
  shapes made;
  (made.push_back(std::make_unique<polygon<Corners>>()), ...);
  for (const auto& s : made) s->colour = colour;
  return made;
}

}  // namespace tavro_test
