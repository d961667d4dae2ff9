// Pointers over every archive: sharing and cycles through raw, unique, shared and weak
// pointers, pointers to primitives, registered polymorphic classes through single, multiple
// and virtual inheritance, and what damaged archives get (run under the leak checker).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/export.hpp>
#include <tavro/serialization/map.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/shared_ptr.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/weak_ptr.hpp>

#include "archive_test_support.hpp"
#include "golden_files.hpp"

namespace ar = tavro::archive;
using ar::archive_exception;
using tavro::serialization::base_object;
using tavro::serialization::make_nvp;

namespace fixtures {

// A list or ring of raw pointers; the nodes are owned by whoever built them.
struct node {
  int value = 0;
  node* next = nullptr;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value) & TAVRO_NVP(next);
  }
};

// A node, and a pointer that may point into it: one object when the pointer is saved after it.
struct holder {
  node inside;
  node* pointer = nullptr;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(inside) & TAVRO_NVP(pointer);
  }
};

// One object through a raw pointer and a shared pointer.
struct mixed {
  node* raw = nullptr;
  std::shared_ptr<node> shared;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(raw) & TAVRO_NVP(shared);
  }
};

// Nodes in a map and a pointer to one of them. Saved from a multimap with a repeated key, it is
// a damaged map archive: the repeated element is dropped, and the pointer with it.
template <class Map>
struct keyed_nodes {
  Map nodes;
  node* pointer = nullptr;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(nodes) & TAVRO_NVP(pointer);
  }
};

// A raw pointer saved before the unique_ptr that owns its object.
struct looked_after {
  node* look = nullptr;
  std::unique_ptr<node> own;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(look) & TAVRO_NVP(own);
  }
};

// A base that is not polymorphic, reached by a plain conversion.
struct part {
  int n = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(n);
  }
};
struct whole : part {
  int m = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(part) & TAVRO_NVP(m);
  }
};

struct self_owned {
  std::unique_ptr<self_owned> me;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(me);
  }
};

// Holds a node through a pointer of kind P.
template <class P>
struct node_through {
  P own{};
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(own);
  }
};

// Holds a pointer to an object that outlives it.
struct pointer_holder {
  node* pointer = nullptr;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(pointer);
  }
};

// Nodes that hold each other through shared pointers, strong both ways; counted, so that a
// test sees every one destroyed.
struct strong_node {
  static int alive;
  strong_node() { ++alive; }
  ~strong_node() { --alive; }
  strong_node(const strong_node&) = delete;
  strong_node& operator=(const strong_node&) = delete;
  std::vector<std::shared_ptr<strong_node>> links;
  int value = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(links) & TAVRO_NVP(value);
  }
};
int strong_node::alive = 0;

// A diamond without virtual inheritance: two corner parts in one object.
struct corner {
  virtual ~corner() = default;
  int n = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(n);
  }
};
struct left_side : corner {
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(corner);
  }
};
struct right_side : corner {
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(corner);
  }
};
struct twin : left_side, right_side {
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(left_side) & TAVRO_BASE_OBJECT_NVP(right_side);
  }
};

// A node of a large graph: node i shares nodes i / 2 and i / 3 with the others that name them.
struct graph_node {
  int value = 0;
  std::shared_ptr<graph_node> left, right;
  node* raw = nullptr;  // to one of many nodes saved by value
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value) & TAVRO_NVP(left) & TAVRO_NVP(right) & TAVRO_NVP(raw);
  }
};

struct linked;
struct link_note {
  linked* target = nullptr;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(target);
  }
};
// Elements of a vector that point to earlier elements of the same vector, from a member and
// from storage the element owns. Padded, so that the vector grows while it loads: a file
// cannot make it reserve room for more than 64 KiB of elements at once.
struct linked {
  int value = 0;
  linked* previous = nullptr;
  std::vector<linked*> earlier;
  std::unique_ptr<link_note> owned;  // a pointer in an object the element owns
  char padding[8192] = {};
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value) & TAVRO_NVP(previous) & TAVRO_NVP(earlier) & TAVRO_NVP(owned);
  }
};
// The same, copied when the vector grows: its move is not declared, its copy may throw.
struct copied_link {
  copied_link() = default;
  copied_link(const copied_link&) = default;
  copied_link& operator=(const copied_link&) = default;
  int value = 0;
  copied_link* previous = nullptr;
  std::vector<copied_link*> earlier;
  char padding[8192] = {};
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value) & TAVRO_NVP(previous) & TAVRO_NVP(earlier);
  }
};

struct owned_chain {
  int value = 0;
  std::unique_ptr<owned_chain> next;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value) & TAVRO_NVP(next);
  }
};

// Children owned by their parent, each pointing back through a weak pointer: a cycle.
struct tree {
  std::string name;
  std::weak_ptr<tree> parent;
  std::vector<std::shared_ptr<tree>> children;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(name) & TAVRO_NVP(parent) & TAVRO_NVP(children);
  }
};

// Shared objects whose class constrains how they are made: one that gives out owners of
// itself, one that counts the objects its own operator new makes, one over-aligned.
struct self_sharing : std::enable_shared_from_this<self_sharing> {
  int value = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value);
  }
};
struct pooled {
  static int live;
  int value = 0;
  static void* operator new(std::size_t size) {
    ++live;
    return ::operator new(size);
  }
  static void operator delete(void* p) {
    --live;
    ::operator delete(p);
  }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value);
  }
};
int pooled::live = 0;
struct alignas(64) wide {
  int value = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value);
  }
};

