// The grammar engine: literals, character sets and their algebra, the number parsers and their
// range limits, the combinators, actions and rules.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <tavro/grammar_engine/operators.hpp>
#include <tavro/grammar_engine/parse_outcome.hpp>

namespace ge = tavro::grammar_engine;

namespace {

// Parses `input` with `p`; `length` is -1 for no match.
template <class P>
ge::parse_outcome run(const std::wstring& input, const ge::parser<P>& p) {
  // The outcome's `stop` points into `input`, which is a temporary when the caller passes a
  // literal, so callers here read only `hit`, `length` and `full`; the check of `stop` keeps a
  // string of its own.
  return ge::parse(input.data(), input.data() + input.size(), p);
}

// Returned by value and compared element by element, so the order of the ranges is checked along
// with their content.
std::vector<ge::char_range> ranges_of(const ge::char_set& set) { return set.ranges().ranges(); }

}  // namespace

// A hit needs only a prefix of the input: 'a' on "ab" matches with length 1. `full` is what tells
// that nothing was left over.
TEST(GrammarEngineLiterals, MatchExactlyTheirCharacters) {
  EXPECT_EQ(run(L"ab", ge::char_lit('a')).length, 1);
  EXPECT_FALSE(run(L"b", ge::char_lit(L'a')).hit);
  EXPECT_FALSE(run(L"", ge::char_lit('a')).hit);
  EXPECT_TRUE(run(L"</x", ge::string_lit("</")).hit);
  EXPECT_EQ(run(L"</x", ge::string_lit(L"</")).length, 2);
  // The two ways to fail after a first character that fits: the input ends, or the second
  // character differs.
  EXPECT_FALSE(run(L"<", ge::string_lit("</")).hit);
  EXPECT_FALSE(run(L"<-", ge::string_lit("</")).hit);
  EXPECT_TRUE(run(L"abc", ge::string_lit("abc")).full);
}

TEST(GrammarEngineLiterals, NarrowCharactersWidenWithSignExtension) {
  // The one-character string is built by count, so that NUL is a real character of the input and
  // not an empty string.
  for (int c = 0; c < 128; ++c) {
    const std::wstring input(1, static_cast<wchar_t>(c));
    EXPECT_TRUE(run(input, ge::char_lit(static_cast<char>(c))).hit) << c;
  }
  // The byte 0xE9 is -23 as a signed char: it matches no character 0xE9.
  EXPECT_FALSE(run(std::wstring(1, L'\xE9'), ge::char_lit('\xE9')).hit);
  // A string literal widens each of its characters by the same rule: -23 is compared with 233.
  EXPECT_FALSE(run(std::wstring(1, L'\xE9'), ge::string_lit("\xE9")).hit);
}

