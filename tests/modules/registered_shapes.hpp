// Polymorphic classes registered by a plugin that the test loads and unloads: the circle, which
// the program registers too, and the square, which only the plugin registers.
#pragma once

#include <tavro/serialization/export.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/vector.hpp>

#include "../polygons.hpp"

namespace module_test {

using tavro_test::shapes;
using circle = tavro_test::polygon<0>;
using square = tavro_test::polygon<4>;

/// The plugin's entry points.
struct plugin_shapes {
  /// Saves a circle and a square of the colour given.
  void (*save)(tavro::archive::binary_woarchive&, int colour);
  /// Loads what `save` saved.
  void (*load)(tavro::archive::binary_wiarchive&, shapes&);
};

}  // namespace module_test

TAVRO_REGISTER_CLASS(module_test::circle, "circle")