// An abstract base, never registered.
struct shape {
  virtual ~shape() = default;
  virtual double area() const = 0;
  int colour = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(colour);
  }
};
struct circle : shape {
  double radius = 0;
  double area() const override { return 3 * radius * radius; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape) & TAVRO_NVP(radius);
  }
};
// Registered under a name that is not ASCII.
struct accented_circle : circle {
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(circle);
  }
};
struct label {
  virtual ~label() = default;
  std::string text;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(text);
  }
};
// Multiple inheritance: a pointer to label points into the middle of the object.
struct labelled_circle : circle, label {
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(circle) & TAVRO_BASE_OBJECT_NVP(label);
  }
};
// Virtual inheritance: one shape part, reached through either side.
struct side_a : virtual shape {
  int a = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape) & TAVRO_NVP(a);
  }
};
struct side_b : virtual shape {
  int b = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(b);  // the shape part is side_a's to save
  }
};
struct diamond : side_a, side_b {
  double area() const override { return a * b; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(side_a) & TAVRO_BASE_OBJECT_NVP(side_b);
  }
};
// A class created through a pointer by its private default constructor.
class sealed {
public:
  static sealed* make(int n) { return new sealed(n); }
  int n() const { return n_; }

private:
  friend class tavro::serialization::access;
  sealed() = default;
  explicit sealed(int n) : n_(n) {}
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & make_nvp("n", n_);
  }
  int n_ = 0;
};

struct never_registered : shape {
  double area() const override { return 0; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(shape);
  }
};
// Registered, but its serialization never names its base.
struct base_not_declared : shape {
  double area() const override { return 0; }
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(colour);
  }
};

}  // namespace fixtures

TAVRO_REGISTER_CLASS(fixtures::circle, "circle")
TAVRO_REGISTER_CLASS(fixtures::labelled_circle, "labelled_circle")
TAVRO_REGISTER_CLASS(fixtures::diamond, "diamond")
TAVRO_REGISTER_CLASS(fixtures::base_not_declared, "base_not_declared")
TAVRO_REGISTER_CLASS(fixtures::accented_circle, "caf\xc3\xa9")
TAVRO_REGISTER_CLASS(fixtures::twin, "twin")

namespace {

using fixtures::node;
using tavro_test::stream_format;

struct binary_format : stream_format<ar::binary_woarchive, ar::binary_wiarchive> {
  static constexpr const char* name = "binary";
};
struct text_format : stream_format<ar::text_woarchive, ar::text_wiarchive> {
  static constexpr const char* name = "text";
};
struct xml_format : stream_format<ar::xml_woarchive, ar::xml_wiarchive> {
  static constexpr const char* name = "xml";
};

template <class Format>
class Pointers : public testing::Test {};

// Each archive pair in the library.
using formats = testing::Types<binary_format, text_format, xml_format>;
struct format_names {
  template <class Format>
  static std::string GetName(int) {
    return Format::name;
  }
};
TYPED_TEST_SUITE(Pointers, formats, format_names);

// Owns a ring or list of raw-pointer nodes loaded by a test.
struct node_owner {
  std::vector<node*> nodes;
  void adopt(node* first) {
    for (node* n = first; n != nullptr && std::find(nodes.begin(), nodes.end(), n) == nodes.end();
         n = n->next)
      nodes.push_back(n);
  }
  ~node_owner() {
    for (node* n : nodes) delete n;
  }
};

}  // namespace

TYPED_TEST(Pointers, RawPointersShareObjectsAndCloseCycles) {
  node a, b, c;
  a = {1, &b};
  b = {2, &c};
  c = {3, &a};
  node* ring = &a;
  node* second = &b;
  node* null = nullptr;
  const auto data = TypeParam::save([&](auto& out) {
    out << TAVRO_NVP(ring) << TAVRO_NVP(second) << TAVRO_NVP(null);
  });
  node* loaded_ring = nullptr;
  node* loaded_second = nullptr;
  node* loaded_null = &a;
  node_owner owner;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("ring", loaded_ring);
    owner.adopt(loaded_ring);
    in >> make_nvp("second", loaded_second) >> make_nvp("null", loaded_null);
  });
  ASSERT_EQ(owner.nodes.size(), 3u);
  EXPECT_EQ(loaded_ring->value, 1);
  EXPECT_EQ(loaded_ring->next->value, 2);
  EXPECT_EQ(loaded_ring->next->next->value, 3);
  EXPECT_EQ(loaded_ring->next->next->next, loaded_ring);
  EXPECT_EQ(loaded_second, loaded_ring->next);
  EXPECT_EQ(loaded_null, nullptr);
}

TYPED_TEST(Pointers, PointersToPrimitivesShareTheirTarget) {
  int x = 42;
  int* p = &x;
  int* q = &x;
  double* none = nullptr;
  const auto data = TypeParam::save([&](auto& out) {
    out << TAVRO_NVP(p) << TAVRO_NVP(q) << TAVRO_NVP(none);
  });
  int* lp = nullptr;
  int* lq = nullptr;
  double* lnone = nullptr;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("p", lp) >> make_nvp("q", lq) >> make_nvp("none", lnone);
  });
  const std::unique_ptr<int> owned(lp);
  EXPECT_EQ(*lp, 42);
  EXPECT_EQ(lp, lq);
  EXPECT_EQ(lnone, nullptr);
}

// node is selectively tracked and saved through pointers in this program, so it is tracked
// even where it is saved by value.
TYPED_TEST(Pointers, ObjectSavedByValueThenThroughAPointerLoadsAsOne) {
  fixtures::holder original;
  original.inside.value = 7;
  original.pointer = &original.inside;
  const auto data = TypeParam::save([&](auto& out) { out << make_nvp("holder", original); });
  fixtures::holder loaded;
  TypeParam::load(data, [&](auto& in) { in >> make_nvp("holder", loaded); });
  EXPECT_EQ(loaded.inside.value, 7);
  EXPECT_EQ(loaded.pointer, &loaded.inside);
}

TYPED_TEST(Pointers, ObjectSavedThroughAPointerThenByValueIsAConflict) {
  node n{5, nullptr};
  node* p = &n;
  try {
    TypeParam::save([&](auto& out) { out << make_nvp("p", p) << make_nvp("n", n); });
    FAIL() << "saved";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::pointer_conflict);
  }
}

