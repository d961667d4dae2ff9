// The C++20 forms of the standard text types, compiled as C++20: std::u8string and its view in
// every archive, and paths, whose generic_u8string() is then a std::u8string.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/serialization/filesystem.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/string_view.hpp>

#include "archive_formats.hpp"
#include "archive_test_support.hpp"

namespace ar = tavro::archive;
using tavro::serialization::make_nvp;
using tavro_test::round_trip;

namespace {

template <class Format>
class Utf8Strings : public testing::Test {};
TYPED_TEST_SUITE(Utf8Strings, tavro_test::archive_formats, tavro_test::format_names);


}  // namespace

TYPED_TEST(Utf8Strings, ComeBackWhateverTheCLocale) {
  const tavro_test::c_locale classic("C");
  const std::u8string text = u8"gr\u00fc\u00df \U0001F600";
  // EXPECT_TRUE, not EXPECT_EQ: the GoogleTest of the machine may be built without the printer
  // of std::u8string.
  EXPECT_TRUE(round_trip<TypeParam>(text) == text);
  EXPECT_TRUE((round_trip<TypeParam, std::u8string_view, std::u8string>(text)) == text);
  const std::filesystem::path path(u8"dir/\u0444\u0430\u0439\u043b.txt");
  EXPECT_EQ(round_trip<TypeParam>(path), path);

  // Bytes that are no UTF-8: kept by code unit, refused by XML.
  const std::u8string broken{char8_t(0xC3)};
  if constexpr (tavro_test::is_xml<TypeParam>) {
    EXPECT_THROW(round_trip<TypeParam>(broken), ar::iterators::dataflow_exception);
  } else {
    EXPECT_TRUE(round_trip<TypeParam>(broken) == broken);
  }
}

// The binary and text archives store a std::u8string exactly as a std::string of its bytes.
TYPED_TEST(Utf8Strings, StoredAsTheStringOfTheirBytes) {
  if constexpr (!tavro_test::is_xml<TypeParam>) {
    const std::u8string text = u8"\u00e9t\u00e9";
    const std::string bytes(text.begin(), text.end());
    const auto as_u8 = TypeParam::save([&](auto& out) { out << text; });
    const auto as_bytes = TypeParam::save([&](auto& out) { out << bytes; });
    EXPECT_EQ(as_u8, as_bytes);
  }
}
