// The null facet: each wide unit is its own bytes, with partial results at short buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <locale>
#include <memory>

#include <tavro/archive/add_facet.hpp>
#include <tavro/archive/codecvt_null.hpp>

namespace ar = tavro::archive;
using codecvt_type = std::codecvt<wchar_t, char, std::mbstate_t>;

// Runs the null facet through the standard codecvt interface and checks its return codes, stop
// pointers and measured lengths on buffers that do not divide evenly into units. The tests take a
// wchar_t as 4 bytes.
class CodecvtNull : public ::testing::Test {
protected:
  std::unique_ptr<std::locale> locale{
      ar::add_facet(std::locale::classic(), new ar::codecvt_null<wchar_t>)};
  // The reference points into the locale, so locale must stay declared above it: members are built
  // in order and destroyed in reverse.
  const codecvt_type& facet = std::use_facet<codecvt_type>(*locale);
  std::mbstate_t state{};
};

TEST_F(CodecvtNull, OutWritesTheUnitsBytesOrStopsPartial) {
  const wchar_t in[] = {0x11223344, 0x55667788};
  char out[11];
  const wchar_t* in_next;
  char* out_next;
  EXPECT_EQ(facet.out(state, in, in + 2, in_next, out, out + 11, out_next), codecvt_type::ok);
  EXPECT_EQ(in_next, in + 2);
  EXPECT_EQ(out_next, out + 8);
  EXPECT_EQ(std::memcmp(out, in, 8), 0);
  // Three bytes cannot hold a 4-byte unit, so nothing is taken and both pointers stay at their
  // starts.
  EXPECT_EQ(facet.out(state, in, in + 2, in_next, out, out + 3, out_next),
            codecvt_type::partial);
  EXPECT_EQ(in_next, in);
  EXPECT_EQ(out_next, out);
  EXPECT_EQ(facet.out(state, in, in, in_next, out, out + 3, out_next), codecvt_type::ok);
}

TEST_F(CodecvtNull, InReadsWholeUnitsAndLeavesAPartialOne) {
  const wchar_t source[] = {0x01020304, 0x05060708};
  char bytes[10];
  std::memcpy(bytes, source, 8);
  wchar_t out[3];
  const char* in_next;
  wchar_t* out_next;
  // Ten bytes are two units and 2 over; that remainder makes the result partial, as the output
  // still has room.
  EXPECT_EQ(facet.in(state, bytes, bytes + 10, in_next, out, out + 3, out_next),
            codecvt_type::partial);
  EXPECT_EQ(in_next, bytes + 8);
  EXPECT_EQ(out_next, out + 2);
  EXPECT_EQ(out[0], source[0]);
  EXPECT_EQ(out[1], source[1]);
  // A full output with bytes left over is ok.
  EXPECT_EQ(facet.in(state, bytes, bytes + 6, in_next, out, out + 1, out_next), codecvt_type::ok);
  EXPECT_EQ(in_next, bytes + 4);
}

TEST_F(CodecvtNull, MeasuresInWholeUnits) {
  EXPECT_EQ(facet.encoding(), 4);
  EXPECT_EQ(facet.max_length(), 4);
  EXPECT_FALSE(facet.always_noconv());
  const char bytes[11] = {};
  // Of 11 bytes, two whole units make 8; the limit of 5 units is not reached.
  EXPECT_EQ(facet.length(state, bytes, bytes + 11, 5), 8);
  EXPECT_EQ(facet.length(state, bytes, bytes + 11, 1), 4);
}
