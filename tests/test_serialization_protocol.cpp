// The bookkeeping protocol of the core, seen through archives that record the hooks they
// receive: which values the core sends for each object, in which order, and what the loading
// side refuses.
#include <gtest/gtest.h>

#include <bitset>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/binary_object.hpp>
#include <tavro/serialization/bitset.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/optional.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/variant.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/version.hpp>

#include "recording_archive.hpp"

using tavro::archive::archive_exception;
using tavro::serialization::make_binary_object;
using tavro::serialization::make_nvp;
using tavro_test::recording_oarchive;
using tavro_test::replay_iarchive;
using lines = std::vector<std::string>;

namespace {

// The object of the XML format's worked example: tracked, version 1.
struct item {
  unsigned int id = 0;
  std::string label;
  std::wstring text;
  // Zeroed so that a default-constructed item has defined bytes to save.
  char blob[3] = {};

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // The order of these sends is the order of the stored values. The scripts and expected lines
    // below list id, label, text and blob in this same order, so moving a field here means editing
    // them too.
    ar & TAVRO_NVP(id) & TAVRO_NVP(label) & TAVRO_NVP(text);
    // Wrapping the address and size sends the three bytes as one binary value, with no count and
    // no items. `sizeof blob` is the full length because `blob` is an array member, not a pointer.
    ar & make_nvp("blob", make_binary_object(blob, sizeof blob));
  }
};

struct plain {  // the defaults: version 0, tracked selectively (so, for now, not tracked)
  int n = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(n);
  }
};

// Has the same body as `plain`; the difference lies in the track_never setting given below.
struct untracked {
  int n = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(n);
  }
};

struct bare {  // no class information at all
  int n = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(n);
  }
};

struct versioned {
  int n = 0;
  // 99 is a marker that no script here stores, so another value after a load shows that serialize
  // ran and which version it was handed.
  unsigned int loaded_version = 99;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int version) {
    loaded_version = version;
    ar & TAVRO_NVP(n);
  }
};

struct derived : plain {
  int m = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // The base part goes first, as a named value "plain" with its own class information, and the
    // derived member follows.
    ar & TAVRO_BASE_OBJECT_NVP(plain) & TAVRO_NVP(m);
  }
};

}  // namespace

// These settings stand outside the unnamed namespace and ahead of the helpers and tests that save
// or load the types, so that they are in force by then. `plain` and `derived` are left out on
// purpose of keeping the defaults.
TAVRO_CLASS_TRACKING(item, track_always)
TAVRO_CLASS_VERSION(item, 1)
TAVRO_CLASS_TRACKING(untracked, track_never)
TAVRO_CLASS_IMPLEMENTATION(bare, object_serializable)
TAVRO_CLASS_VERSION(versioned, 3)

namespace {

// The values are taken by reference, so an object passed twice reaches the archive as the same
// object, which the tracking test depends on.
template <class... T>
lines record(const T&... values) {
  // Each call has its own archive, so class ids and object ids start again from 0. The fold below
  // sends the values from left to right.
  recording_oarchive ar;
  (ar << ... << values);
  return ar.lines;
}

// Loads from `script` and returns the code of the archive_exception raised (no_exception if
// none), checking that a script that loads cleanly is read to its end.
template <class T>
archive_exception::exception_code code_of_loading(const lines& script, T& target) {
  // A new archive per call means that no class or object is known yet when the script begins.
  replay_iarchive ar(script);
  try {
    // The target is loaded under the name "value", which is why scripts passed here open with
    // "start value" and, if they are to load fully, close with "end value".
    ar >> make_nvp("value", target);
  } catch (const archive_exception& e) {
    // Returns before the end check, because a refused script may be left partly read.
    return e.code;
  }
  EXPECT_TRUE(ar.at_end());
  return archive_exception::no_exception;
}

}  // namespace

