// A realistic data structure for the object-layer tests: nested user classes (member, free and
// split serialization, a base class, versions) holding every standard type the layer supports.
#pragma once

#include <array>
#include <bitset>
#include <complex>
#include <deque>
#include <forward_list>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/serialization/array.hpp>
#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/binary_object.hpp>
#include <tavro/serialization/bitset.hpp>
#include <tavro/serialization/complex.hpp>
#include <tavro/serialization/deque.hpp>
#include <tavro/serialization/enum_range.hpp>
#include <tavro/serialization/forward_list.hpp>
#include <tavro/serialization/list.hpp>
#include <tavro/serialization/map.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/optional.hpp>
#include <tavro/serialization/serialization.hpp>
#include <tavro/serialization/set.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/tuple.hpp>
#include <tavro/serialization/unordered_map.hpp>
#include <tavro/serialization/unordered_set.hpp>
#include <tavro/serialization/utility.hpp>
#include <tavro/serialization/variant.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/version.hpp>

namespace fixtures {

using tavro::serialization::make_nvp;

// Defines value types that save and load themselves as named values, with an operator== for each
// class, so that a loaded object can be compared with the one saved. Small classes nest in larger
// ones up to `everything`, which make_everything fills with fixed values. A new member needs a
// place in serialize, in operator== and in make_everything, or its loss would go unnoticed. The
// macros after the namespace add the range of `color`, the version of `person` and the split form
// of `temperature`.
enum color { red, green, blue };
// 200 fits the unsigned char underneath but not a signed one: a format that went through a signed
// byte would bring it back as -56.
enum class size_class : unsigned char { small = 1, large = 200 };

// Serialized by a free function found by argument-dependent lookup.
struct point {
  double x = 0, y = 0;
  friend bool operator==(const point& a, const point& b) { return a.x == b.x && a.y == b.y; }
  // Compares y only where x is equal: {0, 1} comes before {1, 0}, and {1, 0} before {1, 1}.
  friend bool operator<(const point& a, const point& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  }
};
// One function serves both directions, so the order of x and y here is the order written and the
// order read.
template <class Archive>
void serialize(Archive& ar, point& p, const unsigned int) {
  ar & make_nvp("x", p.x) & make_nvp("y", p.y);
}

// Private members, serialized through a split pair of members.
class account {
public:
  account() = default;
  account(std::string owner, long cents) : owner_(std::move(owner)), cents_(cents) {}
  friend bool operator==(const account& a, const account& b) {
    return a.owner_ == b.owner_ && a.cents_ == b.cents_;
  }

private:
  // save and load are private; the library reaches them through this friend.
  friend class tavro::serialization::access;
  template <class Archive>
  void save(Archive& ar, const unsigned int) const {
    // Dividing by 100.0 rather than 100 keeps the cents: -12345 is stored as -123.45.
    const double euros = cents_ / 100.0;  // stored in another unit than held
    ar << make_nvp("owner", owner_) << make_nvp("euros", euros);
  }
  template <class Archive>
  void load(Archive& ar, const unsigned int) {
    double euros = 0;
    ar >> make_nvp("owner", owner_) >> make_nvp("euros", euros);
    // A damaged file may hold any double: one beyond what a long holds is refused, as
    // converting it would be undefined.
    const double cents = euros * 100.0 + (euros < 0 ? -0.5 : 0.5);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. By this point owner_ has already been read, while cents_ still has its old value.
    if (!(cents > -9.2e18 && cents < 9.2e18))
      throw tavro::archive::archive_exception(tavro::archive::archive_exception::stream_error);
    // The cast cuts towards zero, so the half added above, with the sign of the amount, turns it
    // into rounding to the nearest cent. -123.45 gives about -12345.5 and then -12345, even if the
    // product is off by a tiny fraction.
    cents_ = static_cast<long>(cents);
  }

