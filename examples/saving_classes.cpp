// Saves a whole data structure (a user class with a version, a vector and a map) into a
// binary archive in a file and loads it back: the README's example for user classes.
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/serialization/map.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/version.hpp>

using tavro::serialization::make_nvp;

struct point {
  double x = 0, y = 0;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /* version */) {
    ar & TAVRO_NVP(x) & TAVRO_NVP(y);
  }
};

class route {
public:
  route() = default;
  explicit route(std::string name) : name_(std::move(name)) {}
  void add(point p) { stops_.push_back(p); }
  void rate(const std::string& who, int stars) { ratings_[who] = stars; }
  const std::string& name() const { return name_; }
  std::size_t stops() const { return stops_.size(); }
  std::size_t ratings() const { return ratings_.size(); }

private:
  friend class tavro::serialization::access;  // lets the library call the private serialize

  template <class Archive>
  void serialize(Archive& ar, const unsigned int version) {
    ar & make_nvp("name", name_) & make_nvp("stops", stops_);
    if (version >= 1) ar & make_nvp("ratings", ratings_);  // ratings came with version 1
  }

  std::string name_;
  std::vector<point> stops_;
  std::map<std::string, int> ratings_;
};
TAVRO_CLASS_VERSION(route, 1)  // at global scope, after the class

int main() {
  route r("coast");
  r.add({0, 0});
  r.add({3.5, -1.25});
  r.rate("ada", 5);

  {
    std::wofstream file("route.bin", std::ios::binary);
    tavro::archive::binary_woarchive out(file);
    out << make_nvp("route", r);
    out.close();  // flushes the file, which must outlive the archive; throws on failure
  }

  route loaded;
  {
    std::wifstream file("route.bin", std::ios::binary);
    tavro::archive::binary_wiarchive in(file);
    in >> make_nvp("route", loaded);
    in.close();
  }
  std::cout << loaded.name() << ": " << loaded.stops() << " stops, " << loaded.ratings()
            << " rating\n";  // coast: 2 stops, 1 rating
}
