// What a save that throws leaves behind, in every format: the archive refuses every later save,
// and its destructor adds nothing, so that the document stays as the failure cut it and no
// reader takes it for a complete archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>

#include "archive_test_support.hpp"
#include "serialization_fixtures.hpp"

namespace ar = tavro::archive;
using ar::archive_exception;
using tavro::serialization::make_binary_object;
using tavro::serialization::make_nvp;

namespace {

template <class OArchive, class IArchive>
struct format {
  using oarchive = OArchive;
  using iarchive = IArchive;
};
using formats = testing::Types<format<ar::binary_woarchive, ar::binary_wiarchive>,
                               format<ar::text_woarchive, ar::text_wiarchive>,
                               format<ar::xml_woarchive, ar::xml_wiarchive>>;
struct format_names {
  template <class Format>
  static std::string GetName(int) {
    if (std::is_same<typename Format::oarchive, ar::binary_woarchive>::value) return "binary";
    if (std::is_same<typename Format::oarchive, ar::text_woarchive>::value) return "text";
    return "xml";
  }
};

template <class Format>
class FailedSave : public testing::Test {};
TYPED_TEST_SUITE(FailedSave, formats, format_names);

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

// Class information, a base object, containers, an optional, narrow and wide strings, a raw
// block, in three top-level saves.
struct sample {
  std::vector<fixtures::person> people{fixtures::make_person("ada", 36),
                                       fixtures::make_person("alan", 41)};
  fixtures::polygon shape;
  unsigned char blob[5] = {1, 2, 3, 4, 5};

  sample() {
    shape.name = "triangle";
    shape.corners = {{0, 0}, {1, 0}, {0, 1.5}};
  }
  template <class OArchive>
  void save(OArchive& out) const {
    out << make_nvp("people", people) << make_nvp("shape", shape)
        << make_nvp("blob", make_binary_object(blob, sizeof blob));
  }
  template <class IArchive>
  void load(IArchive& in) {
    in >> make_nvp("people", people) >> make_nvp("shape", shape)
       >> make_nvp("blob", make_binary_object(blob, sizeof blob));
  }
  bool operator==(const sample& other) const {
    return people == other.people && shape == other.shape &&
           std::equal(blob, blob + sizeof blob, other.blob);
  }
};

// Writes a member, then throws: the element of the object is open, its values cut short.
struct throws_midway {
  int first = 1, second = 2;
  template <class Archive>
  void save(Archive& ar, const unsigned int) const {
    ar << make_nvp("first", first);
    throw std::runtime_error("serialize failed");
  }
  template <class Archive>
  void load(Archive& ar, const unsigned int) {
    ar >> make_nvp("first", first) >> make_nvp("second", second);
  }
};

// Whether `load` takes the document. The binary and text readers leave a value cut off at the
// very end to the stream (the next read would throw), so a failed stream counts as refused.
template <class Format, class Load>
bool loads(const std::wstring& document, Load load) {
  try {
    std::wistringstream stream(document);
    typename Format::iarchive in(stream);
    load(in);
    return !stream.fail();
  } catch (const std::exception&) {
    return false;
  }
}

// After the throw the caller clears the stream and the device takes writes again: whatever
// reaches it now would come from the archive, which must refuse every save, and neither add
// anything nor flush when destroyed. Destroys the archive.
template <class OArchive>
void expect_refusal_and_silence(std::optional<OArchive>& out, std::wostream& stream,
                                tavro_test::limited_buffer& device) {
  stream.clear();
  device.set_capacity(unlimited);
  const std::wstring cut = device.data();
  const int syncs = device.syncs();
  EXPECT_TRUE(out->failed());
  const int retry = 7;
  try {
    *out << make_nvp("retry", retry);
    ADD_FAILURE() << "a save after a failed one was taken";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::stream_error);
  }
  EXPECT_THROW(out->save_binary("abc", 3), archive_exception);
  out.reset();
  EXPECT_EQ(device.data(), cut);
  EXPECT_EQ(device.syncs(), syncs) << "flushed after the failure";
}

}  // namespace

