// The object layer over every archive: round trips of nested user classes and of every
// standard type, old versions into new programs, named values, the binary raw-block fast path,
// and what untrusted counts and damaged values get.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/tracking.hpp>

#include "allocation_counter.hpp"
#include "archive_formats.hpp"
#include "archive_test_support.hpp"
#include "golden_files.hpp"
#include "recording_archive.hpp"
#include "serialization_fixtures.hpp"

namespace ar = tavro::archive;
using ar::archive_exception;
using tavro::serialization::make_nvp;
using tavro_test::bytes_of;
using tavro_test::decode;
using tavro_test::encode;
using tavro_test::file_bytes;
using tavro_test::read_file;
using tavro_test::round_trip;
using tavro_test::stream_format;
using tavro_test::units_of;

namespace {

struct binary_format : stream_format<ar::binary_woarchive, ar::binary_wiarchive> {
  static constexpr const char* name = "binary";
};
struct text_format : stream_format<ar::text_woarchive, ar::text_wiarchive> {
  static constexpr const char* name = "text";
};
struct xml_format : stream_format<ar::xml_woarchive, ar::xml_wiarchive> {
  static constexpr const char* name = "xml";
};

// The recording archives bracket named values as the XML archives do.
struct recording_format {
  using storage = std::vector<std::string>;
  static constexpr const char* name = "recording";
  template <class Save>
  static storage save(Save save, unsigned = 0) {
    tavro_test::recording_oarchive out;
    save(out);
    return out.lines;
  }
  template <class Load>
  static void load(const storage& data, Load load, unsigned = 0) {
    tavro_test::replay_iarchive in(data);
    load(in);
    EXPECT_TRUE(in.at_end());
  }
};

template <class Format>
class Serialization : public testing::Test {};

// Each archive pair in the library, and the recording pair.
using formats = testing::Types<binary_format, text_format, xml_format, recording_format>;
struct format_names {
  template <class Format>
  static std::string GetName(int) {
    return Format::name;
  }
};
TYPED_TEST_SUITE(Serialization, formats, format_names);

}  // namespace

TYPED_TEST(Serialization, NestedClassesAndEveryStandardType) {
  const fixtures::everything original = fixtures::make_everything();
  const fixtures::everything loaded = round_trip<TypeParam>(original);
  EXPECT_TRUE(loaded == original);
}

TYPED_TEST(Serialization, EmptyContainersAndDefaults) {
  const fixtures::everything original;
  EXPECT_TRUE(round_trip<TypeParam>(original) == original);
}

TYPED_TEST(Serialization, LoadingReplacesWhatTheTargetHeld) {
  const fixtures::everything original = fixtures::make_everything();
  const auto data = TypeParam::save([&](auto& out) { out << make_nvp("value", original); });
  fixtures::everything loaded = fixtures::make_everything();
  loaded.ints.assign(100, 7);
  loaded.by_id[1000] = fixtures::make_person("stale", 1);
  loaded.nothing = 5;
  TypeParam::load(data, [&](auto& in) { in >> make_nvp("value", loaded); });
  EXPECT_TRUE(loaded == original);
}

TYPED_TEST(Serialization, SaveLoadAndAmpersandChainWithNamedTemporaries) {
  int a = 1, b = 2, c = 3;
  std::string s = "s";
  const auto data = TypeParam::save([&](auto& out) {
    out << make_nvp("a", a) << make_nvp("b", b);
    out & make_nvp("c", c) & TAVRO_NVP(s);
  });
  int a2 = 0, b2 = 0, c2 = 0;
  std::string s2;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("a", a2) >> make_nvp("b", b2);
    in & make_nvp("c", c2) & make_nvp("s", s2);
  });
  EXPECT_EQ(a2, 1);
  EXPECT_EQ(b2, 2);
  EXPECT_EQ(c2, 3);
  EXPECT_EQ(s2, "s");
}

namespace {
enum class utf16_unit : char16_t { low = 1, high = 0xffff };
enum class utf32_unit : char32_t { low = 1, high = 0xffffffff };
}  // namespace

TYPED_TEST(Serialization, CharacterTypesOfEveryWidthAndEnumerationsOverThem) {
  const std::u16string units16 = u"a\u00e9\uffff";
  const std::u32string units32 = U"a\U0010ffff";
  const char32_t all_bits = 0xffffffff;
  const utf16_unit high16 = utf16_unit::high;
  const utf32_unit high32 = utf32_unit::high, low32 = utf32_unit::low;
  const auto data = TypeParam::save([&](auto& out) {
    for (const char16_t c : units16) out << make_nvp("c", c);
    for (const char32_t c : units32) out << make_nvp("c", c);
    out << make_nvp("bits", all_bits) << make_nvp("e", high16) << make_nvp("e", high32)
        << make_nvp("e", low32);
  });
  std::u16string loaded16(units16.size(), u'-');
  std::u32string loaded32(units32.size(), U'-');
  char32_t loaded_bits = 0;
  utf16_unit e16{};
  utf32_unit e32{}, e32_low{};
  TypeParam::load(data, [&](auto& in) {
    for (char16_t& c : loaded16) in >> make_nvp("c", c);
    for (char32_t& c : loaded32) in >> make_nvp("c", c);
    in >> make_nvp("bits", loaded_bits) >> make_nvp("e", e16) >> make_nvp("e", e32)
       >> make_nvp("e", e32_low);
  });
  EXPECT_TRUE(loaded16 == units16);
  EXPECT_TRUE(loaded32 == units32);
  EXPECT_EQ(loaded_bits, all_bits);
  EXPECT_TRUE(e16 == utf16_unit::high);
  EXPECT_TRUE(e32 == utf32_unit::high);
  EXPECT_TRUE(e32_low == utf32_unit::low);
}

