// The bound on nesting, over every archive: a recursive structure too deep to save and a file
// that claims one too deep to load both end in `nesting_too_deep`, not in a stack overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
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
#include <tavro/serialization/unique_ptr.hpp>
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

// A list through std::unique_ptr<cell>: each cell below the first is two levels, the
// unique_ptr and the pointer it holds, and so is the null one that ends the list.
struct cell {
  std::unique_ptr<cell> next;

  cell() = default;
  ~cell() {
    for (std::unique_ptr<cell> rest = std::move(next); rest;) rest = std::move(rest->next);
  }

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(next);
  }
};

void make(std::size_t length, node& root) { root = chain(length); }
void make(std::size_t length, cell& first) {
  cell* last = &first;
  for (std::size_t i = 1; i < length; ++i) {
    last->next.reset(new cell);
    last = last->next.get();
  }
}

std::size_t length_of(const cell& first) {
  std::size_t length = 1;
  for (const cell* l = &first; l->next; l = l->next.get()) ++length;
  return length;
}

// A stream of `head`, `level(i)` for i from 0 to `count` - 1 and `tail`, made as it is read:
// a file of any depth at no cost in memory.
class generated_buffer : public std::wstreambuf {
public:
  generated_buffer(std::wstring head, std::function<std::wstring(std::size_t)> level,
                   std::size_t count, std::wstring tail)
      : head_(std::move(head)), level_(std::move(level)), count_(count), tail_(std::move(tail)) {}

protected:
  int_type underflow() override {
    if (!head_done_) {
      head_done_ = true;
      chunk_ = head_;
    } else if (done_ < count_) {
      chunk_.clear();
      for (std::size_t end = std::min(count_, done_ + 256); done_ < end; ++done_)
        chunk_ += level_(done_);
    } else if (!tail_done_) {
      tail_done_ = true;
      chunk_ = tail_;
    } else {
      return traits_type::eof();
    }
    if (chunk_.empty()) return underflow();
    setg(&chunk_[0], &chunk_[0], &chunk_[0] + chunk_.size());
    return traits_type::to_int_type(chunk_[0]);
  }

private:
  std::wstring head_;
  std::function<std::wstring(std::size_t)> level_;
  std::size_t count_, done_ = 0;
  std::wstring tail_, chunk_;
  bool head_done_ = false, tail_done_ = false;
};

template <class OArchive, class IArchive>
struct format {
  using oarchive = OArchive;
  using iarchive = IArchive;
};
using binary_format = format<ar::binary_woarchive, ar::binary_wiarchive>;
using text_format = format<ar::text_woarchive, ar::text_wiarchive>;
using xml_format = format<ar::xml_woarchive, ar::xml_wiarchive>;

// The pieces of a structure S in a format: what one more level adds before the innermost end
// (`level(i)`, the i-th level below the top) and after it (`close`), and that end (`leaf`):
// the empty vector of a tree, the null pointer of a list.
template <class Format, class S>
struct pieces;
// A count is a std::size_t: two units; an object id an unsigned long, two units; a class id
// reference a short, one unit.
template <>
struct pieces<binary_format, node> {
  static std::wstring level(std::size_t) { return {L'\1', L'\0'}; }
  static std::wstring leaf() { return {L'\0', L'\0'}; }
  static std::wstring close() { return {}; }
};
template <>
struct pieces<binary_format, cell> {
  static std::wstring level(std::size_t i) {
    return {L'\0', static_cast<wchar_t>(i + 1), L'\0'};
  }
  static std::wstring leaf() { return {L'\xffff'}; }
  static std::wstring close() { return {}; }
};
template <>
struct pieces<text_format, node> {
  static std::wstring level(std::size_t) { return L"1 "; }
  static std::wstring leaf() { return L"0\n"; }
  static std::wstring close() { return {}; }
};
template <>
struct pieces<text_format, cell> {
  static std::wstring level(std::size_t i) { return L"0\n" + std::to_wstring(i + 1) + L" "; }
  static std::wstring leaf() { return L"-1\n"; }
  static std::wstring close() { return {}; }
};
template <>
struct pieces<xml_format, node> {
  static std::wstring level(std::size_t) { return L"<count>1</count><item><children>"; }
  static std::wstring leaf() { return L"<count>0</count>"; }
  static std::wstring close() { return L"</children></item>"; }
};
template <>
struct pieces<xml_format, cell> {
  static std::wstring level(std::size_t i) {
    return L"<next class_id_reference=\"0\" object_id=\"_" + std::to_wstring(i + 1) + L"\">";
  }
  static std::wstring leaf() { return L"<next class_id=\"-1\"></next>"; }
  static std::wstring close() { return L"</next>"; }
};