// A device that stops taking units at each offset of the document in turn.
TYPED_TEST(FailedSave, DeviceFailingAtEveryOffset) {
  using oarchive = typename TypeParam::oarchive;
  const sample original;
  std::size_t saved = 0;  // what the saves write, before the destructor ends the document
  std::wstring complete;
  {
    tavro_test::limited_buffer device(unlimited);
    std::wostream stream(&device);
    {
      oarchive out(stream);
      original.save(out);
      saved = device.data().size();
    }
    complete = device.data();
  }
  ASSERT_LE(saved, complete.size());
  const auto load_from = [](const std::wstring& document, sample& loaded) {
    loaded.people.clear();
    loaded.shape = {};
    std::fill(loaded.blob, loaded.blob + sizeof loaded.blob, 0);
    return loads<TypeParam>(document, [&](auto& in) { loaded.load(in); });
  };
  sample loaded;
  ASSERT_TRUE(load_from(complete, loaded));
  ASSERT_TRUE(loaded == original);

  for (std::size_t offset = 0; offset < saved; ++offset) {
    SCOPED_TRACE("device fails at unit " + std::to_string(offset));
    tavro_test::limited_buffer device(offset);
    std::wostream stream(&device);
    std::optional<oarchive> out;
    try {
      out.emplace(stream);
    } catch (const archive_exception& e) {  // the header did not fit: no archive was made
      EXPECT_EQ(e.code, archive_exception::stream_error);
    }
    if (out) {
      try {
        original.save(*out);
        ADD_FAILURE() << "a write the device refused was taken";
      } catch (const archive_exception& e) {
        EXPECT_EQ(e.code, archive_exception::stream_error);
      }
      expect_refusal_and_silence(out, stream, device);
    }
    const std::wstring& left = device.data();
    EXPECT_EQ(left, complete.substr(0, left.size()));
    EXPECT_EQ(left.find(L"</tavro_serialization>"), std::wstring::npos);
    // Loaded, the document gives back the saved values or nothing: a cut just after the last
    // value (in the text and XML formats, only a line feed lost) may still load them.
    if (load_from(left, loaded)) {
      EXPECT_EQ(left.size() + 1, saved);
      EXPECT_TRUE(loaded == original);
    }
  }
}

namespace {
// Saves a number, then what `save` saves, which must throw the exception of a `serialize`.
template <class Format, class Save, class Load>
void check_serialize_that_throws(Save save, Load load) {
  tavro_test::limited_buffer device(unlimited);
  std::wostream stream(&device);
  std::optional<typename Format::oarchive> out(std::in_place, stream);
  const int before = 5;
  *out << make_nvp("before", before);
  try {
    save(*out);
    ADD_FAILURE() << "the exception of serialize was lost";
  } catch (const std::runtime_error& e) {  // passed on unchanged
    EXPECT_STREQ(e.what(), "serialize failed");
  }
  expect_refusal_and_silence(out, stream, device);
  const std::wstring& left = device.data();
  EXPECT_EQ(left.find(L"</tavro_serialization>"), std::wstring::npos);
  EXPECT_FALSE(loads<Format>(left, [&](auto& in) {
    int before_loaded = 0;
    in >> make_nvp("before", before_loaded);
    load(in);
  }));
}
}  // namespace

// A `serialize` that throws, at the top level and within a container.
TYPED_TEST(FailedSave, SerializeThatThrows) {
  const throws_midway value;
  check_serialize_that_throws<TypeParam>([&](auto& out) { out << make_nvp("value", value); },
                                         [](auto& in) {
                                           throws_midway loaded;
                                           in >> make_nvp("value", loaded);
                                         });
  const std::vector<throws_midway> values(2);
  check_serialize_that_throws<TypeParam>([&](auto& out) { out << make_nvp("values", values); },
                                         [](auto& in) {
                                           std::vector<throws_midway> loaded;
                                           in >> make_nvp("values", loaded);
                                         });
}

// The XML writer opens an element before it decodes a narrow string: one that does not decode
// leaves the element open, and the archive takes nothing more.
TEST(FailedSaveXml, StringThatDoesNotDecode) {
  tavro_test::c_locale ascii("C");
  ASSERT_TRUE(ascii.ok());
  tavro_test::limited_buffer device(unlimited);
  std::wostream stream(&device);
  std::optional<ar::xml_woarchive> out(std::in_place, stream);
  const std::string text = "caf\xc3\xa9";
  EXPECT_THROW(*out << make_nvp("text", text), ar::iterators::dataflow_exception);
  expect_refusal_and_silence(out, stream, device);
  EXPECT_EQ(device.data().find(L"</tavro_serialization>"), std::wstring::npos);
}
