// Loads an XML input archive must refuse at compile time, one per value of REFUSAL: a value
// without a name has no element to come from. Each test in tests/CMakeLists.txt expects the
// message.
#include <sstream>
#include <string>

#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>

struct record {
  int n = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
#if REFUSAL == 3
    ar & n;  // a member without a name
#else
    ar & tavro::serialization::make_nvp("n", n);
#endif
  }
};

int main() {
  std::wistringstream is;
  tavro::archive::xml_wiarchive in(is);
#if REFUSAL == 1
  int n = 0;
  in >> n;
#elif REFUSAL == 2
  std::string text;
  in >> text;
#else
  record r;
  in >> tavro::serialization::make_nvp("r", r);
#endif
}
