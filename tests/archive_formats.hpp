// The three archive formats of the library as the parameters of a typed test suite, and a
// round trip through any of them:
//     TYPED_TEST_SUITE(Suite, tavro_test::archive_formats, tavro_test::format_names);
#pragma once

#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/nvp.hpp>

#include "archive_test_support.hpp"

namespace tavro_test {

struct binary_format : stream_format<tavro::archive::binary_woarchive,
                                     tavro::archive::binary_wiarchive> {
  static constexpr const char* name = "binary";
};
struct text_format : stream_format<tavro::archive::text_woarchive, tavro::archive::text_wiarchive> {
  static constexpr const char* name = "text";
};
struct xml_format : stream_format<tavro::archive::xml_woarchive, tavro::archive::xml_wiarchive> {
  static constexpr const char* name = "xml";
};

using archive_formats = testing::Types<binary_format, text_format, xml_format>;

/// Names each instance of a typed suite after its format.
struct format_names {
  template <class Format>
  static std::string GetName(int) {
    return Format::name;
  }
};

template <class Format>
constexpr bool is_xml = std::is_same<Format, xml_format>::value;

/// `original` saved as the named value "value" by Format, and loaded back as a Loaded.
template <class Format, class Saved, class Loaded = Saved>
Loaded round_trip(const Saved& original) {
  const auto data = Format::save(
      [&](auto& out) { out << tavro::serialization::make_nvp("value", original); });
  Loaded loaded{};
  Format::load(data, [&](auto& in) { in >> tavro::serialization::make_nvp("value", loaded); });
  return loaded;
}

}  // namespace tavro_test
