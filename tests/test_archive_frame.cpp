// The exception type, the bookkeeping value types and the operators every archive shares.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>

using tavro::archive::archive_exception;
namespace ar = tavro::archive;

// Each row pairs a code with the exact text what() returns for it. EXPECT_STREQ compares the
// characters rather than the pointers, and the streamed code tells which row failed.
TEST(ArchiveException, EachCodeHasItsText) {
  const struct {
    archive_exception::exception_code code;
    const char* text;
  } cases[] = {
      {archive_exception::no_exception, "uninitialized exception"},
      {archive_exception::other_exception, "unknown derived exception"},
      {archive_exception::unregistered_class, "unregistered class"},
      {archive_exception::invalid_signature, "invalid signature"},
      {archive_exception::unsupported_version, "unsupported version"},
      {archive_exception::pointer_conflict, "pointer conflict"},
      {archive_exception::incompatible_native_format, "incompatible native format"},
      {archive_exception::array_size_too_short, "array size too short"},
      {archive_exception::stream_error, "stream error"},
      {archive_exception::invalid_class_name, "class name too long"},
      {archive_exception::unregistered_cast, "unregistered void cast"},
      {archive_exception::nesting_too_deep, "objects nested too deep"},
      {archive_exception::ambiguous_base, "ambiguous base class"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(archive_exception(c.code).what(), c.text) << c.code;
  }
  // These three are pinned by number as well, because comparing texts alone would still pass if
  // the enumerators were renumbered.
  EXPECT_EQ(static_cast<int>(archive_exception::unregistered_cast), 10);
  EXPECT_EQ(static_cast<int>(archive_exception::nesting_too_deep), 11);
  EXPECT_EQ(static_cast<int>(archive_exception::ambiguous_base), 12);
}

// The object named original is destroyed when the throw leaves the try block, so the text read in
// the handler must survive through the copy. Catching by reference keeps the dynamic type, which
// the dynamic_cast needs to reach the code.
TEST(ArchiveException, CopyKeepsCodeAndIsAStdException) {
  struct derived : archive_exception {};  // starts from the protected default constructor
  EXPECT_STREQ(derived().what(), "uninitialized exception");
  try {
    const archive_exception original(archive_exception::stream_error);
    throw archive_exception(original);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "stream error");
    EXPECT_EQ(dynamic_cast<const archive_exception&>(e).code, archive_exception::stream_error);
  }
}

// Compiled with -Wextra -Werror: a flag and a plain number mix in a conditional.
TEST(ArchiveFlags, AreUnsignedValuesThatMixWithNumbers) {
  static_assert(std::is_same<decltype(ar::omit_header | ar::omit_codecvt | ar::check_tag_names),
                             unsigned int>::value, "");
  // The values are separate bits, so the flags can be joined with | and still be told apart: all
  // three together give 7.
  EXPECT_EQ(ar::omit_header, 1u);
  EXPECT_EQ(ar::omit_codecvt, 2u);
  EXPECT_EQ(ar::check_tag_names, 4u);
  for (const bool keep_locale : {false, true}) {
    // Were omit_codecvt of an enumeration type, mixing it with the plain 0 here could draw a
    // warning, which -Werror turns into a failed build.
    const unsigned int flags = keep_locale ? ar::omit_codecvt : 0;
    EXPECT_EQ(flags, keep_locale ? 2u : 0u);
  }
}

TEST(BookkeepingValues, CompareAndConvertLikeTheirNumbers) {
  const ar::version_type one(1), two(2);
  EXPECT_TRUE(one < two);
  EXPECT_TRUE(one != two);
  EXPECT_TRUE(two > one && one <= one && two >= one && one == ar::version_type(1));
  EXPECT_TRUE(one == 1u && one < 2u && 2u > one);  // against plain numbers, by conversion
  ar::class_id_type id(-3);
  // The cast yields a reference to the storage of id itself, so a loader can write the number
  // straight into the object: -3 becomes 12 without an assignment to id.
  static_cast<int&>(id) = 12;  // loaded in place
  EXPECT_EQ(id, 12);
  id = 5;
  EXPECT_EQ(static_cast<const int&>(id), 5);
  static_assert(sizeof(ar::version_type) == 4 && sizeof(ar::class_id_type) == 4, "");
  static_assert(!std::is_same<ar::object_id_type, ar::object_reference_type>::value, "");
  // Conversion goes one way only: a version_type compares with 1u implicitly, but an unsigned
  // becomes a version_type only when the code says so.
  static_assert(!std::is_convertible<unsigned, ar::version_type>::value, "");

  ar::tracking_type tracking(true);
  EXPECT_TRUE(tracking == true);
  static_cast<bool&>(tracking) = false;
  EXPECT_TRUE(tracking == ar::tracking_type(false));

  char buffer[8] = "name";
  ar::class_name_type name(buffer);
  // The object keeps the caller's pointer, not a copy of the characters, so the buffer has to
  // outlive it.
  EXPECT_EQ(static_cast<char*>(name), buffer);
  EXPECT_STREQ(static_cast<const char*&>(name), "name");
  static_assert(!std::is_copy_constructible<ar::class_name_type>::value, "");
}

TEST(BookkeepingValues, TagNamesMeetTheXmlReadersPrefixRules) {
  const std::string class_id = ar::CLASS_ID(), object_id = ar::OBJECT_ID(),
                    object_reference = ar::OBJECT_REFERENCE();
  // A search with rfind from position 0 can match only at position 0, so the result 0 means
  // "starts with" and anything else means it does not.
  EXPECT_EQ(std::string(ar::CLASS_ID_REFERENCE()).rfind(class_id, 0), 0u);
  EXPECT_STREQ(ar::VERSION(), "version");
  for (const std::string other : {ar::CLASS_NAME(), ar::TRACKING(), ar::VERSION()}) {
    for (const std::string& prefix : {class_id, object_id, object_reference}) {
      EXPECT_NE(other.rfind(prefix, 0), 0u) << other << " starts with " << prefix;
    }
  }
  EXPECT_NE(object_reference.rfind(object_id, 0), 0u);
}

TEST(ArchiveOperators, ChainAndAmpersandFollowTheDirection) {
  std::wstringstream stream;
  {
    // Writer and reader must agree on omit_header: a reader expecting a header would take the
    // saved numbers for one.
    ar::binary_woarchive out(stream, ar::omit_header);
    ar::binary_woarchive& same = out << 1 << 2;
    EXPECT_EQ(&same, &out);
    const int three = 3;
    out & three;
  }
  int a = 0, b = 0, c = 0;
  ar::binary_wiarchive in(stream, ar::omit_header);
  in >> a >> b;
  in & c;
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
}
