// Values the XML archives must refuse at compile time, one per value of REFUSAL: a value
// without a name has no element to go in or come from. REFUSAL 1 to 4 save, 5 to 7 load. Each
// test in tests/CMakeLists.txt expects the message.
#include <sstream>
#include <string>

#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>

struct record {
  int n = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
#if REFUSAL == 3 || REFUSAL == 7
    ar & n;  // a member without a name
#else
    ar & tavro::serialization::make_nvp("n", n);
#endif
  }
};

int main() {
#if REFUSAL <= 4
  std::wostringstream os;
  tavro::archive::xml_woarchive out(os);
#if REFUSAL == 1
  out << 42;
#elif REFUSAL == 2
  const std::string text = "unnamed";
  out << text;
#else
  const record r;
#if REFUSAL == 4
  out << r;
#else
  out << tavro::serialization::make_nvp("r", r);
#endif
#endif
#else
  std::wistringstream is;
  tavro::archive::xml_wiarchive in(is);
#if REFUSAL == 5
  int n = 0;
  in >> n;
#elif REFUSAL == 6
  std::string text;
  in >> text;
#else
  record r;
  in >> tavro::serialization::make_nvp("r", r);
#endif
#endif
}
