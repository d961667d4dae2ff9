// A plugin, loaded and unloaded by the test, that registers a class the program does not.
#include "registered_shapes.hpp"

TAVRO_REGISTER_CLASS(module_test::square, "square")

namespace module_test {
namespace {

void save(tavro::archive::binary_woarchive& ar, int colour) {
  const shapes list = tavro_test::some_polygons<0, 4>(colour);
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