// A raw pointer saved before the smart pointer that owns its object: the owner that follows
// takes over the object the raw pointer created.
TYPED_TEST(Pointers, SmartPointerAfterARawPointerTakesOverItsObject) {
  fixtures::mixed original;
  original.shared = std::make_shared<node>();
  original.shared->value = 4;
  original.raw = original.shared.get();
  fixtures::looked_after owned;
  owned.own = std::make_unique<node>();
  owned.own->value = 5;
  owned.look = owned.own.get();
  const auto data = TypeParam::save(
      [&](auto& out) { out << make_nvp("mixed", original) << make_nvp("owned", owned); });
  fixtures::mixed loaded;
  fixtures::looked_after loaded_owned;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("mixed", loaded) >> make_nvp("owned", loaded_owned);
  });
  ASSERT_NE(loaded.shared, nullptr);
  EXPECT_EQ(loaded.raw, loaded.shared.get());
  EXPECT_EQ(loaded.shared->value, 4);
  EXPECT_EQ(loaded.shared.use_count(), 1);  // the archive has let go
  ASSERT_NE(loaded_owned.own, nullptr);
  EXPECT_EQ(loaded_owned.look, loaded_owned.own.get());
  EXPECT_EQ(loaded_owned.own->value, 5);
}

namespace {

// A vector of `count` links, each pointing to the one before and to every third one before it.
template <class Link>
std::vector<Link> make_links(int count) {
  std::vector<Link> links(static_cast<std::size_t>(count));
  for (int i = 0; i != count; ++i) {
    links[i].value = i;
    if (i != 0) links[i].previous = &links[i - 1];
    for (int j = 0; j < i; j += 3) links[i].earlier.push_back(&links[j]);
    if constexpr (std::is_same<Link, fixtures::linked>::value) {
      links[i].owned = std::make_unique<fixtures::link_note>();
      links[i].owned->target = &links[i / 2];
    }
  }
  return links;
}

template <class Format, class Link>
void check_links_follow_their_vector() {
  const std::vector<Link> saved = make_links<Link>(40);
  const auto data = Format::save([&](auto& out) { out << make_nvp("links", saved); });
  std::vector<Link> loaded;
  Format::load(data, [&](auto& in) { in >> make_nvp("links", loaded); });
  ASSERT_EQ(loaded.size(), saved.size());
  for (std::size_t i = 0; i != loaded.size(); ++i) {
    EXPECT_EQ(loaded[i].previous, i == 0 ? nullptr : &loaded[i - 1]) << i;
    ASSERT_EQ(loaded[i].earlier.size(), saved[i].earlier.size()) << i;
    for (std::size_t k = 0; k != loaded[i].earlier.size(); ++k)
      EXPECT_EQ(loaded[i].earlier[k], &loaded[3 * k]) << i << " " << k;
    if constexpr (std::is_same<Link, fixtures::linked>::value) {
      ASSERT_NE(loaded[i].owned, nullptr);
      EXPECT_EQ(loaded[i].owned->target, &loaded[i / 2]) << i;
    }
  }
  EXPECT_EQ(loaded.back().previous->value, 38);
}

}  // namespace

// Pointers loaded into elements of a vector that then grows follow the elements they point to,
// whether the vector moves its elements or copies them.
TYPED_TEST(Pointers, PointersIntoAGrowingVectorFollowItsElements) {
  check_links_follow_their_vector<TypeParam, fixtures::linked>();
  check_links_follow_their_vector<TypeParam, fixtures::copied_link>();
}

namespace {

template <class Format, class Save>
void expect_save_refused(Save save, archive_exception::exception_code code, const char* what) {
  try {
    Format::save(save);
    ADD_FAILURE() << what << " saved";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, code) << what;
  }
}

// Shared pointers that share no owner with the objects they point to.
template <class T>
std::shared_ptr<T> unowned(T* t) {
  return std::shared_ptr<T>(t, [](T*) {});
}

}  // namespace

// Every graph of owners that no load could give back is refused when it is saved, with what
// the load would say.
TYPED_TEST(Pointers, OwnersThatNoLoadCouldGiveBackAreRefusedOnSave) {
  using code = archive_exception::exception_code;
  node n{1, nullptr};
  node* raw = &n;
  const std::shared_ptr<node> shared = unowned(&n);
  std::unique_ptr<node> unique(&n);
  std::unique_ptr<node> again(&n);
  fixtures::whole w;
  const std::shared_ptr<fixtures::whole> whole = unowned(&w);
  const std::shared_ptr<fixtures::part> part = unowned<fixtures::part>(&w);
  fixtures::holder h;
  const std::shared_ptr<fixtures::holder> outer = unowned(&h);
  const std::shared_ptr<node> member(outer, &h.inside);  // aliasing the holder's owner
  fixtures::self_owned self;
  self.me.reset(&self);
  fixtures::self_owned* self_pointer = &self;
  const std::weak_ptr<node> weak = shared;
  // A unique_ptr inside an object saved through a pointer, to an object a raw pointer outside
  // reached: a failed load would destroy it with its owner while the raw pointer kept it.
  fixtures::node_through<std::unique_ptr<node>> inner_owner;
  inner_owner.own.reset(&n);
  fixtures::node_through<std::unique_ptr<node>>* inner = &inner_owner;
  expect_save_refused<TypeParam>(
      [&](auto& out) { out << TAVRO_NVP(raw) << TAVRO_NVP(unique) << TAVRO_NVP(again); },
      code::pointer_conflict, "two unique_ptrs");
  expect_save_refused<TypeParam>([&](auto& out) { out << TAVRO_NVP(unique) << TAVRO_NVP(shared); },
                                 code::pointer_conflict, "unique_ptr then shared_ptr");
  expect_save_refused<TypeParam>([&](auto& out) { out << TAVRO_NVP(shared) << TAVRO_NVP(unique); },
                                 code::pointer_conflict, "shared_ptr then unique_ptr");
  expect_save_refused<TypeParam>([&](auto& out) { out << TAVRO_NVP(whole) << TAVRO_NVP(part); },
                                 code::pointer_conflict, "shared_ptr to a base part");
  expect_save_refused<TypeParam>([&](auto& out) { out << TAVRO_NVP(outer) << TAVRO_NVP(member); },
                                 code::pointer_conflict, "aliasing shared_ptr to a member");
  expect_save_refused<TypeParam>([&](auto& out) { out << make_nvp("self", self_pointer); },
                                 code::pointer_conflict, "an object that owns itself");
  expect_save_refused<TypeParam>([&](auto& out) { out << TAVRO_NVP(raw) << TAVRO_NVP(weak); },
                                 code::pointer_conflict, "a weak_ptr where no shared_ptr owns");
  expect_save_refused<TypeParam>([&](auto& out) { out << TAVRO_NVP(raw) << TAVRO_NVP(inner); },
                                 code::pointer_conflict, "a unique_ptr inside a new object");
  (void)inner_owner.own.release();
  unique.release();
  again.release();
  (void)self.me.release();
}

