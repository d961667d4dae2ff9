// Registered classes, in a source file of their own: the archives of own_archives.hpp get
// their serializers here, whatever the order in which the program's files are initialised.
#include <tavro/serialization/base_object.hpp>

#include "own_archives.hpp"

namespace own_archives {
namespace {

struct triangle : shape {
  int corners() const override { return 3; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape);
  }
};
struct hexagon : shape {
  int corners() const override { return 6; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape);
  }
};

}  // namespace

shapes some_shapes(int colour) {
  shapes made;
  made.push_back(std::make_unique<triangle>());
  made.push_back(std::make_unique<hexagon>());
  for (const auto& s : made) s->colour = colour;
  return made;
}

}  // namespace own_archives

TAVRO_REGISTER_CLASS(own_archives::triangle, "triangle")
TAVRO_REGISTER_CLASS(own_archives::hexagon, "hexagon")
