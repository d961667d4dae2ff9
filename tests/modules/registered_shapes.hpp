// Polymorphic classes registered by a plugin that the test loads and unloads: `circle`, which
// the program registers too, and `square`, which only the plugin knows.
#pragma once

#include <memory>
#include <vector>

#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/export.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/vector.hpp>

namespace module_test {

struct shape {
  virtual ~shape() = default;
  virtual int corners() const = 0;
  int colour = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(colour);
  }
};

struct circle : shape {
  int corners() const override { return 0; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape);
  }
};

using shapes = std::vector<std::unique_ptr<shape>>;

/// The plugin's entry points.
struct plugin_shapes {
  /// Saves a circle and a square of the colour given.
  void (*save)(tavro::archive::binary_woarchive&, int colour);
  /// Loads what `save` saved.
  void (*load)(tavro::archive::binary_wiarchive&, shapes&);
};

}  // namespace module_test

TAVRO_REGISTER_CLASS(module_test::circle, "circle")
