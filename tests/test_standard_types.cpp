// The standard types beyond the containers, over every archive: strings of UTF-16 and UTF-32
// code units, string views, chrono durations and time points, filesystem paths; and a free
// serialization written for a type the program does not own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/serialization/chrono.hpp>
#include <tavro/serialization/filesystem.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/serialization.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/string_view.hpp>

#include "allocation_counter.hpp"
#include "archive_formats.hpp"
#include "archive_test_support.hpp"
#include "golden_files.hpp"

namespace ar = tavro::archive;
using ar::archive_exception;
using ar::iterators::dataflow_exception;
using tavro::serialization::make_nvp;
using tavro_test::round_trip;
using tavro_test::is_xml;

namespace other_library {
struct celsius {
  double degrees = 0;
};
class kelvin {
public:
  explicit kelvin(double value = 0) : value_(value) {}
  double value() const { return value_; }

private:
  double value_;
};
}  // namespace other_library

// The place for the serialization of a class the program cannot change: one serialize, or a
// save and a load.
namespace tavro {
namespace serialization {
template <class Archive>
void serialize(Archive& ar, other_library::celsius& c, const unsigned int) {
  ar & make_nvp("degrees", c.degrees);
}
template <class Archive>
void save(Archive& ar, const other_library::kelvin& k, const unsigned int) {
  ar << make_nvp("value", k.value());
}
template <class Archive>
void load(Archive& ar, other_library::kelvin& k, const unsigned int) {
  double value = 0;
  ar >> make_nvp("value", value);
  k = other_library::kelvin(value);
}
}  // namespace serialization
}  // namespace tavro
TAVRO_SERIALIZATION_SPLIT_FREE(other_library::kelvin)

namespace {

template <class Format>
class StandardTypes : public testing::Test {};
TYPED_TEST_SUITE(StandardTypes, tavro_test::archive_formats, tavro_test::format_names);


}  // namespace

// Under the "C" locale, which knows ASCII only: none of these may depend on it.
TYPED_TEST(StandardTypes, EachTypeComesBackWhateverTheCLocale) {
  const tavro_test::c_locale classic("C");
  const std::u16string u16 = u"gr\u00fc\u00df \U0001F600";  // a surrogate pair
  const std::u32string u32 = U"\u00e9\U0001F600\U0010FFFF";
  EXPECT_EQ(round_trip<TypeParam>(u16), u16);
  EXPECT_EQ(round_trip<TypeParam>(u32), u32);
  EXPECT_EQ(round_trip<TypeParam>(std::u16string()), std::u16string());

  // A view is saved as the string it views, and loads as that string.
  EXPECT_EQ((round_trip<TypeParam, std::string_view, std::string>("a view")), "a view");
  EXPECT_EQ((round_trip<TypeParam, std::wstring_view, std::wstring>(L"w\u00e9")), L"w\u00e9");
  EXPECT_EQ((round_trip<TypeParam, std::u16string_view, std::u16string>(u16)), u16);

  using namespace std::chrono;
  EXPECT_EQ(round_trip<TypeParam>(milliseconds(-1500)), milliseconds(-1500));
  EXPECT_EQ(round_trip<TypeParam>(duration<double>(0.25)), duration<double>(0.25));
  const auto now = time_point_cast<microseconds>(system_clock::now());
  EXPECT_EQ(round_trip<TypeParam>(now), now);
  const steady_clock::time_point steady = steady_clock::now();
  EXPECT_EQ(round_trip<TypeParam>(steady), steady);

  const auto path = std::filesystem::u8path("dir/sub/\xd1\x84\xd0\xb0\xd0\xb9.txt");
  EXPECT_EQ(round_trip<TypeParam>(path), path);
  EXPECT_EQ(round_trip<TypeParam>(std::filesystem::path()), std::filesystem::path());

  EXPECT_EQ(round_trip<TypeParam>(other_library::celsius{-40.5}).degrees, -40.5);
  EXPECT_EQ(round_trip<TypeParam>(other_library::kelvin(233.15)).value(), 233.15);
}

namespace {
// One value of each new type, for the golden files.
struct new_types {
  std::u16string u16 = u"\u00e9\U0001F600";
  std::u32string u32 = U"\U0010FFFF";
  std::chrono::milliseconds timeout{1500};
  std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds> when{
      std::chrono::microseconds(1700000000123456)};
  std::filesystem::path path = std::filesystem::u8path("a/\xd1\x84");

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(u16) & TAVRO_NVP(u32) & TAVRO_NVP(timeout) & TAVRO_NVP(when) & TAVRO_NVP(path);
    if constexpr (Archive::is_saving::value) {
      const std::string_view view = "view";
      ar & TAVRO_NVP(view);
    } else {
      std::string view;
      ar & TAVRO_NVP(view);
      if (view != "view") throw std::runtime_error("the view came back as " + view);
    }
  }
  bool operator==(const new_types& o) const {
    return u16 == o.u16 && u32 == o.u32 && timeout == o.timeout && when == o.when &&
           path == o.path;
  }
};
}  // namespace

