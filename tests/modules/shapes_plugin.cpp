// A plugin, loaded and unloaded by the test, that registers a class of its own.
#include "registered_shapes.hpp"

namespace module_test {
namespace {

struct square : shape {
  int corners() const override { return 4; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape);
  }
};

}  // namespace
}  // namespace module_test

TAVRO_REGISTER_CLASS(module_test::square, "square")

namespace module_test {
namespace {

void save(tavro::archive::binary_woarchive& ar, int colour) {
  shapes list;
  list.push_back(std::make_unique<circle>());
  list.push_back(std::make_unique<square>());
  for (const auto& s : list) s->colour = colour;
  ar << TAVRO_NVP(list);
}
void load(tavro::archive::binary_wiarchive& ar, shapes& list) { ar >> TAVRO_NVP(list); }

const plugin_shapes functions = {&save, &load};

}  // namespace
}  // namespace module_test

extern "C" __attribute__((visibility("default")))
const module_test::plugin_shapes* tavro_test_shapes_plugin() {
  return &module_test::functions;
}
