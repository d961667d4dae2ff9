// Programs the object layer must refuse at compile time, one per value of REFUSAL; each test in
// tests/CMakeLists.txt compiles one and expects the message of its static assertion.
#include <list>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/version.hpp>

struct record {
  int n = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & n;
  }
};
struct without_serialize {
  int n = 0;
};
struct without_default_constructor {
  explicit without_default_constructor(int m) : n(m) {}
  int n;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & n;
  }
};

#if REFUSAL == 1  // a version that does not fit in 8 bits, by the macro
TAVRO_CLASS_VERSION(record, 256)
#elif REFUSAL == 2  // the same by a specialisation of the trait
namespace tavro {
namespace serialization {
template <>
struct version<record> : std::integral_constant<unsigned int, 1000> {};
}  // namespace serialization
}  // namespace tavro
#elif REFUSAL == 3  // tracking without class information
TAVRO_CLASS_IMPLEMENTATION(record, object_serializable)
TAVRO_CLASS_TRACKING(record, track_always)
#endif

int main() {
  std::wostringstream os;
  tavro::archive::binary_woarchive out(os);
#if REFUSAL == 4
  const without_serialize x;
  out << x;
#elif REFUSAL == 5
  std::wistringstream is;
  tavro::archive::binary_wiarchive in(is);
  const int constant = 0;
  in >> constant;
#elif REFUSAL == 6  // standard types without the header that serializes them
  out << std::vector<int>();
#elif REFUSAL == 7  // std::list lives in an inline namespace of libstdc++
  out << std::list<int>();
#elif REFUSAL == 8  // loading asks for the header too
  std::wistringstream is;
  tavro::archive::binary_wiarchive in(is);
  std::multimap<int, int> m;
  in >> m;
#elif REFUSAL == 9
  out << std::pair<int, int>();
#elif REFUSAL == 10  // an enumeration whose range nobody stated
  enum unstated { first, second };
  std::wistringstream is;
  tavro::archive::binary_wiarchive in(is);
  unstated e;
  in >> e;
#elif REFUSAL == 11  // a class created through a pointer
  std::wistringstream is;
  tavro::archive::binary_wiarchive in(is);
  without_default_constructor* p = nullptr;
  in >> p;
#else
  const record x;
  out << x;
#endif
}