TYPED_TEST(Serialization, ManyObjectsOfOneClass) {
  std::vector<fixtures::person> people;
  for (int i = 0; i != 500; ++i) people.push_back(fixtures::make_person("p" + std::to_string(i), i));
  EXPECT_EQ(round_trip<TypeParam>(people), people);
}

namespace {
// The person class as a program of version 1 knew it.
struct person_v1 {
  std::string name;
  std::wstring nickname;
  int age = 0;
  std::optional<std::string> email;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(name) & TAVRO_NVP(nickname) & TAVRO_NVP(age) & TAVRO_NVP(email);
  }
};
}  // namespace
TAVRO_CLASS_VERSION(person_v1, 1)

TYPED_TEST(Serialization, OldVersionLoadsIntoNewProgram) {
  std::vector<person_v1> old(2);
  old[0].name = "old";
  old[0].age = 70;
  old[1].email = "x@y";
  const auto data = TypeParam::save([&](auto& out) { out << make_nvp("people", old); });
  std::vector<fixtures::person> loaded;
  TypeParam::load(data, [&](auto& in) { in >> make_nvp("people", loaded); });
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].name, "old");
  EXPECT_EQ(loaded[0].age, 70);
  EXPECT_TRUE(loaded[0].tags.empty());  // not in version 1
  EXPECT_EQ(loaded[1].email, std::string("x@y"));
}

TYPED_TEST(Serialization, NewVersionIsRefusedByOldProgram) {
  const std::vector<fixtures::person> people{fixtures::make_person("new", 2)};
  const auto data = TypeParam::save([&](auto& out) { out << make_nvp("people", people); });
  std::vector<person_v1> loaded;
  try {
    TypeParam::load(data, [&](auto& in) { in >> make_nvp("people", loaded); });
    FAIL() << "a program of version 1 loaded version 2";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::unsupported_version);
  }
}

namespace {
struct node {
  int value = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value);
  }
};
}  // namespace
TAVRO_CLASS_TRACKING(node, track_always)

TYPED_TEST(Serialization, TrackedObjectSavedTwiceIsLoadedOnce) {
  const node n{5};
  const std::vector<node> distinct{{1}, {2}};
  const auto data = TypeParam::save([&](auto& out) {
    out << make_nvp("n", n) << make_nvp("again", n) << make_nvp("distinct", distinct);
  });
  node first, second{99};
  std::vector<node> loaded;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("n", first) >> make_nvp("again", second) >> make_nvp("distinct", loaded);
  });
  EXPECT_EQ(first.value, 5);
  EXPECT_EQ(second.value, 99);  // a reference to `first`: nothing was stored for it
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1].value, 2);
}

namespace {
node make_node(int value) { return node{value}; }
}  // namespace

// Temporaries die after their save and the next one may take their address: they must not be
// taken for one another, nor for a named object saved later. An XML archive saves them named.
TYPED_TEST(Serialization, TemporariesOfATrackedClassAreSavedInFull) {
  const node named{3};
  const auto data = TypeParam::save([&](auto& out) {
    // One statement each: a temporary lives to the end of its statement.
    out << make_nvp("first", make_node(1));
    out << make_nvp("second", make_node(2));
    out << make_nvp("pair", std::vector<node>{{4}, {5}});
    if constexpr (!std::is_same<TypeParam, xml_format>::value) {
      out << std::vector<node>{{6}};
      out & make_node(7);
    }
    out << make_nvp("named", named) << make_nvp("again", named);
  });
  node first, second, third{7}, loaded_named, again{99};
  std::vector<node> pair, single{{6}};
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("first", first) >> make_nvp("second", second) >> make_nvp("pair", pair);
    if constexpr (!std::is_same<TypeParam, xml_format>::value) {
      single.clear();
      third.value = 0;
      in >> single >> third;
    }
    in >> make_nvp("named", loaded_named) >> make_nvp("again", again);
  });
  EXPECT_EQ(first.value, 1);
  EXPECT_EQ(second.value, 2);
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[1].value, 5);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].value, 6);
  EXPECT_EQ(third.value, 7);
  EXPECT_EQ(loaded_named.value, 3);
  EXPECT_EQ(again.value, 99);  // a named object saved twice is still one object
}