TEST(BookkeepingProtocol, WorkedExampleSendsClassIdTrackingVersionThenObjectId) {
  item x;
  x.id = 7;
  x.label = "x&y";
  x.text = L"a<b \"c\"";
  // In hexadecimal these bytes are 61, 62 and 63, hence "binary 616263" below.
  x.blob[0] = 'a', x.blob[1] = 'b', x.blob[2] = 'c';
  const int count = 3;
  // `count` is a plain int and takes no class id, so the item after it still gets class_id 0.
  EXPECT_EQ(record(make_nvp("count", count), make_nvp("item", x)),
            (lines{"start count", "number 3", "end count",
                   "start item", "class_id 0", "tracking 1", "version 1", "object_id 0",
                   "start id", "number 7", "end id",
                   "start label", "string x&y", "end label",
                   "start text", "wstring a<b \"c\"", "end text",
                   "start blob", "binary 616263", "end blob",
                   "end item"}));
}

TEST(BookkeepingProtocol, ClassInformationGoesWithTheFirstObjectOfEachClassOnly) {
  const plain a{1}, b{2};
  const untracked u{3};
  // Class ids follow first appearance: `a` makes plain class 0 and `u` makes untracked class 1.
  // `b` and the second `u` then send only their fields. As nothing is tracked, the repeated `u`
  // writes its number again instead of a reference.
  EXPECT_EQ(record(a, u, b, u),
            (lines{"class_id 0", "tracking 0", "version 0", "start n", "number 1", "end n",
                   "class_id 1", "tracking 0", "version 0", "start n", "number 3", "end n",
                   "start n", "number 2", "end n",
                   "start n", "number 3", "end n"}));
}

TEST(BookkeepingProtocol, TrackedObjectsGetIdsInOrderAndRepeatsBecomeReferences) {
  // The two items have equal contents but are separate objects, and they get separate ids:
  // identity counts, not value.
  item first, second;
  const auto saved = record(first, second, first, second);
  // Keeps only the lines that begin with "object_" or "class_id"; `rfind` with position 0 can
  // match nowhere but at the start. The single class_id line shows that the second item did not
  // announce its class again.
  lines ids;
  for (const auto& line : saved)
    if (line.rfind("object_", 0) == 0 || line.rfind("class_id", 0) == 0) ids.push_back(line);
  EXPECT_EQ(ids, (lines{"class_id 0", "object_id 0", "object_id 1", "object_reference 0",
                        "object_reference 1"}));
  EXPECT_EQ(saved.back(), "object_reference 1");  // a repeat writes nothing else
}

TEST(BookkeepingProtocol, ClassWithoutClassInformationSendsNothingOfItsOwn) {
  const bare b{4};
  // The object is sent twice to show that the repeat is written in full, with neither an object id
  // nor a reference.
  EXPECT_EQ(record(b, b), (lines{"start n", "number 4", "end n", "start n", "number 4", "end n"}));
}

TEST(BookkeepingProtocol, BaseClassIsAClassOfItsOwnAfterItsDerivedClass) {
  const derived d;
  // The derived class takes id 0 before its serialize runs; the base is met inside that call and
  // so takes id 1.
  EXPECT_EQ(record(d),
            (lines{"class_id 0", "tracking 0", "version 0",
                   "start plain", "class_id 1", "tracking 0", "version 0",
                   "start n", "number 0", "end n", "end plain",
                   "start m", "number 0", "end m"}));
}

TEST(BookkeepingProtocol, StandardContainersAreClassesWithCountAndItems) {
  const std::vector<int> v{5, 6};
  // The vector carries class information, while its int items are bare numbers. The count comes
  // ahead of the items.
  EXPECT_EQ(record(make_nvp("v", v)),
            (lines{"start v", "class_id 0", "tracking 0", "version 0", "start count", "number 2",
                   "end count", "start item", "number 5", "end item", "start item", "number 6",
                   "end item", "end v"}));
}