TEST(GrammarEngineCharSet, DefinitionStrings) {
  struct {
    const wchar_t* definition;
    // Expected in character order, not in the order of the definition: "xa-c" lists x last. In
    // "a-c-e" the second dash runs on from c, so the result includes d and has no dash in it.
    std::vector<ge::char_range> ranges;
  } cases[] = {
      {L"", {}},
      {L"A-Za-z", {{L'A', L'Z'}, {L'a', L'z'}}},
      {L"?>", {{L'>', L'?'}}},  // neighbours join
      {L"a-", {{L'-', L'-'}, {L'a', L'a'}}},
      {L"a-c-e", {{L'a', L'e'}}},
      {L"a-cb", {{L'a', L'c'}}},
      {L"xa-c", {{L'a', L'c'}, {L'x', L'x'}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ranges_of(ge::char_set(c.definition)), c.ranges) << c.definition;
}

TEST(GrammarEngineCharSet, AddingKeepsRangesSortedDisjointAndApart) {
  ge::char_set set;
  set.add({L'd', L'f'});
  set.add({L'p', L'r'});
  // Added last but belongs between the two ranges already there, so appending would not keep the
  // order.
  set.add({L'j', L'k'});
  EXPECT_EQ(ranges_of(set), (std::vector<ge::char_range>{{L'd', L'f'}, {L'j', L'k'}, {L'p', L'r'}}));
  set.add({L'e', L'f'});  // already inside
  // f + 1 is g and i + 1 is j, so d-f, g-i and j-k become d-k; p-r is too far away to join.
  set.add({L'g', L'i'});  // touches both neighbours: the three become one
  EXPECT_EQ(ranges_of(set), (std::vector<ge::char_range>{{L'd', L'k'}, {L'p', L'r'}}));
  set.add({L'a', L'z'});  // covers everything
  EXPECT_EQ(ranges_of(set), (std::vector<ge::char_range>{{L'a', L'z'}}));
  // At the extremes of the character type touching must not overflow.
  ge::char_set extremes;
  // With a signed wchar_t these are three points far apart. A neighbour test that computed
  // WCHAR_MAX + 1 would overflow, and a wrapped result could join the two ends.
  extremes.add({WCHAR_MIN, WCHAR_MIN});
  extremes.add({WCHAR_MAX, WCHAR_MAX});
  extremes.add({0, 0});
  EXPECT_EQ(ranges_of(extremes).size(), 3u);
  EXPECT_TRUE(extremes.contains(WCHAR_MAX));
  EXPECT_TRUE(extremes.contains(WCHAR_MIN));
  EXPECT_FALSE(extremes.contains(1));
}

TEST(GrammarEngineCharSet, UnionAndComplementLeaveTheirOperandsUnchanged) {
  const ge::char_set amp_lt(L"&<");
  // Three ranges: WCHAR_MIN to '%', '\'' to ';', and '=' to WCHAR_MAX. Both ends of the character
  // type belong to the complement.
  const ge::char_set others = amp_lt.complement();
  EXPECT_TRUE(run(L"?", others).hit);
  EXPECT_TRUE(run(L">", others).hit);
  EXPECT_FALSE(run(L"&", others).hit);
  EXPECT_FALSE(run(L"<", others).hit);
  EXPECT_TRUE(others.contains(WCHAR_MIN));
  EXPECT_TRUE(others.contains(WCHAR_MAX));
  EXPECT_EQ(ranges_of(amp_lt), (std::vector<ge::char_range>{{L'&', L'&'}, {L'<', L'<'}}));

  const ge::char_set everything = ge::char_set().complement();
  for (const wchar_t c : {L'\0', L'a', static_cast<wchar_t>(0x10FFFF), wchar_t{WCHAR_MIN}, wchar_t{WCHAR_MAX}})
    EXPECT_TRUE(everything.contains(c));

  const ge::char_set digits(L"0-9");
  // `with` takes a set or a single character and returns a new set, where `add` changes the set it
  // is called on. '_' (0x5F) sorts between '9' (0x39) and 'a' (0x61) and touches neither.
  const ge::char_set joined = digits.with(ge::char_set(L"a-f")).with(L'_');
  EXPECT_EQ(ranges_of(joined),
            (std::vector<ge::char_range>{{L'0', L'9'}, {L'_', L'_'}, {L'a', L'f'}}));
  EXPECT_EQ(ranges_of(digits), (std::vector<ge::char_range>{{L'0', L'9'}}));
  // A copy shares the ranges until it changes, and the change stays its own.
  ge::char_set copy = digits;
  copy.add(L'x');
  EXPECT_FALSE(digits.contains(L'x'));
  EXPECT_TRUE(copy.contains(L'x'));
}

TEST(GrammarEngineCharSetDeathTest, InvalidRangeIsAProgrammingError) {
#ifndef NDEBUG
  // The second argument is a regular expression looked for in what the dying child process prints,
  // here the text of the failed assertion.
  EXPECT_DEATH(ge::char_set(L"z-a"), "r.is_valid()");
#else
  // With NDEBUG the assert expands to nothing, so there is no abort to wait for.
  GTEST_SKIP() << "assertions are off";
#endif
}

TEST(GrammarEngineNumbers, RangesAndSigns) {
  struct {
    const wchar_t* input;
    bool hit;
    std::ptrdiff_t length;
    // 64 bits hold 4294967295 as a positive number, so the comparison with the parsed value
    // involves no change of sign.
    std::int64_t value;
  } unsigned_cases[] = {
      {L"4294967295", true, 10, 4294967295LL}, {L"4294967296", false, 0, 0},
      {L"10000000000", false, 0, 0},           {L"007x", true, 3, 7},
      {L"", false, 0, 0},                      {L"-1", false, 0, 0},
  };
  for (const auto& c : unsigned_cases) {
    std::wstring input = c.input;
    // The scanner only points into `input`, which must outlive it. Parsing on a scanner directly,
    // not through `run`, gives access to the parsed value.
    ge::scanner s{input.data(), input.data() + input.size()};
    const auto m = ge::decimal_uint().parse(s);
    EXPECT_EQ(static_cast<bool>(m), c.hit) << c.input;
    // EXPECT_EQ above does not stop the test, so the value is read only after a match that was
    // also expected.
    if (m && c.hit) {
      EXPECT_EQ(m.length(), c.length) << c.input;
      EXPECT_EQ(m.value(), c.value) << c.input;
    }
  }

  struct {
    const wchar_t* input;
    bool hit;
    // The sign counts: "-2147483648" has length 11. The limits are not symmetric, as 2147483648 is
    // accepted only after a minus. A number out of range is no match at all, not a shorter match
    // on its first digits.
    std::ptrdiff_t length;
    std::int64_t value;
  } signed_cases[] = {
      {L"-2147483648", true, 11, INT32_MIN}, {L"2147483647", true, 10, INT32_MAX},
      {L"2147483648", false, 0, 0},          {L"-2147483649", false, 0, 0},
      {L"+7", true, 2, 7},                   {L"-0", true, 2, 0},
      {L"-", false, 0, 0},                   {L"+x", false, 0, 0},
  };
  for (const auto& c : signed_cases) {
    std::wstring input = c.input;
    ge::scanner s{input.data(), input.data() + input.size()};
    const auto m = ge::decimal_int().parse(s);
    EXPECT_EQ(static_cast<bool>(m), c.hit) << c.input;
    if (m) {
      EXPECT_EQ(m.length(), c.length) << c.input;
      EXPECT_EQ(m.value(), c.value) << c.input;
      EXPECT_EQ(s.position - input.data(), c.length);
    } else {
      EXPECT_EQ(s.position, input.data()) << "no match leaves the position: " << c.input;
    }
  }

  std::wstring hex = L"fF";
  ge::scanner s{hex.data(), hex.data() + hex.size()};
  EXPECT_EQ(ge::hex_uint().parse(s).value(), 255u);
  // No prefix is understood: the match is the single digit 0, and it ends at the x.
  std::wstring prefixed = L"0x1f";
  ge::scanner p{prefixed.data(), prefixed.data() + prefixed.size()};
  const auto m = ge::hex_uint().parse(p);
  EXPECT_EQ(m.length(), 1);
  EXPECT_EQ(m.value(), 0u);
  EXPECT_TRUE(run(L"ffffffff", ge::hex_uint()).hit);
  EXPECT_FALSE(run(L"100000000", ge::hex_uint()).hit);
}

TEST(GrammarEngineCombinators, MatchLengths) {
  const ge::char_lit a('a'), b('b');
  const ge::char_set digit(L"0-9");
  struct {
    const wchar_t* input;
    std::ptrdiff_t sequence, alternative, optional, zero_or_more, one_or_more;  // -1: no match
  } cases[] = {
      {L"ab", 2, 1, 1, 0, -1},
      {L"b", -1, 1, 0, 0, -1},
      {L"x", -1, -1, 0, 0, -1},
  };
  for (const auto& c : cases) {
    // Keeps a match of length 0 apart from no match: on "x", `-a` and `*digit` succeed with 0
    // while `+digit` fails.
    auto length = [&](const ge::parse_outcome& o) { return o.hit ? o.length : -1; };
    EXPECT_EQ(length(run(c.input, a >> b)), c.sequence) << c.input;
    EXPECT_EQ(length(run(c.input, a | b)), c.alternative) << c.input;
    EXPECT_EQ(length(run(c.input, -a)), c.optional) << c.input;
    EXPECT_EQ(length(run(c.input, *digit)), c.zero_or_more) << c.input;
    EXPECT_EQ(length(run(c.input, +digit)), c.one_or_more) << c.input;
  }
  EXPECT_EQ(run(L"123x4", *digit).length, 3);
  // A named string, because `stop` is compared with a pointer into it.
  const std::wstring digits_then_letter = L"123x4";
  const ge::parse_outcome stopped = ge::parse(
      digits_then_letter.data(), digits_then_letter.data() + digits_then_letter.size(), +digit);
  EXPECT_EQ(stopped.stop, digits_then_letter.data() + 3) << "stop is where matching ended";
  // Repetitions are greedy and never give back what they took.
  EXPECT_FALSE(run(L"aaa", *a >> a).hit);
  // The alternative restores the position for its second branch.
  EXPECT_EQ(run(L"abd", (a >> b >> ge::char_lit('c')) | (a >> b >> ge::char_lit('d'))).length, 3);
  // A repeated parser that matches nothing ends the repetition instead of looping.
  EXPECT_EQ(run(L"xyz", *(-a)).length, 0);
}

TEST(GrammarEngineActions, CalledOnEveryMatchAndNeverUndone) {
  std::wstring seen;
  std::vector<std::uint32_t> numbers;
  // What an action receives depends on its parser: a repetition passes the matched range, a number
  // parser its value, a character set the one character. The range is copied because it points
  // into the input.
  auto on_range = [&](const wchar_t* first, const wchar_t* last) { seen.assign(first, last); };
  auto on_number = [&](std::uint32_t n) { numbers.push_back(n); };

  EXPECT_TRUE(run(L"abc;", (+ge::char_set(L"a-z"))[on_range] >> ge::char_lit(';')).hit);
  EXPECT_EQ(seen, L"abc");

  seen = L"untouched";
  EXPECT_FALSE(run(L"123", (+ge::char_set(L"a-z"))[on_range]).hit);
  EXPECT_EQ(seen, L"untouched") << "no call for a parser that failed";

  // The sequence fails after the number matched: the call stands.
  EXPECT_FALSE(run(L"12,", ge::decimal_uint()[on_number] >> ge::char_lit(';')).hit);
  // An action may have run for a parse that fails later, so what it stored counts only once the
  // whole parse is known to have hit.
  EXPECT_EQ(numbers, std::vector<std::uint32_t>{12});

  wchar_t last_character = 0;
  auto on_character = [&](wchar_t c) { last_character = c; };
  EXPECT_TRUE(run(L"q", ge::char_set(L"a-z")[on_character]).hit);
  EXPECT_EQ(last_character, L'q');
}

TEST(GrammarEngineRules, ReferencesRecursionAndReassignment) {
  ge::rule unset, list, item;
  EXPECT_FALSE(run(L"a", unset).hit);
  EXPECT_TRUE(run(L"a", unset | ge::char_lit('a')).hit) << "the next branch is tried";

  // Used before its definition, and recursive: a comma-separated list of numbers.
  list = item >> -(ge::char_lit(',') >> list);
  // `list` was built while `item` was still unset, so it must refer to the rule and not to a copy
  // of its content; both rules therefore have to outlive every parse through `list`.
  item = ge::decimal_uint();
  // 1 + 1 + 2 + 1 + 3 characters: each comma leads back into `list`, and at ';' the optional tail
  // matches nothing, which ends the recursion.
  EXPECT_EQ(run(L"1,22,333;", list).length, 8);
  EXPECT_FALSE(run(L";", list).hit);

  item = ge::char_set(L"a-z");  // the list sees the new definition
  EXPECT_EQ(run(L"a,b", list).length, 3);
  EXPECT_FALSE(run(L"1,2", list).hit);

  const ge::parse_outcome whole = run(L"a,b", list);
  EXPECT_TRUE(whole.full);
  // Three of the four characters match, which is a hit but not a full one.
  const ge::parse_outcome part = run(L"a,b;", list);
  EXPECT_TRUE(part.hit);
  EXPECT_FALSE(part.full);
}