template <class Format>
class NestingLimit : public testing::Test {
protected:
  // A structure S of `levels` + 1 nodes or links, closed when `whole`; cut off after its
  // deepest level otherwise, as a hostile file need not end. Made of what the writer writes
  // for one node or cell, split around its end.
  template <class S>
  static generated_buffer file(std::size_t levels, bool whole) {
    std::wostringstream stream;
    {
      S one;
      typename Format::oarchive out(stream);
      out << make_nvp("top", one);
    }
    const std::wstring written = stream.str();
    const std::wstring leaf = pieces<Format, S>::leaf();
    const std::size_t at = written.rfind(leaf);
    EXPECT_NE(at, std::wstring::npos);
    std::wstring tail = leaf;
    if (whole) {
      for (std::size_t i = 0; i < levels; ++i) tail += pieces<Format, S>::close();
      tail += written.substr(at + leaf.size());
    }
    return generated_buffer(written.substr(0, at), &pieces<Format, S>::level, levels, tail);
  }

  // Loads an S from `buffer` with the given limit (0: the default) and gives its length.
  template <class S>
  static std::size_t load(std::wstreambuf& buffer, std::size_t limit = 0) {
    std::wistream stream(&buffer);
    typename Format::iarchive in(stream);
    if (limit != 0) in.set_nesting_limit(limit);
    S loaded;
    in >> make_nvp("top", loaded);
    return length_of(loaded);
  }

  template <class S>
  static void save(std::size_t length, std::size_t limit = 0) {
    S top;
    make(length, top);
    std::wostringstream stream;
    typename Format::oarchive out(stream);
    if (limit != 0) out.set_nesting_limit(limit);
    out << make_nvp("top", top);
  }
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
  {
    std::wostringstream stream;
    typename TypeParam::oarchive out(stream);
    EXPECT_EQ(out.nesting_limit(), ar::detail::nesting_depth::default_limit);
  }
  // 1000 nodes and their vectors, 999 cells and their pointers (the null one at the end
  // too): the default exactly.
  EXPECT_EQ(code_of([] { TestFixture::template save<node>(1000); }),
            archive_exception::no_exception);
  EXPECT_EQ(code_of([] { TestFixture::template save<cell>(999); }),
            archive_exception::no_exception);
  generated_buffer tree = this->template file<node>(999, true);
  EXPECT_EQ(this->template load<node>(tree), 1000u);
  generated_buffer list = this->template file<cell>(998, true);
  EXPECT_EQ(this->template load<cell>(list), 999u);
}

TYPED_TEST(NestingLimit, SavingAListAMillionLongIsRefused) {
  EXPECT_EQ(code_of([] { TestFixture::template save<node>(1000000); }),
            archive_exception::nesting_too_deep);
  EXPECT_EQ(code_of([] { TestFixture::template save<cell>(1000000); }),
            archive_exception::nesting_too_deep);
}

TYPED_TEST(NestingLimit, LoadingAFileNestedAMillionDeepIsRefused) {
  generated_buffer tree = this->template file<node>(1000000, false);
  EXPECT_EQ(code_of([&] { this->template load<node>(tree); }),
            archive_exception::nesting_too_deep);
  generated_buffer list = this->template file<cell>(1000000, false);
  EXPECT_EQ(code_of([&] { this->template load<cell>(list); }),
            archive_exception::nesting_too_deep);
}

TYPED_TEST(NestingLimit, LimitIsSetPerArchiveAndCountsObjectsContainersAndPointers) {
  // Five nodes and their vectors are ten levels; five cells, the four pointers to all but the
  // first and the null one at the end are eleven. The names around them count for nothing.
  EXPECT_EQ(code_of([] { TestFixture::template save<node>(5, 10); }),
            archive_exception::no_exception);
  EXPECT_EQ(code_of([] { TestFixture::template save<node>(6, 10); }),
            archive_exception::nesting_too_deep);
  EXPECT_EQ(code_of([] { TestFixture::template save<cell>(5, 11); }),
            archive_exception::no_exception);
  EXPECT_EQ(code_of([] { TestFixture::template save<cell>(6, 12); }),
            archive_exception::nesting_too_deep);
  generated_buffer five = this->template file<node>(4, true);
  EXPECT_EQ(this->template load<node>(five, 10), 5u);
  generated_buffer six = this->template file<node>(5, true);
  EXPECT_EQ(code_of([&] { this->template load<node>(six, 10); }),
            archive_exception::nesting_too_deep);
  generated_buffer five_cells = this->template file<cell>(4, true);
  EXPECT_EQ(this->template load<cell>(five_cells, 11), 5u);
  generated_buffer six_cells = this->template file<cell>(5, true);
  EXPECT_EQ(code_of([&] { this->template load<cell>(six_cells, 12); }),
            archive_exception::nesting_too_deep);
  // A higher limit than the default, where the program knows its stack.
  generated_buffer deeper = this->template file<node>(1499, true);
  EXPECT_EQ(this->template load<node>(deeper, 3000), 1500u);
}

TYPED_TEST(NestingLimit, RefusedSaveFailsTheArchive) {
  std::wostringstream stream;
  typename TypeParam::oarchive out(stream);
  out.set_nesting_limit(4);
  const node too_deep = chain(3);
  EXPECT_EQ(code_of([&] { out << make_nvp("tree", too_deep); }),
            archive_exception::nesting_too_deep);
  // The levels above the refused one were written: the archive takes nothing more.
  const node shallow = chain(0);
  EXPECT_EQ(code_of([&] { out << make_nvp("tree", shallow); }), archive_exception::stream_error);
}
