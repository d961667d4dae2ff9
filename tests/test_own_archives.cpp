// Archive classes of a program's own take every registered class through pointers to a base,
// as the library's own archives do.
#include <gtest/gtest.h>

#include <sstream>

#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/vector.hpp>

#include "own_archives.hpp"
#include "polygons.hpp"

namespace {

using tavro_test::shapes;

// Made here, saved and loaded with serializers created where the classes are registered.
shapes some_shapes(int colour) { return tavro_test::some_polygons<3, 6>(colour); }

void expect_some_shapes(const shapes& list, int colour) {
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->corners(), 3);
  EXPECT_EQ(list[1]->corners(), 6);
  for (const auto& s : list) EXPECT_EQ(s->colour, colour);
}

}  // namespace

TEST(OwnArchives, SaveAndLoadRegisteredClassesThroughABase) {
  const shapes list = some_shapes(5);
  std::wostringstream stream;
  {
    own_archives::binary_writer out(stream);
    out << list;
  }
  std::wistringstream in_stream(stream.str());
  own_archives::binary_reader in(in_stream);
  shapes loaded;
  in >> loaded;
  expect_some_shapes(loaded, 5);
}

TEST(OwnArchives, WriteTheFormatOfTheArchiveTheyDeriveFrom) {
  const shapes list = some_shapes(7);
  std::wostringstream stream;
  {
    own_archives::xml_writer out(stream);
    out << TAVRO_NVP(list);
  }
  EXPECT_NE(stream.str().find(L"class_name=\"triangle\""), std::wstring::npos);
  std::wistringstream in_stream(stream.str());
  tavro::archive::xml_wiarchive in(in_stream);
  shapes loaded;
  in >> tavro::serialization::make_nvp("list", loaded);
  expect_some_shapes(loaded, 7);
}