// A primitive value saved by value has no object id for a pointer to refer to: a pointer to
// it is refused as a pointer into a class object saved the other way round is.
TYPED_TEST(Pointers, PointerToAPrimitiveSavedByValueIsAConflict) {
  struct number_and_pointer {
    int n = 0;
    int* p = nullptr;
  } member;
  member.p = &member.n;
  int alone = 3;
  int* to_alone = &alone;
  std::vector<std::string> words{"one", "two"};
  std::string* word = &words[1];
  std::vector<int> numbers{1, 2, 3};
  int* number = &numbers[2];
  expect_save_refused<TypeParam>(
      [&](auto& out) { out << make_nvp("n", member.n) << make_nvp("p", member.p); },
      archive_exception::pointer_conflict, "an int member, then a pointer to it");
  expect_save_refused<TypeParam>(
      [&](auto& out) { out << make_nvp("p", to_alone) << make_nvp("n", alone); },
      archive_exception::pointer_conflict, "a pointer to an int, then the int");
  expect_save_refused<TypeParam>(
      [&](auto& out) { out << make_nvp("words", words) << make_nvp("word", word); },
      archive_exception::pointer_conflict, "a string element, then a pointer to it");
  expect_save_refused<TypeParam>(
      [&](auto& out) { out << make_nvp("numbers", numbers) << make_nvp("number", number); },
      archive_exception::pointer_conflict, "an int element, then a pointer to it");
  // Values the library copies to save them (counts, flags) are nothing a pointer refers to.
  std::vector<int> later{4};
  const auto data = TypeParam::save([&](auto& out) {
    out << make_nvp("later", later) << make_nvp("p", to_alone);
  });
  std::vector<int> loaded;
  int* loaded_p = nullptr;
  TypeParam::load(data, [&](auto& in) { in >> make_nvp("later", loaded) >> make_nvp("p", loaded_p); });
  const std::unique_ptr<int> owned(loaded_p);
  ASSERT_NE(loaded_p, nullptr);
  EXPECT_EQ(*loaded_p, 3);
}

// The same refusals when the archive comes from elsewhere: raw pointers saved, smart pointers
// loaded. Nothing leaks, and what was handed over belongs to its owner.
TYPED_TEST(Pointers, OwnersThatCannotShareAreRefusedOnLoad) {
  node n{2, nullptr};
  node* first = &n;
  node* second = &n;
  const auto data =
      TypeParam::save([&](auto& out) { out << TAVRO_NVP(first) << TAVRO_NVP(second); });
  const auto refused = [&](auto load) {
    try {
      TypeParam::load(data, load);
      return archive_exception::no_exception;
    } catch (const archive_exception& e) {
      return e.code;
    }
  };
  std::unique_ptr<node> u1, u2;
  std::shared_ptr<node> s1, s2;
  EXPECT_EQ(refused([&](auto& in) { in >> make_nvp("first", u1) >> make_nvp("second", u2); }),
            archive_exception::pointer_conflict);
  EXPECT_EQ(u2, nullptr);
  EXPECT_EQ(refused([&](auto& in) { in >> make_nvp("first", u1) >> make_nvp("second", s1); }),
            archive_exception::pointer_conflict);
  EXPECT_EQ(refused([&](auto& in) { in >> make_nvp("first", s1) >> make_nvp("second", u2); }),
            archive_exception::pointer_conflict);
  EXPECT_EQ(u2, nullptr);
  EXPECT_EQ(refused([&](auto& in) { in >> make_nvp("first", s1) >> make_nvp("second", s2); }),
            archive_exception::no_exception);
  EXPECT_EQ(s1, s2);
  ASSERT_NE(u1, nullptr);
  EXPECT_EQ(u1->value, 2);
  std::weak_ptr<node> w;
  node* r = nullptr;
  EXPECT_EQ(refused([&](auto& in) { in >> make_nvp("first", r) >> make_nvp("second", w); }),
            archive_exception::pointer_conflict);
  delete r;
}

// A smart pointer inside an object loaded through a pointer does not take over what a raw
// pointer outside it loaded: were the load to fail, the object would go with its owner while
// the raw pointer, the caller's, still held it.
TYPED_TEST(Pointers, RawPointersObjectIsNotTakenOverFromInsideANewObject) {
  node n{3, nullptr};
  node* look = &n;
  fixtures::node_through<node*> holder{&n};
  fixtures::node_through<node*>* through = &holder;
  const auto data =
      TypeParam::save([&](auto& out) { out << TAVRO_NVP(look) << TAVRO_NVP(through); });
  node* loaded_look = nullptr;
  std::unique_ptr<fixtures::node_through<std::unique_ptr<node>>> loaded_through;
  try {
    TypeParam::load(data, [&](auto& in) {
      in >> make_nvp("look", loaded_look) >> make_nvp("through", loaded_through);
    });
    ADD_FAILURE() << "loaded";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::pointer_conflict);
  }
  EXPECT_EQ(loaded_through, nullptr);
  ASSERT_NE(loaded_look, nullptr);
  EXPECT_EQ(loaded_look->value, 3);
  delete loaded_look;
}

// A temporary that holds a raw pointer: the temporary is not recorded, what it points to is.
TYPED_TEST(Pointers, ObjectReachedFromATemporaryIsRecorded) {
  if constexpr (std::is_same<TypeParam, xml_format>::value) {
    GTEST_SKIP() << "an XML archive saves named values only, and a named value is no temporary";
  } else {
    node target{8, nullptr};
    node* named = &target;
    const auto data = TypeParam::save([&](auto& out) {
      out << fixtures::pointer_holder{&target};
      out << named;
    });
    fixtures::pointer_holder loaded;
    node* loaded_named = nullptr;
    TypeParam::load(data, [&](auto& in) { in >> loaded >> loaded_named; });
    const std::unique_ptr<node> owned(loaded.pointer);
    ASSERT_NE(loaded.pointer, nullptr);
    EXPECT_EQ(loaded.pointer->value, 8);
    EXPECT_EQ(loaded_named, loaded.pointer);
  }
}

