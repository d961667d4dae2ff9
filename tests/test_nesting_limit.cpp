// The bound on nesting, over every archive: a recursive structure too deep to save and a file
// that claims one too deep to load both end in `nesting_too_deep`, not in a stack overflow.
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/vector.hpp>

namespace ar = tavro::archive;
using ar::archive_exception;
using tavro::serialization::make_nvp;

namespace {

// A tree through std::vector<node>; a chain of nodes with one child each is a list. Each
// level of it is two levels of nesting: the node and its vector.
struct node {
  std::vector<node> children;

  node() = default;
  node(node&&) = default;
  node& operator=(node&&) = default;
  // A million levels would overflow the stack if each destructor destroyed the next.
  ~node() {
    std::vector<node> pending = std::move(children);
    while (!pending.empty()) {
      std::vector<node> next = std::move(pending.back().children);
      pending.pop_back();
      for (node& n : next) pending.push_back(std::move(n));
    }
  }

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(children);
  }
};

node chain(std::size_t length) {
  node root;
  node* last = &root;
  for (std::size_t i = 1; i < length; ++i) {
    last->children.emplace_back();
    last = &last->children.back();
  }
  return root;
}

std::size_t length_of(const node& root) {
  std::size_t length = 1;
  for (const node* n = &root; !n->children.empty(); n = &n->children.front()) ++length;
  return length;
}

// A stream of `head`, `level` `count` times and `tail`, made as it is read: a file of any
// depth at no cost in memory.
class repeating_buffer : public std::wstreambuf {
public:
  repeating_buffer(std::wstring head, const std::wstring& level, std::size_t count,
                   std::wstring tail)
      : head_(std::move(head)), tail_(std::move(tail)), left_(count) {
    for (std::size_t i = 0; i < per_block; ++i) levels_ += level;
  }

protected:
  int_type underflow() override {
    std::wstring* next = nullptr;
    if (!head_done_) {
      head_done_ = true;
      next = &head_;
    } else if (left_ >= per_block) {
      left_ -= per_block;
      next = &levels_;
    } else if (left_ > 0) {
      levels_.resize(levels_.size() / per_block * left_);
      left_ = 0;
      next = &levels_;
    } else if (!tail_done_) {
      tail_done_ = true;
      next = &tail_;
    }
    if (next == nullptr || next->empty()) {
      if (next == nullptr) return traits_type::eof();
      return underflow();
    }
    setg(&(*next)[0], &(*next)[0], &(*next)[0] + next->size());
    return traits_type::to_int_type((*next)[0]);
  }

private:
  static constexpr std::size_t per_block = 256;  // levels handed out at once
  std::wstring head_, levels_, tail_;
  std::size_t left_;
  bool head_done_ = false, tail_done_ = false;
};

// One archive format, and the pieces of a chain in it: what one more level adds before the
// innermost empty vector (`level`) and after it (`close`), and that vector (`leaf`).
template <class OArchive, class IArchive>
struct format {
  using oarchive = OArchive;
  using iarchive = IArchive;
  static const std::wstring level, leaf, close;
};

using binary_format = format<ar::binary_woarchive, ar::binary_wiarchive>;
// A count is a std::size_t: two units.
template <> const std::wstring binary_format::level{L'\1', L'\0'};
template <> const std::wstring binary_format::leaf{L'\0', L'\0'};
template <> const std::wstring binary_format::close{};
using text_format = format<ar::text_woarchive, ar::text_wiarchive>;
template <> const std::wstring text_format::level = L"1 ";
template <> const std::wstring text_format::leaf = L"0\n";
template <> const std::wstring text_format::close{};
using xml_format = format<ar::xml_woarchive, ar::xml_wiarchive>;
template <> const std::wstring xml_format::level = L"<count>1</count><item><children>";
template <> const std::wstring xml_format::leaf = L"<count>0</count>";
template <> const std::wstring xml_format::close = L"</children></item>";

template <class Format>
class NestingLimit : public testing::Test {
protected:
  // What the writer writes for a tree of one node, split around its empty vector.
  void SetUp() override {
    std::wostringstream stream;
    {
      const node one = chain(1);
      typename Format::oarchive out(stream);
      out << make_nvp("tree", one);
    }
    const std::wstring whole = stream.str();
    const std::wstring leaf = Format::leaf;
    const std::size_t at = whole.rfind(leaf);
    ASSERT_NE(at, std::wstring::npos);
    head_ = whole.substr(0, at);
    foot_ = whole.substr(at + leaf.size());
  }

