// An archive class of a program's own, derived from the XML writer, saving registered
// polymorphic classes through pointers to their base; the library's XML reader loads them
// back: the README's example for archives of your own.
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The archive's header: the templates it instantiates, the class, its registration.
#include <tavro/archive/impl/basic_xml_oarchive.ipp>
#include <tavro/archive/impl/xml_woarchive_impl.ipp>
#include <tavro/serialization/export.hpp>

/// Writes XML, with notes of its own between the values.
class noting_archive : public tavro::archive::xml_woarchive_impl<noting_archive> {
public:
  explicit noting_archive(std::wostream& stream)
      : xml_woarchive_impl<noting_archive>(stream, 0) {
    init();
  }
  void note(const char* text) {
    save_start("note");
    end_preamble();
    save(text);
    save_end("note");
  }
};

TAVRO_REGISTER_ARCHIVE(noting_archive)  // at global scope, after the class

// The classes, registered after the archive's header.
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/vector.hpp>

using tavro::serialization::make_nvp;

namespace drawing {

struct shape {  // abstract, never registered
  virtual ~shape() = default;
  virtual double area() const = 0;
  template <class Archive>
  void serialize(Archive&, const unsigned int) {}
};

struct square : shape {
  double side = 0;
  double area() const override { return side * side; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape) & TAVRO_NVP(side);
  }
};

}  // namespace drawing

TAVRO_REGISTER_CLASS(drawing::square, "square")

int main() {
  std::vector<std::unique_ptr<drawing::shape>> shapes;
  auto s = std::make_unique<drawing::square>();
  s->side = 3;
  shapes.push_back(std::move(s));
  {
    std::wofstream file("own_archive.xml");
    noting_archive out(file);
    out.note("one square");
    out << make_nvp("shapes", shapes);
  }

  std::wifstream file("own_archive.xml");
  tavro::archive::xml_wiarchive in(file);
  std::string note;
  std::vector<std::unique_ptr<drawing::shape>> loaded;
  in >> make_nvp("note", note) >> make_nvp("shapes", loaded);
  std::cout << note << ": area " << loaded.at(0)->area() << '\n';
  return loaded.at(0)->area() == 9 ? 0 : 1;
}