TYPED_TEST(Pointers, PointerIntoAnElementDroppedAsARepeatedKeyIsRefused) {
  fixtures::keyed_nodes<std::multimap<int, node>> original;
  original.nodes.emplace(1, node{1, nullptr});
  original.pointer = &original.nodes.emplace(1, node{2, nullptr})->second;
  const auto data = TypeParam::save([&](auto& out) { out << make_nvp("keyed", original); });
  fixtures::keyed_nodes<std::map<int, node>> loaded;
  try {
    TypeParam::load(data, [&](auto& in) { in >> make_nvp("keyed", loaded); });
    ADD_FAILURE() << "loaded";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::pointer_conflict);
  }
  EXPECT_EQ(loaded.pointer, nullptr);
}

TYPED_TEST(Pointers, PrivateDefaultConstructorThroughAccess) {
  const std::unique_ptr<fixtures::sealed> original(fixtures::sealed::make(9));
  const auto data = TypeParam::save([&](auto& out) { out << make_nvp("p", original); });
  std::unique_ptr<fixtures::sealed> loaded;
  TypeParam::load(data, [&](auto& in) { in >> make_nvp("p", loaded); });
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->n(), 9);
}

TYPED_TEST(Pointers, UniquePointersOwnTheirChain) {
  fixtures::owned_chain original;
  original.value = 1;
  original.next.reset(new fixtures::owned_chain);
  original.next->value = 2;
  const auto data = TypeParam::save([&](auto& out) { out << make_nvp("chain", original); });
  fixtures::owned_chain loaded;
  loaded.next.reset(new fixtures::owned_chain);  // replaced
  TypeParam::load(data, [&](auto& in) { in >> make_nvp("chain", loaded); });
  ASSERT_NE(loaded.next, nullptr);
  EXPECT_EQ(loaded.next->value, 2);
  EXPECT_EQ(loaded.next->next, nullptr);
}

TYPED_TEST(Pointers, SharedPointersShareOneControlBlockAndWeakPointersCloseCycles) {
  auto root = std::make_shared<fixtures::tree>();
  root->name = "root";
  for (const char* name : {"left", "right"}) {
    auto child = std::make_shared<fixtures::tree>();
    child->name = name;
    child->parent = root;
    root->children.push_back(child);
  }
  std::shared_ptr<fixtures::tree> again = root->children[1];
  std::weak_ptr<fixtures::tree> weak = root->children[0];
  const auto data = TypeParam::save([&](auto& out) {
    out << make_nvp("weak", weak) << make_nvp("root", root) << make_nvp("again", again);
  });
  std::shared_ptr<fixtures::tree> loaded_root, loaded_again;
  std::weak_ptr<fixtures::tree> loaded_weak;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("weak", loaded_weak) >> make_nvp("root", loaded_root) >>
        make_nvp("again", loaded_again);
  });
  ASSERT_NE(loaded_root, nullptr);
  ASSERT_EQ(loaded_root->children.size(), 2u);
  EXPECT_EQ(loaded_root->name, "root");
  EXPECT_EQ(loaded_weak.lock(), loaded_root->children[0]);
  EXPECT_EQ(loaded_again, loaded_root->children[1]);
  // One control block: neither orders before the other, and both count each other.
  EXPECT_FALSE(loaded_again.owner_before(loaded_root->children[1]));
  EXPECT_FALSE(loaded_root->children[1].owner_before(loaded_again));
  EXPECT_EQ(loaded_again.use_count(), 2);  // the archive has let go
  for (const auto& child : loaded_root->children) EXPECT_EQ(child->parent.lock(), loaded_root);
  for (const auto& child : loaded_root->children) child->parent.reset();
}

// Thousands of objects, by value and shared, each referred to from far later in the archive:
// every reference finds its object, shared ones under their one owner, and every prefix of
// the archive frees what it created.
TYPED_TEST(Pointers, ManyObjectsKeepTheirIdentity) {
  constexpr std::size_t count = 2500;
  std::vector<node> values(count);
  std::vector<std::shared_ptr<fixtures::graph_node>> graph(count);
  for (std::size_t i = 0; i != count; ++i) {
    values[i].value = static_cast<int>(i);
    graph[i] = std::make_shared<fixtures::graph_node>();
    graph[i]->value = static_cast<int>(i);
    graph[i]->raw = &values[(i * 7) % count];
    if (i != 0) {
      graph[i]->left = graph[i / 2];
      graph[i]->right = graph[i / 3];
    }
  }
  const auto data = TypeParam::save(
      [&](auto& out) { out << make_nvp("values", values) << make_nvp("graph", graph); });
  std::vector<node> loaded_values;
  std::vector<std::shared_ptr<fixtures::graph_node>> loaded;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("values", loaded_values) >> make_nvp("graph", loaded);
  });
  ASSERT_EQ(loaded.size(), count);
  ASSERT_EQ(loaded_values.size(), count);
  const auto same_owner = [](const auto& a, const auto& b) {
    return a == b && !a.owner_before(b) && !b.owner_before(a);
  };
  for (std::size_t i = 0; i != count; ++i) {
    ASSERT_EQ(loaded[i]->value, static_cast<int>(i));
    ASSERT_EQ(loaded[i]->raw, &loaded_values[(i * 7) % count]) << i;
    if (i != 0) {
      ASSERT_TRUE(same_owner(loaded[i]->left, loaded[i / 2])) << i;
      ASSERT_TRUE(same_owner(loaded[i]->right, loaded[i / 3])) << i;
    }
  }
  EXPECT_EQ(loaded[count - 1].use_count(), 1);  // the archive has let go

  // Prefixes that end among the shared objects, a few from each thousand.
  for (std::size_t size = data.size() / 2; size < data.size() - 40; size += data.size() / 7) {
    std::vector<node> partial_values;
    std::vector<std::shared_ptr<fixtures::graph_node>> partial;
    EXPECT_THROW(TypeParam::load(data.substr(0, size),
                                 [&](auto& in) {
                                   in >> make_nvp("values", partial_values) >>
                                       make_nvp("graph", partial);
                                 }),
                 archive_exception);
  }
}

