// What the test's shared library and plugins do: save and load, in an archive the program made,
// a vector of ints and a tracked object of a class the program saves too, and by value an
// object of a class that only the program uses through pointers. Included by one source of
// each module, which instantiates the serializers there, hidden from the program.
#pragma once

#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/vector.hpp>

namespace module_test {

struct tracked_point {
  int x = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(x);
  }
};

/// Tracked only where pointers refer to it (the default).
struct pointed_point {
  int x = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(x);
  }
};

/// One module's entry points, one pair per archive format, and one pair for `pointed_point`.
struct module_functions {
  void (*save_binary)(tavro::archive::binary_woarchive&, const std::vector<int>&,
                      const tracked_point&);
  void (*load_binary)(tavro::archive::binary_wiarchive&, std::vector<int>&, tracked_point&);
  void (*save_text)(tavro::archive::text_woarchive&, const std::vector<int>&,
                    const tracked_point&);
  void (*load_text)(tavro::archive::text_wiarchive&, std::vector<int>&, tracked_point&);
  void (*save_pointed)(tavro::archive::binary_woarchive&, const pointed_point&);
  void (*load_pointed)(tavro::archive::binary_wiarchive&, pointed_point&);
};

}  // namespace module_test

TAVRO_CLASS_TRACKING(module_test::tracked_point, track_always)

namespace module_test {
namespace {

template <class Archive>
void save_values(Archive& ar, const std::vector<int>& values, const tracked_point& point) {
  ar << tavro::serialization::make_nvp("values", values)
     << tavro::serialization::make_nvp("point", point);
}
template <class Archive>
void load_values(Archive& ar, std::vector<int>& values, tracked_point& point) {
  ar >> tavro::serialization::make_nvp("values", values)
     >> tavro::serialization::make_nvp("point", point);
}

void save_pointed(tavro::archive::binary_woarchive& ar, const pointed_point& point) {
  ar << point;
}
void load_pointed(tavro::archive::binary_wiarchive& ar, pointed_point& point) { ar >> point; }

const module_functions this_module = {
    &save_values<tavro::archive::binary_woarchive>, &load_values<tavro::archive::binary_wiarchive>,
    &save_values<tavro::archive::text_woarchive>, &load_values<tavro::archive::text_wiarchive>,
    &save_pointed, &load_pointed};

}  // namespace
}  // namespace module_test