  std::string owner_;
  long cents_ = 0;
};

// Split into free save/load functions.
struct temperature {
  double kelvin = 0;
  // Exact comparison, so a test value has to survive the subtraction in save and the addition in
  // load. 300.5 does: it is stored as about 27.35 and comes back as 300.5.
  friend bool operator==(const temperature& a, const temperature& b) {
    return a.kelvin == b.kelvin;
  }
};
// The name and the unit must stay in step with load below; an archive that checks names, such as
// replay_iarchive, throws when asked for another one.
template <class Archive>
void save(Archive& ar, const temperature& t, const unsigned int) {
  const double celsius = t.kelvin - 273.15;
  ar << make_nvp("celsius", celsius);
}
template <class Archive>
void load(Archive& ar, temperature& t, const unsigned int) {
  double celsius = 0;
  ar >> make_nvp("celsius", celsius);
  t.kelvin = celsius + 273.15;
}

struct shape {
  std::string name;
  color fill = red;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // The macro is given only the member, so renaming a member also changes the name its value has
    // in an archive.
    ar & TAVRO_NVP(name) & TAVRO_NVP(fill);
  }
  friend bool operator==(const shape& a, const shape& b) {
    return a.name == b.name && a.fill == b.fill;
  }
};

struct polygon : shape {
  std::vector<point> corners;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // The base part goes first, as a named value of its own, then the corners.
    ar & TAVRO_BASE_OBJECT_NVP(shape) & TAVRO_NVP(corners);
  }
  friend bool operator==(const polygon& a, const polygon& b) {
    // The casts select the comparison of shape. Without them a == b would call this same function
    // again without end.
    return static_cast<const shape&>(a) == static_cast<const shape&>(b) &&
           a.corners == b.corners;
  }
};

// Version 2 added `tags`; archives of version 1 load with tags empty.
struct person {
  std::string name;
  std::wstring nickname;
  int age = 0;
  std::optional<std::string> email;
  std::vector<std::string> tags;  // since version 2
  template <class Archive>
  void serialize(Archive& ar, const unsigned int version) {
    ar & TAVRO_NVP(name) & TAVRO_NVP(nickname) & TAVRO_NVP(age) & TAVRO_NVP(email);
    // Data of version 1 stops after email, so reading tags from it would take whatever follows the
    // person. When skipped, tags keeps what the object held, which is nothing in a fresh one.
    if (version >= 2) ar & TAVRO_NVP(tags);
  }
  friend bool operator==(const person& a, const person& b) {
    return a.name == b.name && a.nickname == b.nickname && a.age == b.age &&
           a.email == b.email && a.tags == b.tags;
  }
  // Looks at the name alone, unlike ==: two persons called "ada" aged 36 and 41 are unequal, yet
  // neither is less than the other.
  friend bool operator<(const person& a, const person& b) { return a.name < b.name; }
};