TYPED_TEST(Pointers, SharedObjectsAreMadeAsTheirClassesAsk) {
  auto self = std::make_shared<fixtures::self_sharing>();
  self->value = 1;
  auto own_new = std::make_shared<fixtures::pooled>();
  own_new->value = 2;
  auto aligned = std::make_shared<fixtures::wide>();
  aligned->value = 3;
  const auto data = TypeParam::save([&](auto& out) {
    out << make_nvp("self", self) << make_nvp("own_new", own_new)
        << make_nvp("aligned", aligned);
  });
  std::shared_ptr<fixtures::self_sharing> loaded_self;
  std::shared_ptr<fixtures::pooled> loaded_own_new;
  std::shared_ptr<fixtures::wide> loaded_aligned;
  const int pooled_before = fixtures::pooled::live;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("self", loaded_self) >> make_nvp("own_new", loaded_own_new) >>
        make_nvp("aligned", loaded_aligned);
  });
  ASSERT_NE(loaded_self, nullptr);
  EXPECT_EQ(loaded_self->shared_from_this(), loaded_self);
  ASSERT_NE(loaded_own_new, nullptr);
  EXPECT_EQ(loaded_own_new->value, 2);
  EXPECT_EQ(fixtures::pooled::live, pooled_before + 1);
  loaded_own_new.reset();
  EXPECT_EQ(fixtures::pooled::live, pooled_before);
  ASSERT_NE(loaded_aligned, nullptr);
  EXPECT_EQ(loaded_aligned->value, 3);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(loaded_aligned.get()) % alignof(fixtures::wide), 0u);
}

TYPED_TEST(Pointers, PolymorphicObjectsThroughPointersToTheirBases) {
  std::vector<std::unique_ptr<fixtures::shape>> shapes;
  auto* round = new fixtures::circle;
  round->radius = 2;
  shapes.emplace_back(round);
  auto* both = new fixtures::labelled_circle;
  both->radius = 1;
  both->text = "both";
  shapes.emplace_back(both);
  auto* rhombus = new fixtures::diamond;
  rhombus->a = 3;
  rhombus->b = 4;
  rhombus->colour = 5;
  shapes.emplace_back(rhombus);
  fixtures::label* in_the_middle = both;  // the same object, through its second base
  fixtures::side_b* other_side = rhombus;  // and through a virtual base's other side
  const auto data = TypeParam::save([&](auto& out) {
    out << make_nvp("shapes", shapes) << make_nvp("label", in_the_middle)
        << make_nvp("side", other_side);
  });
  std::vector<std::unique_ptr<fixtures::shape>> loaded;
  fixtures::label* loaded_label = nullptr;
  fixtures::side_b* loaded_side = nullptr;
  TypeParam::load(data, [&](auto& in) {
    in >> make_nvp("shapes", loaded) >> make_nvp("label", loaded_label) >>
        make_nvp("side", loaded_side);
  });
  ASSERT_EQ(loaded.size(), 3u);
  const fixtures::shape& first = *loaded[0];
  EXPECT_EQ(typeid(first), typeid(fixtures::circle));
  EXPECT_EQ(loaded[0]->area(), 12);
  const auto* loaded_both = dynamic_cast<fixtures::labelled_circle*>(loaded[1].get());
  ASSERT_NE(loaded_both, nullptr);
  EXPECT_EQ(loaded_both->text, "both");
  EXPECT_EQ(loaded_label, static_cast<const fixtures::label*>(loaded_both));
  const auto* loaded_diamond = dynamic_cast<fixtures::diamond*>(loaded[2].get());
  ASSERT_NE(loaded_diamond, nullptr);
  EXPECT_EQ(loaded_diamond->area(), 12);
  EXPECT_EQ(loaded_diamond->colour, 5);
  EXPECT_EQ(loaded_side, static_cast<const fixtures::side_b*>(loaded_diamond));
}

// A polymorphic class that nobody registered still loads through pointers of its own type.
TYPED_TEST(Pointers, PolymorphicClassThroughItsOwnPointerNeedsNoName) {
  auto original = std::make_unique<fixtures::label>();
  original->text = "plain";
  const auto data = TypeParam::save([&](auto& out) { out << make_nvp("label", original); });
  std::unique_ptr<fixtures::label> loaded;
  TypeParam::load(data, [&](auto& in) { in >> make_nvp("label", loaded); });
  ASSERT_NE(loaded, nullptr);
  const fixtures::label& object = *loaded;
  EXPECT_EQ(typeid(object), typeid(fixtures::label));
  EXPECT_EQ(loaded->text, "plain");
}

TYPED_TEST(Pointers, SavesThatNoLoadCouldUndoAreRefused) {
  struct refusal {
    std::unique_ptr<fixtures::shape> object;
    archive_exception::exception_code code;
  };
  refusal refusals[] = {
      {std::make_unique<fixtures::never_registered>(), archive_exception::unregistered_class},
      {std::make_unique<fixtures::base_not_declared>(), archive_exception::unregistered_cast},
  };
  for (const refusal& r : refusals) {
    const fixtures::shape& object = *r.object;
    try {
      TypeParam::save([&](auto& out) { out << make_nvp("shape", r.object); });
      ADD_FAILURE() << typeid(object).name() << " saved";
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, r.code) << typeid(object).name();
    }
  }
}