// Committed archives of the new types: a change of their format fails here.
TYPED_TEST(StandardTypes, GoldenFiles) {
  using tavro_test::file_bytes;
  const file_bytes encoding = is_xml<TypeParam> ? file_bytes::utf8 : file_bytes::wide_units;
  const new_types original;
  const std::wstring written =
      TypeParam::save([&](auto& out) { out << make_nvp("value", original); });
  const std::string golden = tavro_test::check_golden_file(
      std::string("standard_types_") + TypeParam::name +
          (is_xml<TypeParam> ? "_v3.xml" : "_v3.bin"),
      tavro_test::encode(written, encoding));
  new_types loaded;
  loaded.u16.clear();
  loaded.path.clear();
  TypeParam::load(tavro_test::decode(golden, encoding),
                  [&](auto& in) { in >> make_nvp("value", loaded); });
  EXPECT_TRUE(loaded == original);
}

// Code units that are no Unicode text: the binary and text archives keep each of them; an XML
// document cannot hold them, so saving one is refused.
TYPED_TEST(StandardTypes, CodeUnitsThatAreNotText) {
  const std::u16string u16_cases[] = {
      {u'a', char16_t(0xD800), u'b'},      // a lead surrogate alone
      {char16_t(0xDC00)},                  // a trail surrogate alone
      {char16_t(0xDC00), char16_t(0xD800)},  // a pair in the wrong order
  };
  const std::u32string u32_cases[] = {
      {char32_t(0xD800)}, {char32_t(0x110000)}, {char32_t(0xFFFFFFFF)}};
  const auto check = [](const auto& original) {
    if constexpr (is_xml<TypeParam>) {
      try {
        round_trip<TypeParam>(original);
        ADD_FAILURE() << "an XML archive saved code units that are no characters";
      } catch (const dataflow_exception& e) {
        EXPECT_EQ(e.code, dataflow_exception::invalid_conversion);
      }
    } else {
      EXPECT_EQ(round_trip<TypeParam>(original), original);
    }
  };
  for (const auto& s : u16_cases) check(s);
  for (const auto& s : u32_cases) check(s);
}

// A character that the target's encoding cannot hold is a damaged file; the target keeps its
// value.
TYPED_TEST(StandardTypes, UnitsOutOfRangeAreRefused) {
  // The binary archives store a std::u16string by 16-bit code units: nothing is out of range.
  if constexpr (!std::is_same<TypeParam, tavro_test::binary_format>::value) {
    const std::wstring too_wide(1, static_cast<wchar_t>(is_xml<TypeParam> ? 0xD800 : 0x10000));
    const auto data = TypeParam::save([&](auto& out) { out << make_nvp("value", too_wide); });
    std::u16string target = u"kept";
    try {
      TypeParam::load(data, [&](auto& in) { in >> make_nvp("value", target); });
      ADD_FAILURE() << "a character beyond UTF-16 loaded";
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::stream_error);
    }
    EXPECT_EQ(target, u"kept");
  }
}

TEST(StandardTypesLayout, XmlHoldsCharactersAndTheOthersCodeUnits) {
  const std::u16string smile = u"\U0001F600";
  const auto xml = tavro_test::xml_format::save(
      [&](auto& out) {
        out << make_nvp("s", smile) << make_nvp("timeout", std::chrono::milliseconds(1500))
            << make_nvp("p", std::filesystem::u8path("a/\xd1\x84"));
      },
      ar::omit_header);
  EXPECT_NE(xml.find(L"<s>\U0001F600</s>"), std::wstring::npos) << tavro_test::bytes_of(xml);
  EXPECT_NE(xml.find(L"<timeout>1500</timeout>"), std::wstring::npos);
  EXPECT_NE(xml.find(L"<p>a/\u0444</p>"), std::wstring::npos);

  // Binary: the length, then the two 16-bit units of the pair, in one wide unit.
  const auto binary = tavro_test::binary_format::save(
      [&](auto& out) { out << smile; }, ar::omit_header);
  const std::size_t length = 2;
  const char16_t units[] = {0xD83D, 0xDE00};
  std::string expected(reinterpret_cast<const char*>(&length), sizeof length);
  expected.append(reinterpret_cast<const char*>(units), sizeof units);
  EXPECT_EQ(tavro_test::bytes_of(binary), expected);

  // Text: the length and one wide character per code unit, as a std::wstring.
  const auto text = tavro_test::text_format::save([&](auto& out) { out << smile; },
                                                  ar::omit_header);
  EXPECT_EQ(text, L"2 \xD83D\xDE00\n");
}

TEST(StandardTypesInput, AbsurdStoredLengthEndsWithBoundedMemory) {
  const std::size_t huge_length = std::size_t(1) << 40;
  std::string bytes(reinterpret_cast<const char*>(&huge_length), sizeof huge_length);
  bytes.append(400, 'x');
  std::wistringstream stream(tavro_test::units_of(bytes));
  ar::binary_wiarchive in(stream, ar::omit_header);
  tavro_test::largest_allocation() = 0;
  std::u32string target = U"kept";
  try {
    in >> target;
    FAIL() << "a string longer than its stream loaded";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::stream_error);
  }
  EXPECT_LT(tavro_test::largest_allocation(), std::size_t(1) << 20);
  EXPECT_EQ(target, U"kept");
}