// Every standard type of the layer, nested in one object.
struct everything {
  // The initial values of the scalars and arrays let a fresh object be compared or copied without
  // reading anything indeterminate.
  bool flag = false;
  char letter = 0;
  signed char tiny = 0;
  unsigned char byte = 0;
  short little = 0;
  unsigned int count = 0;
  long long big = 0;
  unsigned long long huge = 0;
  float ratio = 0;
  double precise = 0;
  wchar_t wide = 0;
  color hue = red;
  size_class size = size_class::small;
  std::string text;
  std::wstring wtext;
  int c_array[3] = {};
  point c_points[2];
  double matrix[2][2] = {};
  std::array<short, 4> shorts{};
  std::array<std::string, 2> names;
  std::vector<int> ints;
  // The elements of vector<bool> are reached through proxy objects, not bool references, so it
  // cannot be handled quite like the other vectors.
  std::vector<bool> bits;
  std::vector<double> doubles;
  std::vector<person> people;
  std::vector<std::vector<int>> nested;
  std::list<std::string> words;
  std::deque<long> longs;
  // Has no size() member, unlike the other containers here; its length has to be counted.
  std::forward_list<int> forward;
  std::map<int, person> by_id;
  std::multimap<std::string, int> scores;
  std::set<std::string> unique_words;
  std::multiset<int> repeated;
  std::unordered_map<std::string, double> prices;
  std::unordered_multimap<int, int> edges;
  std::unordered_set<int> seen;
  std::unordered_multiset<std::string> bag;
  std::pair<int, std::string> pair;
  std::tuple<int, double, std::string> tuple;
  std::optional<person> maybe_person;
  // Left empty by make_everything, to cover the empty state beside the filled maybe_person.
  std::optional<int> nothing;
  // Holds the int 0 until assigned; make_everything switches it to the last alternative, a class
  // with a base.
  std::variant<int, std::string, polygon> shape_or_number;
  std::complex<double> z;
  // 70 bits do not fit in one 64-bit word.
  std::bitset<70> mask;
  account savings;
  temperature weather;
  polygon triangle;
  unsigned char blob[5] = {};  // raw bytes

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // The order of these statements is the order of the values in an archive, for saving and
    // loading alike.
    ar & TAVRO_NVP(flag) & TAVRO_NVP(letter) & TAVRO_NVP(tiny) & TAVRO_NVP(byte);
    ar & TAVRO_NVP(little) & TAVRO_NVP(count) & TAVRO_NVP(big) & TAVRO_NVP(huge);
    ar & TAVRO_NVP(ratio) & TAVRO_NVP(precise) & TAVRO_NVP(wide) & TAVRO_NVP(hue);
    ar & TAVRO_NVP(size) & TAVRO_NVP(text) & TAVRO_NVP(wtext) & TAVRO_NVP(c_array);
    ar & TAVRO_NVP(c_points) & TAVRO_NVP(matrix) & TAVRO_NVP(shorts) & TAVRO_NVP(names);
    ar & TAVRO_NVP(ints) & TAVRO_NVP(bits) & TAVRO_NVP(doubles) & TAVRO_NVP(people);
    ar & TAVRO_NVP(nested) & TAVRO_NVP(words) & TAVRO_NVP(longs) & TAVRO_NVP(forward);
    ar & TAVRO_NVP(by_id) & TAVRO_NVP(scores) & TAVRO_NVP(unique_words) & TAVRO_NVP(repeated);
    ar & TAVRO_NVP(prices) & TAVRO_NVP(edges) & TAVRO_NVP(seen) & TAVRO_NVP(bag);
    ar & TAVRO_NVP(pair) & TAVRO_NVP(tuple) & TAVRO_NVP(maybe_person) & TAVRO_NVP(nothing);
    ar & TAVRO_NVP(shape_or_number) & TAVRO_NVP(z) & TAVRO_NVP(mask) & TAVRO_NVP(savings);
    ar & TAVRO_NVP(weather) & TAVRO_NVP(triangle);
    // blob is an array member, not a pointer, so sizeof gives its 5 bytes. The name is spelled out
    // because the value is a temporary wrapper rather than a member.
    ar & make_nvp("blob", tavro::serialization::make_binary_object(blob, sizeof blob));
  }

  friend bool operator==(const everything& a, const everything& b) {
    // Built-in arrays compared with == would compare addresses and differ between any two objects.
    // Taking them by reference keeps their length for std::begin and std::end.
    auto same_arrays = [](const auto& x, const auto& y) {
      return std::equal(std::begin(x), std::end(x), std::begin(y));
    };
    // The matrix is compared row by row, since its rows are arrays themselves. Unordered
    // containers compare equal whatever their iteration order, which may change on loading.
    // Floating-point members are compared exactly, so a format must lose no digits.
    return a.flag == b.flag && a.letter == b.letter && a.tiny == b.tiny && a.byte == b.byte &&
           a.little == b.little && a.count == b.count && a.big == b.big && a.huge == b.huge &&
           a.ratio == b.ratio && a.precise == b.precise && a.wide == b.wide && a.hue == b.hue &&
           a.size == b.size && a.text == b.text && a.wtext == b.wtext &&
           same_arrays(a.c_array, b.c_array) && same_arrays(a.c_points, b.c_points) &&
           same_arrays(a.matrix[0], b.matrix[0]) && same_arrays(a.matrix[1], b.matrix[1]) &&
           a.shorts == b.shorts && a.names == b.names && a.ints == b.ints && a.bits == b.bits &&
           a.doubles == b.doubles && a.people == b.people && a.nested == b.nested &&
           a.words == b.words && a.longs == b.longs && a.forward == b.forward &&
           a.by_id == b.by_id && a.scores == b.scores && a.unique_words == b.unique_words &&
           a.repeated == b.repeated && a.prices == b.prices && a.edges == b.edges &&
           a.seen == b.seen && a.bag == b.bag && a.pair == b.pair && a.tuple == b.tuple &&
           a.maybe_person == b.maybe_person && a.nothing == b.nothing &&
           a.shape_or_number == b.shape_or_number && a.z == b.z && a.mask == b.mask &&
           a.savings == b.savings && a.weather == b.weather && a.triangle == b.triangle &&
           same_arrays(a.blob, b.blob);
  }
};