// Every prefix of an archive of shared, polymorphic and raw pointers fails cleanly: the leak
// checker sees every object created before the failure freed, and nothing reaches the caller.
TYPED_TEST(Pointers, TruncatedArchivesFreeWhatTheyCreated) {
  auto root = std::make_shared<fixtures::tree>();
  root->children.push_back(std::make_shared<fixtures::tree>());
  root->children[0]->parent = root;
  std::vector<std::unique_ptr<fixtures::shape>> shapes;
  shapes.emplace_back(new fixtures::labelled_circle);
  shapes.emplace_back(new fixtures::diamond);
  fixtures::owned_chain chain;
  chain.next.reset(new fixtures::owned_chain);
  const auto data = TypeParam::save([&](auto& out) {
    out << make_nvp("root", root) << make_nvp("shapes", shapes) << make_nvp("chain", chain);
  });
  root->children[0]->parent.reset();
  // The XML reader reads the closing root tag on destruction, and keeps quiet if it is lost.
  const std::size_t end = std::min(data.size(), data.rfind(L"\n</tavro_serialization>"));
  for (std::size_t size = 0; size < end; ++size) {
    std::shared_ptr<fixtures::tree> loaded_root;
    std::vector<std::unique_ptr<fixtures::shape>> loaded_shapes;
    fixtures::owned_chain loaded_chain;
    try {
      TypeParam::load(data.substr(0, size), [&](auto& in) {
        in >> make_nvp("root", loaded_root) >> make_nvp("shapes", loaded_shapes) >>
            make_nvp("chain", loaded_chain);
      });
      ADD_FAILURE() << "a prefix of " << size << " loaded";
    } catch (const archive_exception&) {
    }
    if (loaded_root)
      for (const auto& child : loaded_root->children)
        if (child) child->parent.reset();
  }
}

// Every prefix of an archive of nodes that hold themselves and each other through shared
// pointers fails with all of them destroyed: a node whose load fails is destroyed even while
// the links loaded into it still own it.
TYPED_TEST(Pointers, FailedLoadDestroysTheCyclesItCreated) {
  using fixtures::strong_node;
  {
    auto root = std::make_shared<strong_node>();
    auto child = std::make_shared<strong_node>();
    root->links = {root, child};
    child->links = {root, child};
    child->value = 2;
    const auto data = TypeParam::save([&](auto& out) { out << make_nvp("root", root); });
    root->links.clear();
    child->links.clear();
    const std::size_t end = std::min(data.size(), data.rfind(L"\n</tavro_serialization>"));
    for (std::size_t size = 0; size < end; ++size) {
      std::shared_ptr<strong_node> loaded;
      try {
        TypeParam::load(data.substr(0, size), [&](auto& in) { in >> make_nvp("root", loaded); });
        ADD_FAILURE() << "a prefix of " << size << " loaded";
      } catch (const archive_exception&) {
      }
      if (loaded) {  // whole, the closing tag of its name lost: the caller's own cycle
        const auto links = loaded->links;
        for (const auto& link : links) link->links.clear();
        loaded.reset();
      }
      EXPECT_EQ(strong_node::alive, 2) << "after a prefix of " << size;
    }
  }
  EXPECT_EQ(strong_node::alive, 0);
}

// A pointer to a base that the object holds twice cannot say which part it holds: refused on
// saving, and on loading from an archive that names the class for such a pointer.
TYPED_TEST(Pointers, BaseHeldTwiceIsAmbiguous) {
  fixtures::twin object;
  fixtures::corner* right = static_cast<fixtures::right_side*>(&object);
  fixtures::corner* left = static_cast<fixtures::left_side*>(&object);
  for (fixtures::corner* p : {left, right})
    expect_save_refused<TypeParam>([&](auto& out) { out << make_nvp("p", p); },
                                   archive_exception::ambiguous_base, "a corner of a twin");
  auto side = std::make_unique<fixtures::twin>();
  const std::unique_ptr<fixtures::left_side> through_one_side(side.release());
  const auto data =
      TypeParam::save([&](auto& out) { out << make_nvp("p", through_one_side); });
  std::unique_ptr<fixtures::corner> loaded;
  try {
    TypeParam::load(data, [&](auto& in) { in >> make_nvp("p", loaded); });
    ADD_FAILURE() << "loaded";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::ambiguous_base);
  }
  EXPECT_EQ(loaded, nullptr);
}

namespace {

// Text archives of hand-made damage: each must end in its exception with nothing leaked and
// the target left as it was.
std::wstring text_of(const std::wstring& body) {
  std::wostringstream stream;
  { ar::text_woarchive out(stream); }
  return stream.str() + body + L"\n";
}

template <class T>
archive_exception::exception_code load_code(const std::wstring& body) {
  std::wistringstream stream(text_of(body));
  ar::text_wiarchive in(stream);
  T target{};
  try {
    in >> target;
  } catch (const archive_exception& e) {
    EXPECT_FALSE(target) << "a pointer reached the caller";
    return e.code;
  }
  return archive_exception::no_exception;
}

}  // namespace

TEST(DamagedPointers, EachEndsInItsException) {
  using code = archive_exception::exception_code;
  // A node: class id, tracking, version, object id, then value and next.
  EXPECT_EQ(load_code<node*>(L" 0 1 0 3 1 -1"), code::pointer_conflict);   // id never loaded
  EXPECT_EQ(load_code<node*>(L" 4 1 0 0 1 -1"), code::unregistered_class);  // class id
  EXPECT_EQ(load_code<node*>(L" -7"), code::unregistered_class);
  EXPECT_EQ(load_code<node*>(L" 0 1 0 0 1 1 0 0 1 -1"), code::unregistered_class);  // class 1
  // A class name that no registered class carries, and the name of an unrelated class.
  EXPECT_EQ(load_code<std::unique_ptr<fixtures::shape>>(L" 0 8 nonesuch 1 0 0 0"),
            code::unregistered_class);
  EXPECT_EQ(load_code<std::unique_ptr<fixtures::label>>(L" 0 6 circle 1 0 0 0 0 0"),
            code::unregistered_cast);
  // The abstract base itself, which nothing can create.
  EXPECT_EQ(load_code<std::unique_ptr<fixtures::shape>>(L" 0 0  1 0 0 0"),
            code::unregistered_class);
  // A unique_ptr that refers back to its owner.
  EXPECT_EQ(load_code<std::unique_ptr<fixtures::owned_chain>>(L" 0 1 0 0 1 0 0"),
            code::pointer_conflict);
}

