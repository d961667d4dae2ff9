// Values an XML archive must refuse at compile time, one per value of REFUSAL: a value without
// a name has no element to go in. Each test in tests/CMakeLists.txt expects the message.
#include <sstream>
#include <string>

#include <tavro/archive/xml_woarchive.hpp>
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
}