int computed_total() { return 42; }

// Literals, computed values and constants are saved through make_nvp like variables.
TYPED_TEST(Serialization, NamedLiteralsComputedValuesAndConstants) {
  const std::string constant = "fixed";
  const auto data = TypeParam::save([&](auto& out) {
    out << make_nvp("n", 1) << make_nvp("total", computed_total());
    out & make_nvp("text", std::string("temporary")) & make_nvp("constant", constant);
  });
  int n = 0, total = 0;
  std::string text, loaded_constant;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("n", n) >> make_nvp("total", total);
    in & make_nvp("text", text) & make_nvp("constant", loaded_constant);
  });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(total, 42);
  EXPECT_EQ(text, "temporary");
  EXPECT_EQ(loaded_constant, "fixed");
}

namespace {
// Large, so that a vector of a few of them outgrows its first allocation while loading.
struct big_node {
  int value = 0;
  char padding[8192] = {};
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value);
  }
  bool operator<(const big_node& rhs) const { return value < rhs.value; }
};
}  // namespace
TAVRO_CLASS_TRACKING(big_node, track_always)

// Containers load an element into a temporary and move it into place, or grow and move what they
// hold: the archive must then know each tracked object at its final address, which is where a
// later reference to it will point.
TYPED_TEST(Serialization, TrackedObjectsAreKnownWhereContainersPutThem) {
  std::vector<big_node> vector(40);
  for (int i = 0; i != 40; ++i) vector[i].value = i;
  std::map<int, big_node> map{{1, {}}, {2, {}}};
  const std::set<big_node> set{big_node{7}, big_node{8}};
  const std::optional<big_node> optional = big_node{9};
  const auto data = TypeParam::save([&](auto& out) {
    out << make_nvp("vector", vector) << make_nvp("map", map) << make_nvp("set", set)
        << make_nvp("optional", optional);
  });
  std::vector<big_node> vector2;
  std::map<int, big_node> map2;
  std::set<big_node> set2;
  std::optional<big_node> optional2;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("vector", vector2) >> make_nvp("map", map2) >> make_nvp("set", set2) >>
        make_nvp("optional", optional2);
    std::vector<const void*> expected;
    for (const auto& n : vector2) expected.push_back(&n);
    for (const auto& element : map2) expected.push_back(&element.second);
    for (const auto& n : set2) expected.push_back(&n);
    expected.push_back(&*optional2);
    ASSERT_EQ(in.tracked_object_count(), expected.size());
    for (std::size_t id = 0; id != expected.size(); ++id)
      EXPECT_EQ(in.tracked_object_address(id), expected[id]) << "object " << id;
  });
  ASSERT_EQ(vector2.size(), 40u);
  EXPECT_EQ(vector2[39].value, 39);
}

namespace {
// Copied but never moved: a copy builds its tracked nodes anew elsewhere on the heap, so a
// container that copied one in would leave the archive knowing the nodes of a dead copy.
struct node_holder {
  std::vector<node> nodes;
  node_holder() = default;
  explicit node_holder(int first) : nodes{{first}, {first + 1}} {}
  node_holder(const node_holder&) = default;
  node_holder& operator=(const node_holder&) = default;
  ~node_holder() {}  // and so no implicit move
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(nodes);
  }
  int first() const { return nodes.empty() ? -1 : nodes[0].value; }
  bool operator<(const node_holder& rhs) const { return first() < rhs.first(); }
  bool operator==(const node_holder& rhs) const { return first() == rhs.first(); }
};
struct holder_hash {
  std::size_t operator()(const node_holder& h) const { return std::hash<int>()(h.first()); }
};
}  // namespace

// Every tracked object, in the element's own bytes or in storage the element owns, is known
// where it lives once loaded, whichever container it came in.
TYPED_TEST(Serialization, TrackedObjectsInStorageOfCopiedOnlyElementsAreKnownWhereTheyLive) {
  const std::set<node_holder> set{node_holder(1), node_holder(3)};
  const std::multiset<node_holder> multiset{node_holder(5)};
  const std::map<node_holder, node_holder> map{{node_holder(7), node_holder(9)}};
  const std::unordered_set<node_holder, holder_hash> hashed{node_holder(11)};
  const std::unordered_multimap<int, node_holder> hashed_map{{1, node_holder(13)}};
  const std::optional<node_holder> optional = node_holder(15);
  const std::variant<int, node_holder> variant = node_holder(17);
  const auto data = TypeParam::save([&](auto& out) {
    out << make_nvp("set", set) << make_nvp("multiset", multiset) << make_nvp("map", map)
        << make_nvp("hashed", hashed) << make_nvp("hashed_map", hashed_map)
        << make_nvp("optional", optional) << make_nvp("variant", variant);
  });
  std::set<node_holder> set2;
  std::multiset<node_holder> multiset2;
  std::map<node_holder, node_holder> map2;
  std::unordered_set<node_holder, holder_hash> hashed2;
  std::unordered_multimap<int, node_holder> hashed_map2;
  std::optional<node_holder> optional2;
  std::variant<int, node_holder> variant2;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("set", set2) >> make_nvp("multiset", multiset2) >> make_nvp("map", map2)
       >> make_nvp("hashed", hashed2) >> make_nvp("hashed_map", hashed_map2)
       >> make_nvp("optional", optional2) >> make_nvp("variant", variant2);
    std::vector<const void*> expected;
    auto add = [&](const node_holder& h) {
      for (const node& n : h.nodes) expected.push_back(&n);
    };
    for (const auto& h : set2) add(h);
    for (const auto& h : multiset2) add(h);
    for (const auto& element : map2) add(element.first), add(element.second);
    for (const auto& h : hashed2) add(h);
    for (const auto& element : hashed_map2) add(element.second);
    add(*optional2);
    add(std::get<node_holder>(variant2));
    ASSERT_EQ(in.tracked_object_count(), expected.size());
    for (std::size_t id = 0; id != expected.size(); ++id)
      EXPECT_EQ(in.tracked_object_address(id), expected[id]) << "object " << id;
  });
  EXPECT_EQ(std::get<node_holder>(variant2).nodes[1].value, 18);
}