TEST(XmlPointers, BookkeepingValuesAreAttributesOfTheElement) {
  node a{1, nullptr};
  a.next = &a;
  node* p = &a;
  std::unique_ptr<fixtures::shape> round(new fixtures::circle);
  std::unique_ptr<fixtures::shape> empty;
  std::ostringstream narrow;
  std::wostringstream stream;
  {
    ar::xml_woarchive out(stream);
    out << TAVRO_NVP(p) << TAVRO_NVP(round) << TAVRO_NVP(empty);
  }
  const std::wstring xml = stream.str();
  EXPECT_NE(xml.find(L"<p class_id=\"0\" tracking_level=\"1\" version=\"0\" object_id=\"_0\">"),
            std::wstring::npos)
      << xml;
  EXPECT_NE(xml.find(L"<next class_id_reference=\"0\" object_reference=\"_0\""),
            std::wstring::npos)
      << xml;
  EXPECT_NE(xml.find(L"<round class_id=\"1\" class_name=\"circle\" tracking_level=\"1\""),
            std::wstring::npos)
      << xml;
  EXPECT_NE(xml.find(L"<empty class_id=\"-1\""), std::wstring::npos) << xml;
}

namespace {

// Shared polymorphic objects (one of them twice), a tree of shared children with weak
// parents, and a chain of unique pointers: what the golden pointer files hold.
struct scene {
  std::vector<std::shared_ptr<fixtures::shape>> shapes;
  std::shared_ptr<fixtures::tree> root;
  std::unique_ptr<fixtures::owned_chain> chain;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(shapes) & TAVRO_NVP(root) & TAVRO_NVP(chain);
  }
};

scene make_scene() {
  scene s;
  auto round = std::make_shared<fixtures::circle>();
  round->radius = 2;
  auto both = std::make_shared<fixtures::labelled_circle>();
  both->radius = 1;
  both->text = "both";
  auto rhombus = std::make_shared<fixtures::diamond>();
  rhombus->a = 3;
  rhombus->b = 4;
  rhombus->colour = 5;
  s.shapes = {round, both, rhombus, round, nullptr};
  s.root = std::make_shared<fixtures::tree>();
  s.root->name = "root";
  for (const char* name : {"left", "right"}) {
    auto child = std::make_shared<fixtures::tree>();
    child->name = name;
    child->parent = s.root;
    s.root->children.push_back(child);
  }
  s.chain = std::make_unique<fixtures::owned_chain>();
  s.chain->value = 1;
  s.chain->next = std::make_unique<fixtures::owned_chain>();
  s.chain->next->value = 2;
  return s;
}

}  // namespace

// A class name is narrow text like an element name: decoded on writing, encoded on reading.
TEST(XmlPointers, NonAsciiClassNamesLoadBack) {
  std::unique_ptr<fixtures::shape> saved(new fixtures::accented_circle);
  auto save = [&] {
    std::wostringstream stream;
    ar::xml_woarchive out(stream);
    out << make_nvp("shape", saved);
    return stream.str();
  };
  {
    tavro_test::c_locale ascii("C");
    ASSERT_TRUE(ascii.ok());
    try {
      save();
      ADD_FAILURE() << "a class name that does not decode was written";
    } catch (const ar::xml_archive_exception& e) {
      EXPECT_EQ(e.code, ar::xml_archive_exception::xml_archive_tag_name_error);
    }
  }
  tavro_test::c_locale unicode("C.UTF-8");
  if (!unicode.ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
  const std::wstring xml = save();
  EXPECT_NE(xml.find(L"class_name=\"caf\u00e9\""), std::wstring::npos) << "one character";
  std::wistringstream stream(xml);
  ar::xml_wiarchive in(stream);
  std::unique_ptr<fixtures::shape> loaded;
  in >> make_nvp("shape", loaded);
  ASSERT_NE(loaded, nullptr);
  const fixtures::shape& object = *loaded;
  EXPECT_EQ(typeid(object), typeid(fixtures::accented_circle));
}

// Committed archives of pointers, one per format: what the library writes now, byte for byte,
// and what every later version must load back with the same sharing.
TYPED_TEST(Pointers, GoldenFilesLoadWithTheirSharing) {
  const bool xml = std::is_same<TypeParam, xml_format>::value;
  const auto encoding = xml ? tavro_test::file_bytes::utf8 : tavro_test::file_bytes::wide_units;
  const auto file_name = [&](int version) {
    return std::string("pointers_") + TypeParam::name + "_v" + std::to_string(version) +
           (xml ? ".xml" : ".bin");
  };
  const scene saved = make_scene();
  const auto data = TypeParam::save([&](auto& out) { out << make_nvp("scene", saved); });
  tavro_test::check_golden_file(file_name(3), tavro_test::encode(data, encoding));

  std::vector<std::string> files = {file_name(2), file_name(3)};
  // The XML file as other XML tools rewrite it.
  if (xml)
    for (const char* how : tavro_test::xml_rewritings)
      files.push_back(std::string("rewritten/pointers_xml_v3.") + how + ".xml");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string path = std::string(TAVRO_TEST_DATA_DIR) + "/" + file;
    scene loaded;
    TypeParam::load(tavro_test::decode(tavro_test::read_file(path), encoding),
                    [&](auto& in) { in >> make_nvp("scene", loaded); });
    ASSERT_EQ(loaded.shapes.size(), 5u);
    EXPECT_EQ(loaded.shapes[0], loaded.shapes[3]);
    EXPECT_EQ(loaded.shapes[4], nullptr);
    EXPECT_EQ(loaded.shapes[0]->area(), 12);
    const auto* both = dynamic_cast<const fixtures::labelled_circle*>(loaded.shapes[1].get());
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->text, "both");
    const auto* rhombus = dynamic_cast<const fixtures::diamond*>(loaded.shapes[2].get());
    ASSERT_NE(rhombus, nullptr);
    EXPECT_EQ(rhombus->area(), 12);
    EXPECT_EQ(rhombus->colour, 5);
    ASSERT_NE(loaded.root, nullptr);
    ASSERT_EQ(loaded.root->children.size(), 2u);
    EXPECT_EQ(loaded.root->children[1]->name, "right");
    EXPECT_EQ(loaded.root->children[1]->parent.lock(), loaded.root);
    ASSERT_NE(loaded.chain, nullptr);
    ASSERT_NE(loaded.chain->next, nullptr);
    EXPECT_EQ(loaded.chain->next->value, 2);
    EXPECT_EQ(loaded.chain->next->next, nullptr);
  }
}