TEST(BookkeepingProtocol, LoadingHandsSerializeTheVersionStored) {
  versioned v;
  // Stored version 2 is below the program's 3, so it is accepted and passed on unchanged. The
  // assertion is fatal because the checks after it mean nothing if the load failed.
  ASSERT_EQ(code_of_loading({"start value", "class_id 0", "tracking 0", "version 2", "start n",
                             "number 8", "end n", "end value"},
                            v),
            archive_exception::no_exception);
  EXPECT_EQ(v.n, 8);
  EXPECT_EQ(v.loaded_version, 2u);
}

TEST(BookkeepingProtocol, ReferenceToAnObjectLoadedBeforeLeavesTheTargetAsItIs) {
  replay_iarchive ar({"class_id 0", "tracking 1", "version 1", "object_id 0", "start id",
                      "number 7", "end id", "start label", "string l", "end label", "start text",
                      "wstring t", "end text", "start blob", "binary 000000", "end blob",
                      "object_reference 0"});
  item first, second;
  // 42 differs from the 7 in the script, so a load that copied the first item into this one would
  // show.
  second.id = 42;
  ar >> first >> second;
  EXPECT_TRUE(ar.at_end());
  EXPECT_EQ(first.id, 7u);
  EXPECT_EQ(second.id, 42u);
}

// One line per damaged bookkeeping value or stored value, with the code it must raise.
TEST(BookkeepingProtocol, DamagedBookkeepingIsRefusedWithItsCode) {
  using code = archive_exception::exception_code;
  const std::string plain_body[] = {"start n", "number 1", "end n"};
  // Takes `head` by value, so it can be extended and returned without touching the caller's list.
  // Three lines of class information become eight: "start value", those three, the three of the
  // body, and "end value".
  auto with_body = [&](lines head) {
    head.insert(head.begin(), "start value");
    head.insert(head.end(), std::begin(plain_body), std::end(plain_body));
    head.push_back("end value");
    return head;
  };
  const struct {
    const char* what;
    lines script;
    code expected;
  } cases[] = {
      {"valid", with_body({"class_id 0", "tracking 0", "version 0"}), code::no_exception},
      {"class id not yet announced", with_body({"class_id 1", "tracking 0", "version 0"}),
       code::unregistered_class},
      {"negative class id", with_body({"class_id -1", "tracking 0", "version 0"}),
       code::unregistered_class},
      {"version newer than the program's", with_body({"class_id 0", "tracking 0", "version 4"}),
       code::unsupported_version},
      {"archive ends in the class information", {"start value", "class_id 0"},
       code::stream_error},
  };
  for (const auto& c : cases) {
    // A new target for each case, so that nothing left by a refused load reaches the next one.
    versioned v;
    EXPECT_EQ(code_of_loading(c.script, v), c.expected) << c.what;
  }

  untracked never;  // track_never: an archive that tracks it contradicts the program
  EXPECT_EQ(code_of_loading(with_body({"class_id 0", "tracking 1", "version 0"}), never),
            code::pointer_conflict);
  // The script stops right after the version. Getting pointer_conflict and not stream_error shows
  // that the mismatch is found before more is read.
  item always;  // track_always: an archive that does not track it contradicts the program
  EXPECT_EQ(code_of_loading({"start value", "class_id 0", "tracking 0", "version 1"}, always),
            code::pointer_conflict);
  // Tracking agrees with the program this time, but the first tracked object must have id 0, so 3
  // is refused.
  EXPECT_EQ(code_of_loading({"start value", "class_id 0", "tracking 1", "version 1",
                             "object_id 3"},
                            always),
            code::pointer_conflict);  // an object id out of sequence
}