namespace {
// Serves its data a unit at a time, so that the archive never sees more than one unit ready
// and a vector has to grow while it loads.
class trickle_buffer : public std::wstreambuf {
public:
  explicit trickle_buffer(std::wstring data) : data_(std::move(data)) {}

protected:
  int_type underflow() override {
    if (next_ == data_.size()) return traits_type::eof();
    current_ = data_[next_++];
    setg(&current_, &current_, &current_ + 1);
    return traits_type::to_int_type(current_);
  }

private:
  std::wstring data_;
  std::size_t next_ = 0;
  wchar_t current_ = 0;
};

template <class Format>
void check_vector_of_copied_only_elements(bool trickle) {
  std::vector<node_holder> holders;
  for (int i = 0; i != 3000; ++i) holders.emplace_back(2 * i);  // more than room is made for
  const auto data = Format::save([&](auto& out) { out << holders; });
  std::vector<node_holder> loaded;
  auto check = [&](auto& in) {
    in >> loaded;
    ASSERT_EQ(in.tracked_object_count(), 2 * holders.size()) << Format::name;
    std::size_t id = 0, wrong = 0;
    for (const node_holder& h : loaded)
      for (const node& n : h.nodes) wrong += in.tracked_object_address(id++) != &n;
    EXPECT_EQ(wrong, 0u) << Format::name;
  };
  if constexpr (std::is_same<typename Format::storage, std::wstring>::value) {
    if (trickle) {
      trickle_buffer buffer(data);
      std::wistream stream(&buffer);
      typename Format::iarchive in(stream);
      check(in);
    }
  } else {
    Format::load(data, check);
  }
  ASSERT_EQ(loaded.size(), holders.size()) << Format::name;
  EXPECT_EQ(loaded.back().nodes[1].value, 2 * 2999 + 1) << Format::name;
}
}  // namespace

// A vector copies its elements when it grows if their move may throw: the tracked objects in
// their storage then live elsewhere, and the archive must know where.
TEST(TrackedObjects, VectorOfCopiedOnlyElementsThatGrowsWhileLoading) {
  check_vector_of_copied_only_elements<binary_format>(true);
  check_vector_of_copied_only_elements<text_format>(true);
  check_vector_of_copied_only_elements<recording_format>(false);
}

namespace {
// Equal when equal but for case: which of two equal keys comes first is visible.
struct caseless_hash {
  std::size_t operator()(const std::string& s) const {
    std::string lower = s;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::hash<std::string>()(lower);
  }
};
struct caseless_equal {
  bool operator()(const std::string& a, const std::string& b) const {
    return caseless_hash()(a) == caseless_hash()(b);
  }
};
}  // namespace

// A round trip keeps the order of equal keys in hashed multi-containers, as in ordered ones.
TYPED_TEST(Serialization, HashedMultiContainersKeepTheOrderOfEqualKeys) {
  std::unordered_multimap<int, int> map;
  for (int i = 0; i != 6; ++i) map.emplace(i % 2, i);
  const std::unordered_multiset<std::string, caseless_hash, caseless_equal> set{
      "a", "A", "b", "a", "B"};
  const auto data =
      TypeParam::save([&](auto& out) { out << make_nvp("map", map) << make_nvp("set", set); });
  std::unordered_multimap<int, int> map2;
  std::unordered_multiset<std::string, caseless_hash, caseless_equal> set2;
  TypeParam::load(data, [&](auto& in) { in >> make_nvp("map", map2) >> make_nvp("set", set2); });
  auto values_of = [](const auto& container, const auto& key) {
    std::vector<std::decay_t<decltype(*container.begin())>> values;
    const auto range = container.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) values.push_back(*it);
    return values;
  };
  for (const int key : {0, 1}) EXPECT_EQ(values_of(map2, key), values_of(map, key)) << key;
  for (const char* key : {"a", "b"}) EXPECT_EQ(values_of(set2, key), values_of(set, key)) << key;
}