inline person make_person(std::string name, int age) {
  person p;
  p.name = std::move(name);
  // Widens the name char by char, which suits the ASCII names used here. It reads p.name because
  // the parameter has been moved from.
  p.nickname = L"nick " + std::wstring(p.name.begin(), p.name.end());
  p.age = age;
  // Even ages get an email and odd ones none, so people holds both cases: "ada" is 36, "alan" 41.
  if (age % 2 == 0) p.email = p.name + "@example.org";
  p.tags = {"tag" + std::to_string(age), "other"};
  return p;
}

inline everything make_everything() {
  everything e;
  e.flag = true;
  e.letter = 'q';
  e.tiny = -5;
  e.byte = 250;
  e.little = -1234;
  // Too large for a signed 32-bit integer, as huge below is for a signed 64-bit one.
  e.count = 4000000000u;
  e.big = -9000000000000000000LL;
  e.huge = 18000000000000000000ULL;
  e.ratio = 0.333333343f;
  e.precise = 0.1;
  e.wide = L'\x263a';
  e.hue = blue;
  e.size = size_class::large;
  e.text = "plain text with spaces";
  // The t is no hexadecimal digit, so it ends the escape before it.
  e.wtext = L"wide \x00e9t\x00e9";
  e.c_array[0] = 1, e.c_array[1] = -2, e.c_array[2] = 3;
  e.c_points[0] = {1.5, 2.5}, e.c_points[1] = {-3, 4};
  e.matrix[0][0] = 1, e.matrix[0][1] = 2, e.matrix[1][0] = 3, e.matrix[1][1] = 4;
  e.shorts = {1, -2, 3, -4};
  e.names = {"first", "second"};
  e.ints = {1, 2, 3, 5, 8, 13};
  e.bits = {true, false, true, true};
  e.doubles = {0.5, -1.25, 1e300, 3.14159};
  e.people = {make_person("ada", 36), make_person("alan", 41)};
  // Starts with an empty inner vector, so a zero length inside a container is covered.
  e.nested = {{}, {1}, {2, 3}};
  e.words = {"a", "list", "of words"};
  e.longs = {-1, 0, 1L << 40};
  e.forward = {3, 2, 1};
  e.by_id = {{7, make_person("grace", 85)}, {9, make_person("edsger", 72)}};
  // The key "x" appears twice; losing a duplicate would make the comparison fail. repeated, edges
  // and bag do the same.
  e.scores = {{"x", 1}, {"x", 2}, {"y", 3}};
  e.unique_words = {"b", "a", "c"};
  e.repeated = {1, 1, 2};
  e.prices = {{"tea", 2.5}, {"cake", 3.75}};
  e.edges = {{1, 2}, {1, 3}, {2, 3}};
  e.seen = {4, 5, 6};
  e.bag = {"p", "p", "q"};
  e.pair = {42, "answer"};
  e.tuple = std::make_tuple(1, 2.5, std::string("three"));
  e.maybe_person = make_person("barbara", 50);
  polygon square;
  square.name = "square";
  square.fill = green;
  square.corners = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  e.shape_or_number = square;
  e.z = {1.5, -2.5};
  // Sets the first bit, one in the middle and the last, 69, which lies beyond the first 64.
  e.mask.set(0).set(33).set(69);
  // A negative amount, so that load takes its -0.5 branch.
  e.savings = account("ada", -12345);
  e.weather.kelvin = 300.5;
  e.triangle.name = "triangle";
  e.triangle.corners = {{0, 0}, {1, 0}, {0, 1}};
  // Gives the bytes f0 to f4, all above 127. The sum is an int, hence the cast back.
  for (unsigned char i = 0; i != 5; ++i) e.blob[i] = static_cast<unsigned char>(0xf0 + i);
  return e;
}

}  // namespace fixtures

// Names the first and last enumerators, so a colour added after blue needs a change here. The 2
// below goes with the version test in person::serialize.
TAVRO_ENUM_RANGE(fixtures::color, fixtures::red, fixtures::blue)
TAVRO_CLASS_VERSION(fixtures::person, 2)
TAVRO_SERIALIZATION_SPLIT_FREE(fixtures::temperature)