TEST(BookkeepingProtocol, ReferenceToAnObjectOfAnotherClassIsAPointerConflict) {
  struct pair_of_classes {
    item a;
    versioned b;
  };
  // versioned is tracked selectively: the archive says it was tracked, which is allowed.
  replay_iarchive ar({"class_id 0", "tracking 1", "version 1", "object_id 0", "start id",
                      "number 7", "end id", "start label", "string l", "end label", "start text",
                      "wstring t", "end text", "start blob", "binary 000000", "end blob",
                      "class_id 1", "tracking 1", "version 3", "object_reference 0"});
  pair_of_classes p;
  // Loaded outside the try block, so that an exception here fails the test and is not taken for
  // the expected one. It makes object 0 an item.
  ar >> p.a;
  try {
    // The stored version 3 equals the program's, which leaves the reference to object 0 as the
    // only thing to refuse.
    ar >> p.b;
    FAIL() << "a reference to an item loaded as a versioned";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::pointer_conflict);
  }
}

TEST(BookkeepingProtocol, DamagedStoredValuesAreRefusedWithTheirCode) {
  using code = archive_exception::exception_code;
  const lines class_info = {"class_id 0", "tracking 0", "version 0"};
  auto script = [&](lines body) {
    lines all = {"start value"};
    all.insert(all.end(), class_info.begin(), class_info.end());
    all.insert(all.end(), body.begin(), body.end());
    all.push_back("end value");
    return all;
  };
  // Starts with a value so that a reset would be noticed. The stored flag 2 is neither 0 nor 1.
  std::optional<int> o = 5;
  EXPECT_EQ(code_of_loading(script({"start has_value", "number 2", "end has_value"}), o),
            code::stream_error);
  EXPECT_EQ(o, 5);  // as it was
  // Two alternatives allow the indexes 0 and 1, so the stored 2 is the first one out of range.
  std::variant<int, std::string> v = 1;
  EXPECT_EQ(code_of_loading(script({"start index", "number 2", "end index"}), v),
            code::stream_error);
  EXPECT_EQ(v.index(), 0u);
  std::bitset<3> bits;
  // The length fits three bits here; it is the character '2' that is refused.
  EXPECT_EQ(code_of_loading(script({"start bits", "string 012", "end bits"}), bits),
            code::stream_error);
  // The digits are valid but there are four of them for three bits, which gives a different code.
  EXPECT_EQ(code_of_loading(script({"start bits", "string 0101", "end bits"}), bits),
            code::array_size_too_short);
  // A shorter string is accepted and fills the low bits: "11" loads as 011, which is 3.
  EXPECT_EQ(code_of_loading(script({"start bits", "string 11", "end bits"}), bits),
            code::no_exception);
  EXPECT_EQ(bits, std::bitset<3>(3));

  int array[3] = {};
  // The array's script goes straight from its name to the count, with no class information. It
  // ends after the count, so the expected code also shows that 4 is refused before an item is
  // read.
  replay_iarchive ar({"start value", "start count", "number 4", "end count"});
  try {
    ar >> make_nvp("value", array);
    FAIL() << "four elements loaded into three";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::array_size_too_short);
  }
}

TEST(BookkeepingProtocol, FailedAlternativeOrValueLeavesVariantAndOptionalAsTheyWere) {
  // The value's own load fails (the script ends): the old value stays.
  std::variant<int, std::string> v = 1;
  // Index 1 selects the string alternative, and the script ends where its text should follow. The
  // variant must not have switched to an empty string by then.
  EXPECT_EQ(code_of_loading({"start value", "class_id 0", "tracking 0", "version 0",
                             "start index", "number 1", "end index", "start value"},
                            v),
            archive_exception::stream_error);
  // `std::get` throws if the variant holds another alternative, so this checks both the
  // alternative and its value.
  EXPECT_EQ(std::get<int>(v), 1);
  std::optional<std::string> o = std::string("kept");
  // The flag 1 announces a value that never comes, so the old string must survive the failed read.
  EXPECT_EQ(code_of_loading({"start value", "class_id 0", "tracking 0", "version 0",
                             "start has_value", "number 1", "end has_value", "start value"},
                            o),
            archive_exception::stream_error);
  EXPECT_EQ(o, std::string("kept"));
}