TYPED_TEST(Serialization, PartlyLoadedContainerHoldsOnlyWholeElements) {
  const std::vector<std::string> words{"one", "two", "three"};
  auto data = TypeParam::save([&](auto& out) { out << make_nvp("words", words); });
  // Cut into the last word: its characters (binary, text), its line and what follows
  // (recording), or its element and what follows (XML).
  if constexpr (std::is_same<TypeParam, xml_format>::value) {
    data.resize(data.find(L"three") + 2);
  } else {
    data.resize(data.size() - (std::is_same<TypeParam, recording_format>::value ? 3 : 2));
  }
  std::vector<std::string> loaded{"stale"};
  try {
    TypeParam::load(data, [&](auto& in) { in >> make_nvp("words", loaded); });
    FAIL() << "a cut archive loaded";
  } catch (const archive_exception& e) {
    // An XML string value that ends before its end tag is XML that does not parse.
    const int expected = std::is_same<TypeParam, xml_format>::value
                             ? int{ar::xml_archive_exception::xml_archive_parsing_error}
                             : int{archive_exception::stream_error};
    EXPECT_EQ(e.code, expected);
  }
  EXPECT_EQ(loaded, (std::vector<std::string>{"one", "two"}));
}

// The binary archives carry a contiguous run of arithmetic values as one packed block: three
// shorts take 6 bytes (two units), not three units.
TEST(BinaryFastPath, ArithmeticVectorIsOneRawBlock) {
  const std::vector<short> shorts{1, 2, 3};
  std::wostringstream stream;
  {
    ar::binary_woarchive out(stream, ar::omit_header);
    out << make_nvp("shorts", shorts);
  }
  // Class id (a short), tracking (a char) and version (an unsigned char), a unit each.
  std::string expected(12, '\0');
  const std::size_t count = 3;
  expected.append(reinterpret_cast<const char*>(&count), sizeof count);
  expected += std::string("\x01\0\x02\0\x03\0\0\0", 8);
  EXPECT_EQ(bytes_of(stream.str()), expected);

  std::wistringstream in_stream(stream.str());
  ar::binary_wiarchive in(in_stream, ar::omit_header);
  std::vector<short> loaded;
  in >> loaded;
  EXPECT_EQ(loaded, shorts);
}

TEST(BinaryFastPath, LargeVectorRoundTripsThroughGrowingBlocks) {
  std::vector<double> values(1000000);
  for (std::size_t i = 0; i != values.size(); ++i) values[i] = static_cast<double>(i) * 0.5;
  EXPECT_EQ(round_trip<binary_format>(values), values);
  // Positive: a unit of all ones is WEOF, which std::wstringbuf drops at a buffer boundary.
  std::vector<long long> longs(70000, 3);
  EXPECT_EQ(round_trip<binary_format>(longs), longs);
}

namespace {
// An archive whose bytes are an element count of 2^40 and then a few values: what a damaged or
// hostile file looks like. Loading T from it must fail quickly, with little memory.
template <class T>
archive_exception::exception_code load_with_absurd_count(std::size_t& largest,
                                                         const std::string& elements) {
  std::string bytes(12, '\0');  // class id 0, tracking 0, version 0
  const std::size_t count = std::size_t(1) << 40;
  bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
  bytes += elements;
  std::wistringstream stream(units_of(bytes));
  T target;
  tavro_test::largest_allocation() = 0;
  try {
    ar::binary_wiarchive in(stream, ar::omit_header);
    in >> target;
  } catch (const archive_exception& e) {
    largest = tavro_test::largest_allocation();
    return e.code;
  }
  largest = tavro_test::largest_allocation();
  return archive_exception::no_exception;
}
}  // namespace

template <class T>
void expect_absurd_count_refused(const char* type,
                                 const std::string& elements = std::string(64, '\x01')) {
  std::size_t largest = 0;
  EXPECT_EQ(load_with_absurd_count<T>(largest, elements), archive_exception::stream_error)
      << type;
  EXPECT_LT(largest, 512u * 1024) << type;
}

TEST(UntrustedInput, AbsurdElementCountEndsInStreamErrorWithBoundedMemory) {
  expect_absurd_count_refused<std::vector<double>>("vector<double>");
  expect_absurd_count_refused<std::vector<char>>("vector<char>");
  expect_absurd_count_refused<std::vector<bool>>("vector<bool>");
  expect_absurd_count_refused<std::vector<std::string>>("vector<string>");
  // The first point announces its class: id 1 (a short), tracking 0, version 0.
  expect_absurd_count_refused<std::vector<fixtures::point>>(
      "vector<point>", std::string("\x01\0\0\0", 4) + std::string(8, '\0') +
                           std::string(64, '\x01'));
  expect_absurd_count_refused<std::deque<int>>("deque<int>");
  expect_absurd_count_refused<std::list<int>>("list<int>");
  expect_absurd_count_refused<std::forward_list<int>>("forward_list<int>");
  expect_absurd_count_refused<std::map<int, int>>("map<int, int>");
  expect_absurd_count_refused<std::multiset<int>>("multiset<int>");
  expect_absurd_count_refused<std::unordered_map<int, int>>("unordered_map<int, int>");
  expect_absurd_count_refused<std::unordered_set<int>>("unordered_set<int>");
}

