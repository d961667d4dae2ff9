// Saves shared objects and polymorphic classes through pointers into an XML archive in a file
// and loads them back: the README's example for pointers and polymorphism.
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/export.hpp>
#include <tavro/serialization/shared_ptr.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/weak_ptr.hpp>

using tavro::serialization::make_nvp;

namespace drawing {

struct layer;

// An abstract base: it needs no registration.
struct shape {
  virtual ~shape() = default;
  virtual std::string describe() const = 0;
  std::weak_ptr<layer> owner;  // back to the layer that holds it: a cycle, closed weakly

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(owner);
  }
};

struct circle : shape {
  double radius = 0;
  std::string describe() const override { return "circle of radius " + std::to_string(radius); }

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape) & TAVRO_NVP(radius);
  }
};

struct text : shape {
  std::string words;
  std::string describe() const override { return "text \"" + words + "\""; }

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape) & TAVRO_NVP(words);
  }
};

struct layer {
  std::string name;
  std::vector<std::shared_ptr<shape>> shapes;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(name) & TAVRO_NVP(shapes);
  }
};

}  // namespace drawing

// The names under which the classes are stored: keep them when the classes are renamed.
TAVRO_REGISTER_CLASS(drawing::circle, "circle")
TAVRO_REGISTER_CLASS(drawing::text, "text")

int main() {
  const char* const file = "pointers.xml";
  {
    auto top = std::make_shared<drawing::layer>();
    top->name = "top";
    auto sun = std::make_shared<drawing::circle>();
    sun->radius = 3;
    auto caption = std::make_shared<drawing::text>();
    caption->words = "hello";
    for (const std::shared_ptr<drawing::shape>& s : {std::shared_ptr<drawing::shape>(sun),
                                                      std::shared_ptr<drawing::shape>(caption)}) {
      s->owner = top;
      top->shapes.push_back(s);
    }
    std::shared_ptr<drawing::shape> highlighted = sun;  // the same circle, a second time

    std::wofstream out(file, std::ios::binary);
    tavro::archive::xml_woarchive archive(out);
    archive << make_nvp("layer", top) << make_nvp("highlighted", highlighted);
  }

  std::shared_ptr<drawing::layer> top;
  std::shared_ptr<drawing::shape> highlighted;
  {
    std::wifstream in(file, std::ios::binary);
    tavro::archive::xml_wiarchive archive(in);
    archive >> make_nvp("layer", top) >> make_nvp("highlighted", highlighted);
  }
  for (const auto& s : top->shapes) std::cout << s->describe() << '\n';
  const bool shared = highlighted == top->shapes[0];
  const bool owned = top->shapes[1]->owner.lock() == top;
  std::cout << (shared ? "the highlighted shape is the first one\n" : "two circles\n");
  for (const auto& s : top->shapes) s->owner.reset();
  return shared && owned && top->shapes[0]->describe() == "circle of radius 3.000000" ? 0 : 1;
}