  // A chain of `levels` + 1 nodes, closed when `whole`; cut off after its deepest level
  // otherwise, as a hostile file need not end.
  repeating_buffer file(std::size_t levels, bool whole) const {
    std::wstring tail = Format::leaf;
    if (whole) {
      for (std::size_t i = 0; i < levels; ++i) tail += Format::close;
      tail += foot_;
    }
    return repeating_buffer(head_, Format::level, levels, tail);
  }

  // Loads a chain from `buffer` with the given limit (0: the default).
  static node load(std::wstreambuf& buffer, std::size_t limit = 0) {
    std::wistream stream(&buffer);
    typename Format::iarchive in(stream);
    if (limit != 0) in.set_nesting_limit(limit);
    node loaded;
    in >> make_nvp("tree", loaded);
    return loaded;
  }

  static std::wstring save(const node& tree, std::size_t limit) {
    std::wostringstream stream;
    typename Format::oarchive out(stream);
    out.set_nesting_limit(limit);
    out << make_nvp("tree", tree);
    return stream.str();
  }

  std::wstring head_, foot_;
};

using formats = testing::Types<binary_format, text_format, xml_format>;
struct format_names {
  template <class Format>
  static std::string GetName(int) {
    if (std::is_same<Format, binary_format>::value) return "binary";
    return std::is_same<Format, text_format>::value ? "text" : "xml";
  }
};
TYPED_TEST_SUITE(NestingLimit, formats, format_names);

template <class F>
archive_exception::exception_code code_of(F f) {
  try {
    f();
  } catch (const archive_exception& e) {
    return e.code;
  }
  return archive_exception::no_exception;
}

}  // namespace

TYPED_TEST(NestingLimit, DefaultLeavesRoomForDeepStructures) {
  std::wostringstream stream;
  typename TypeParam::oarchive out(stream);
  EXPECT_EQ(out.nesting_limit(), ar::detail::nesting_depth::default_limit);
  // 1000 nodes and their vectors: the default exactly.
  const node deep = chain(1000);
  out << make_nvp("tree", deep);
  repeating_buffer file = this->file(999, true);
  EXPECT_EQ(length_of(this->load(file)), 1000u);
}

TYPED_TEST(NestingLimit, SavingAListAMillionLongIsRefused) {
  const node list = chain(1000000);
  std::wostringstream stream;
  typename TypeParam::oarchive out(stream);
  EXPECT_EQ(code_of([&] { out << make_nvp("tree", list); }), archive_exception::nesting_too_deep);
}

TYPED_TEST(NestingLimit, LoadingAFileNestedAMillionDeepIsRefused) {
  repeating_buffer hostile = this->file(1000000, false);
  EXPECT_EQ(code_of([&] { this->load(hostile); }), archive_exception::nesting_too_deep);
}

TYPED_TEST(NestingLimit, LimitIsSetPerArchiveAndCountsObjectsAndContainers) {
  // Five nodes and their vectors are ten levels; the names around them count for nothing.
  EXPECT_EQ(code_of([&] { this->save(chain(5), 10); }), archive_exception::no_exception);
  EXPECT_EQ(code_of([&] { this->save(chain(6), 10); }), archive_exception::nesting_too_deep);
  repeating_buffer five = this->file(4, true);
  EXPECT_EQ(length_of(this->load(five, 10)), 5u);
  repeating_buffer six = this->file(5, true);
  EXPECT_EQ(code_of([&] { this->load(six, 10); }), archive_exception::nesting_too_deep);
  // A higher limit than the default, where the program knows its stack.
  repeating_buffer deeper = this->file(1499, true);
  EXPECT_EQ(length_of(this->load(deeper, 3000)), 1500u);
}

TYPED_TEST(NestingLimit, RefusedSaveLeavesTheArchiveAtTheTop) {
  std::wostringstream stream;
  typename TypeParam::oarchive out(stream);
  out.set_nesting_limit(4);
  const node too_deep = chain(3);
  EXPECT_EQ(code_of([&] { out << make_nvp("tree", too_deep); }),
            archive_exception::nesting_too_deep);
  // The levels were left as the exception passed them: a structure within the limit saves.
  const node shallow = chain(2);
  EXPECT_EQ(code_of([&] {
              out << make_nvp("tree", shallow);
              out << make_nvp("tree", shallow);
            }),
            archive_exception::no_exception);
}