// A file vouches for a count as far as the bytes it has left: a large vector read from one is
// made in one allocation, while an absurd count in a short file still costs little.
TEST(UntrustedInput, AFileVouchesForACountAsFarAsItsBytesLeft) {
  const std::string path = "file_vouches_for_count.xml";
  std::vector<fixtures::point> points(50000);
  for (std::size_t i = 0; i != points.size(); ++i) points[i].x = static_cast<double>(i);
  {
    std::wofstream file(path, std::ios::binary);
    ar::xml_woarchive out(file);
    out << make_nvp("points", points);
  }
  std::vector<fixtures::point> back;
  {
    std::wifstream file(path, std::ios::binary);
    ar::xml_wiarchive in(file);
    in >> make_nvp("points", back);
  }
  EXPECT_EQ(back, points);
  EXPECT_EQ(back.capacity(), back.size());

  // The same document cut after its first points, with a count of 2^40.
  std::string bytes = read_file(path);
  const std::size_t count_at = bytes.find("<count>50000</count>");
  ASSERT_NE(count_at, std::string::npos);
  bytes.replace(count_at, 20, "<count>1099511627776</count>");
  bytes.resize(bytes.find("</item>", count_at + 2000) + 7);
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
  }
  std::vector<fixtures::point> cut;
  tavro_test::largest_allocation() = 0;
  std::wifstream file(path, std::ios::binary);
  ar::xml_wiarchive in(file);
  EXPECT_THROW(in >> make_nvp("points", cut), archive_exception);
  EXPECT_LT(tavro_test::largest_allocation(), 512u * 1024);
  std::remove(path.c_str());
}

namespace {
// Loads a T from a text archive body (no header) and expects stream_error, with no allocation
// of `bound` bytes or more on the way.
template <class T>
void expect_text_refused(const std::wstring& body, std::size_t bound, const char* type) {
  std::wistringstream stream(body);
  tavro_test::largest_allocation() = 0;
  archive_exception::exception_code code = archive_exception::no_exception;
  T target;
  try {
    ar::text_wiarchive in(stream, ar::omit_header);
    in >> target;
  } catch (const archive_exception& e) {
    code = e.code;
  }
  EXPECT_EQ(code, archive_exception::stream_error) << type;
  EXPECT_LT(tavro_test::largest_allocation(), bound) << type;
}
}  // namespace

TEST(UntrustedInput, AbsurdElementCountInTextEndsInStreamErrorWithBoundedMemory) {
  auto check = [](auto target, const char* type) {
    // Class id, tracking and version of the container, a count of 2^40, three elements.
    expect_text_refused<decltype(target)>(L"0 0 0 1099511627776 1 2 3", 512u * 1024, type);
  };
  check(std::vector<double>(), "vector<double>");
  check(std::vector<bool>(), "vector<bool>");
  check(std::deque<short>(), "deque<short>");
  check(std::set<int>(), "set<int>");
  check(std::unordered_multiset<long>(), "unordered_multiset<long>");
}

namespace {
// Reads nothing per object: a count is all an archive of a container of these holds.
struct nothing {
  template <class Archive>
  void serialize(Archive&, const unsigned int) {}
  bool operator<(const nothing&) const { return false; }
};
}  // namespace

// Elements that read nothing cost no input, so their count alone would drive the load: it ends
// at the archive's allowance for them, with bounded memory, whatever the count says.
TEST(UntrustedInput, AbsurdCountOfElementsThatReadNothingEnds) {
  for (const wchar_t* count : {L"1099511627776", L"9223372036854775808"}) {
    auto check = [count](auto target, const char* type) {
      // The container's class id, tracking and version, the count, then the element's class.
      expect_text_refused<decltype(target)>(std::wstring(L"0 0 0 ") + count + L" 1 0 0\n",
                                            64u << 20, type);
    };
    check(std::vector<nothing>(), "vector<nothing>");
    check(std::deque<nothing>(), "deque<nothing>");
    check(std::list<nothing>(), "list<nothing>");
    check(std::forward_list<nothing>(), "forward_list<nothing>");
    check(std::multiset<nothing>(), "multiset<nothing>");
    check(std::set<nothing>(), "set<nothing>");
  }
}

// The allowance is the archive's, for all its containers, and can be raised.
TEST(UntrustedInput, AllowanceForElementsThatReadNothingCanBeRaised) {
  const std::vector<std::vector<nothing>> many(4, std::vector<nothing>(1000));
  const std::wstring data = binary_format::save([&](auto& out) { out << many; });
  const auto load = [&](std::size_t limit) {
    std::wistringstream stream(data);
    ar::binary_wiarchive in(stream);
    EXPECT_EQ(in.unread_element_limit(), in.default_unread_element_limit);
    in.set_unread_element_limit(limit);
    std::vector<std::vector<nothing>> loaded;
    try {
      in >> loaded;
    } catch (const archive_exception& e) {
      return e.code;
    }
    EXPECT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[3].size(), 1000u);
    return archive_exception::no_exception;
  };
  const std::size_t each = sizeof(nothing) + 32;
  EXPECT_EQ(load(4000 * each), archive_exception::no_exception);
  EXPECT_EQ(load(3000 * each), archive_exception::stream_error);
}

TEST(UntrustedInput, DamagedValuesAreArchiveExceptions) {
  // Each case: a value saved as itself, one number in its bytes replaced, and the code loading
  // it as T must raise.
  auto load_damaged = [](auto original, std::size_t unit, std::uint32_t replacement) {
    using T = decltype(original);
    std::wostringstream out_stream;
    {
      ar::binary_woarchive out(out_stream, ar::omit_header);
      out << original;
    }
    std::wstring units = out_stream.str();
    units.at(unit) = static_cast<wchar_t>(replacement);
    std::wistringstream in_stream(units);
    T loaded{};
    try {
      ar::binary_wiarchive in(in_stream, ar::omit_header);
      in >> loaded;
    } catch (const archive_exception& e) {
      return e.code;
    }
    return archive_exception::no_exception;
  };
  // Units: 0 class id, 1 tracking, 2 version, then the value's own.
  EXPECT_EQ(load_damaged(std::optional<int>(1), 3, 2), archive_exception::stream_error);
  EXPECT_EQ(load_damaged(std::variant<int, char>(1), 3, 2), archive_exception::stream_error);
  EXPECT_EQ(load_damaged(std::variant<int, char>(1), 3, 0x7fffffff),
            archive_exception::stream_error);
  EXPECT_EQ(load_damaged(std::array<int, 2>{}, 3, 3), archive_exception::array_size_too_short);
  EXPECT_EQ(load_damaged(std::vector<int>{}, 0, 5), archive_exception::unregistered_class);
  EXPECT_EQ(load_damaged(std::vector<int>{}, 2, 1), archive_exception::unsupported_version);
  EXPECT_EQ(load_damaged(node{}, 1, 0), archive_exception::pointer_conflict);
  // An enumeration without a fixed underlying type takes only the values of its enumerators'
  // bit-field: here 0 to 3.
  EXPECT_EQ(load_damaged(fixtures::color{fixtures::blue}, 0, 3), archive_exception::no_exception);
  EXPECT_EQ(load_damaged(fixtures::color{fixtures::blue}, 0, 4), archive_exception::stream_error);
  EXPECT_EQ(load_damaged(std::variant<int, fixtures::color>(fixtures::red), 4, 0x7fffffff),
            archive_exception::stream_error);
  EXPECT_EQ(load_damaged(fixtures::size_class::small, 0, 255), archive_exception::no_exception);
}

static_assert(sizeof(wchar_t) == 4 && sizeof(std::size_t) == 8 && sizeof(long) == 8,
              "the golden binary file below was written on an LP64 machine with 32-bit wchar_t");

namespace {
// The realistic structure with at most one element in each unordered container, so that its
// bytes do not depend on the order in which a hash table happens to hold elements.
fixtures::everything golden_value() {
  fixtures::everything e = fixtures::make_everything();
  e.prices = {{"tea", 2.5}};
  e.edges = {{1, 2}};
  e.seen = {4};
  e.bag = {"p"};
  return e;
}

// Committed archives, one per library version and flag combination: a change of the format
// fails here, against files written before it. `saved` is what the last file holds, byte for
// byte: what the library writes now. Every file must load as `expected`.
template <class Format, class Saved, class Loaded>
void check_golden(std::initializer_list<const char*> files, file_bytes encoding, unsigned flags,
                  const Saved& saved, const Loaded& expected) {
  const std::wstring written =
      Format::save([&](auto& out) { out << make_nvp("value", saved); }, flags);
  tavro_test::check_golden_file(*(files.end() - 1), encode(written, encoding));
  for (const char* file : files) {
    const std::string golden = read_file(std::string(TAVRO_TEST_DATA_DIR) + "/" + file);
    ASSERT_FALSE(golden.empty()) << "missing golden file " << file;
    Loaded loaded{};
    Format::load(decode(golden, encoding), [&](auto& in) { in >> make_nvp("value", loaded); },
                 flags);
    EXPECT_TRUE(loaded == expected) << file;
  }
}

// The realistic structure, in every format and flag combination.
template <class Format>
void check_golden(std::initializer_list<const char*> files, file_bytes encoding,
                  unsigned flags = 0) {
  check_golden<Format>(files, encoding, flags, golden_value(), golden_value());
}

// People saved by a program that knew version 1 of their class, loaded by this one.
template <class Format>
void check_old_class_version(std::initializer_list<const char*> files, file_bytes encoding) {
  std::vector<person_v1> old(2);
  old[0].name = "old";
  old[0].nickname = L"\x263a";
  old[0].age = 70;
  old[1].email = "x@y";
  std::vector<fixtures::person> expected(2);
  expected[0].name = "old";
  expected[0].nickname = L"\x263a";
  expected[0].age = 70;
  expected[1].email = "x@y";
  check_golden<Format>(files, encoding, 0, old, expected);
}
}  // namespace

TEST(GoldenArchives, BinaryFilesOfTheRealisticStructure) {
  check_golden<binary_format>({"serialization_binary_v1.bin", "serialization_binary_v2.bin",
                               "serialization_binary_v3.bin"},
                              file_bytes::wide_units);
  check_golden<binary_format>({"serialization_binary_no_header_v2.bin"}, file_bytes::wide_units,
                              ar::omit_header);
}

TEST(GoldenArchives, TextFilesOfTheRealisticStructure) {
  check_golden<text_format>({"serialization_text_v1.txt", "serialization_text_v2.txt",
                             "serialization_text_v3.txt"},
                            file_bytes::one_byte_per_character);
  check_golden<text_format>({"serialization_text_no_header_v2.txt"},
                            file_bytes::one_byte_per_character, ar::omit_header);
  // A UTF-8 text file: the program's facet on the stream, the archive's left out.
  check_golden<text_format>({"serialization_text_utf8_v2.txt", "serialization_text_utf8_v3.txt"},
                            file_bytes::utf8,
                            ar::omit_codecvt);
}

TEST(GoldenArchives, XmlFilesOfTheRealisticStructure) {
  check_golden<xml_format>({"serialization_xml_v2.xml", "serialization_xml_v3.xml"},
                           file_bytes::utf8);
  check_golden<xml_format>({"serialization_xml_no_header_v2.xml"}, file_bytes::utf8,
                           ar::omit_header);
}

// The golden XML document as other XML tools rewrite it (tests/tools/rewrite_xml.py, whose
// output is committed): each loads back equal from a file, with and without check_tag_names.
TEST(GoldenArchives, XmlFilesRewrittenByOtherTools) {
  for (const char* how : tavro_test::xml_rewritings) {
    for (const unsigned flags : {0u, static_cast<unsigned>(ar::check_tag_names)}) {
      SCOPED_TRACE(std::string(how) + (flags != 0 ? " with check_tag_names" : ""));
      std::wifstream file(std::string(TAVRO_TEST_DATA_DIR) + "/rewritten/serialization_xml_v3." +
                              how + ".xml",
                          std::ios::binary);
      ASSERT_TRUE(file);
      fixtures::everything loaded{};
      {
        ar::xml_wiarchive in(file, flags);
        in >> make_nvp("value", loaded);
      }
      EXPECT_TRUE(loaded == golden_value());
    }
  }
}

TEST(GoldenArchives, FilesOfAnOldClassVersionLoadIntoTheNewClass) {
  check_old_class_version<binary_format>(
      {"person_version_1_binary_v2.bin", "person_version_1_binary_v3.bin"},
      file_bytes::wide_units);
  check_old_class_version<text_format>(
      {"person_version_1_text_v2.txt", "person_version_1_text_v3.txt"}, file_bytes::wide_units);
  check_old_class_version<xml_format>(
      {"person_version_1_xml_v2.xml", "person_version_1_xml_v3.xml"}, file_bytes::utf8);
}

namespace {
// Long doubles of the given values whose padding bytes (x87: 6 of 16) hold `garbage`.
std::vector<long double> long_doubles_over(unsigned char garbage) {
  const long double values[] = {-1.5L, 1e4000L, std::numeric_limits<long double>::denorm_min()};
  std::vector<long double> v(3);
  std::memset(static_cast<void*>(v.data()), garbage, v.size() * sizeof(long double));
  for (std::size_t i = 0; i != v.size(); ++i)
    std::memcpy(&v[i], &values[i], tavro::serialization::value_bytes<long double>());
  return v;
}
}  // namespace

// What memory held in a long double's padding must not reach the file: the same values give
// the same bytes, one by one and in a vector's block alike, and load back.
TEST(BinaryFastPath, LongDoublePaddingIsWrittenAsZeros) {
  auto save = [](const std::vector<long double>& v) {
    return binary_format::save([&](auto& out) { out << v[0] << v[1] << v[2] << v; });
  };
  const std::wstring first = save(long_doubles_over(0xab));
  EXPECT_TRUE(first == save(long_doubles_over(0xcd)));
  EXPECT_TRUE(first == save(long_doubles_over(0x00)));
  std::vector<long double> one_by_one(3), block;
  binary_format::load(first, [&](auto& in) {
    in >> one_by_one[0] >> one_by_one[1] >> one_by_one[2] >> block;
  });
  const std::vector<long double> expected = long_doubles_over(0);
  EXPECT_EQ(one_by_one, expected);
  EXPECT_EQ(block, expected);
}
