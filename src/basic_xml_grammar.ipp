// The rules of basic_xml_grammar and the five operations; compiled by xml_wgrammar.cpp.
#pragma once

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <ios>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_xml_archive.hpp>
#include <tavro/archive/detail/replace_text.hpp>
#include <tavro/archive/detail/stream_buffer_access.hpp>
#include <tavro/archive/impl/basic_xml_grammar.hpp>
#include <tavro/grammar_engine/operators.hpp>
#include <tavro/grammar_engine/parse_outcome.hpp>

#include "plain_markup.hpp"

namespace tavro {
namespace archive {
namespace xml_grammar_detail {

// Actions: each holds a reference to the field of the result record it fills.

// Sets a field to the text matched or to the number parsed, and notes that it was set.
template <class Field>
struct assign_impl {
  Field& field;
  bool* present;

  void operator()(const wchar_t* first, const wchar_t* last) const { field.assign(first, last); }
  template <class Number>
  void operator()(Number n) const {
    field = n;
    if (present != nullptr) *present = true;
  }
};
template <class Field>
assign_impl<Field> assign_object(Field& field, bool* present = nullptr) {
  return {field, present};
}

struct assign_level {
  tracking_type& tracking_level;
  bool& present;

  void operator()(std::uint32_t n) const {
    tracking_level = n != 0;
    present = true;
  }
};

// Appends character data; where line ends are normalised, CR LF and a lone CR as a line feed.
// `after_carriage_return` is the length of the text when its last raw character was a CR, so
// that a LF beginning the next run (of the next piece of a long value) joins that CR.
struct append_string {
  std::wstring& contents;
  const bool& normalize;
  std::size_t& after_carriage_return;

  void operator()(const wchar_t* first, const wchar_t* last) const {
    if (!normalize) {
      contents.append(first, last);
      return;
    }
    if (*first == L'\n' && contents.size() == after_carriage_return) ++first;
    for (;;) {
      const wchar_t* const carriage_return =
          std::wstring::traits_type::find(first, static_cast<std::size_t>(last - first), L'\r');
      if (carriage_return == nullptr) {
        contents.append(first, last);
        return;
      }
      contents.append(first, carriage_return);
      contents.push_back(L'\n');
      first = carriage_return + 1;
      if (first == last) {
        after_carriage_return = contents.size();
        return;
      }
      if (*first == L'\n') ++first;
    }
  }
};

// Whether `code` is a character of XML 1.0 (its production Char).
inline bool is_xml_character(std::uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The number of a character reference: matches Number only when it names a character.
template <class Number>
class character_number : public grammar_engine::parser<character_number<Number>> {
public:
  using value_type = std::uint32_t;

  grammar_engine::match_result<std::uint32_t> parse(grammar_engine::scanner& s) const {
    const wchar_t* const start = s.position;
    const auto m = Number().parse(s);
    if (m && is_xml_character(m.value())) return m;
    s.position = start;
    return {};
  }
};

// The character of a parsed reference, or the one character matched; no range check.
struct append_char {
  std::wstring& field;

  void operator()(std::uint32_t code) const { field.push_back(static_cast<wchar_t>(code)); }
  void operator()(wchar_t c) const { field.push_back(c); }
};

template <wchar_t C>
struct append_lit {
  std::wstring& field;

  void operator()(const wchar_t*, const wchar_t*) const { field.push_back(C); }
};

// Whether the wide text equals the narrow one, character for character.
inline bool equals_narrow(std::wstring_view wide, const char* narrow) {
  const std::size_t n = std::strlen(narrow);
  return wide.size() == n && std::equal(wide.begin(), wide.end(), narrow, [](wchar_t a, char b) {
           return a == static_cast<wchar_t>(static_cast<signed char>(b));
         });
}

// An attribute read as unknown whose name is one of ours: its value was not what that name
// takes, and skipping it would lose the value or keep an earlier tag's.
struct note_unknown_name {
  bool& malformed;

  void operator()(const wchar_t* first, const wchar_t* last) const {
    const std::wstring_view name(first, static_cast<std::size_t>(last - first));
    for (const char* ours : {CLASS_ID(), CLASS_ID_REFERENCE(), OBJECT_ID(), OBJECT_REFERENCE(),
                             CLASS_NAME(), TRACKING(), VERSION()})
      if (equals_narrow(name, ours)) malformed = true;
  }
};

// Notes the name of each attribute of a tag (the text matched up to "=" or white space), and
// whether it stood in the tag before.
struct note_attribute_name {
  std::vector<std::wstring_view>& names;
  std::unordered_set<std::wstring_view>& many_names;
  bool& repeated;

  void operator()(const wchar_t* first, const wchar_t* last) const {
    const wchar_t* end = first;
    while (end != last && *end != L'=' && *end != L' ' && *end != L'\t' && *end != L'\n' &&
           *end != L'\r')
      ++end;
    const std::wstring_view name(first, static_cast<std::size_t>(end - first));
    constexpr std::size_t compared_one_by_one = 16;
    if (names.size() < compared_one_by_one) {
      repeated |= std::find(names.begin(), names.end(), name) != names.end();
      names.push_back(name);
      if (names.size() == compared_one_by_one) {
        many_names.clear();  // an earlier tag's
        many_names.insert(names.begin(), names.end());
      }
      return;
    }
    repeated |= !many_names.insert(name).second;
  }
};

enum class read_outcome { delimited, more, failed };

// Appends the characters of `is` up to `delimiter` to `text`, the delimiter included, taking
// them straight from the stream buffer's get area; the delimiter itself is consumed only when
// `consume_delimiter` is set. Returns `more`, having appended at least `limit` characters but
// no delimiter, when there are that many before it. The stream ends in the state that
// reading the characters one by one with `get()` leaves: `failed`, with end-of-file and
// failure set, when the input ends first.
inline read_outcome read_through(std::wistream& is, wchar_t delimiter, std::wstring& text,
                                 bool consume_delimiter, std::size_t limit) {
  using access = detail::stream_buffer_access;
  using traits = std::wistream::traits_type;
  auto fail = [&](std::ios_base::iostate state) {
    try {
      is.setstate(state);
    } catch (...) {  // the caller's exception mask: the archive reports the failure itself
    }
    return read_outcome::failed;
  };
  if (!is.good()) return fail(std::ios_base::failbit);
  std::wstreambuf* const buffer = is.rdbuf();
  if (buffer == nullptr) return fail(std::ios_base::badbit);
  std::size_t appended = 0;
  try {
    while (appended < limit) {
      wchar_t* const next = access::get_next(*buffer);
      wchar_t* const end = access::get_end(*buffer);
      if (next != end) {
        const auto available = static_cast<std::size_t>(end - next);
        const wchar_t* found = traits::find(next, available, delimiter);
        if (found == nullptr) {
          text.append(next, available);
          access::get_bump(*buffer, end - next);
          appended += available;
          continue;
        }
        text.append(next, static_cast<std::size_t>(found - next) + 1);
        access::get_bump(*buffer, found - next + (consume_delimiter ? 1 : 0));
        return read_outcome::delimited;
      }
      // Refill. The get area, not the result, tells a character from the end (a character may
      // equal the end-of-file mark); a buffer without a get area hands out single characters.
      const traits::int_type c = buffer->sgetc();
      if (access::get_end(*buffer) != access::get_next(*buffer)) continue;
      if (traits::eq_int_type(c, traits::eof()))
        return fail(std::ios_base::eofbit | std::ios_base::failbit);
      const wchar_t character = traits::to_char_type(c);
      text.push_back(character);
      ++appended;
      if (character != delimiter || consume_delimiter) buffer->sbumpc();
      if (character == delimiter) return read_outcome::delimited;
    }
  } catch (...) {  // the stream buffer's own failure
    return fail(std::ios_base::badbit);
  }
  return read_outcome::more;
}

// Where `delimiter` lies in the stream buffer's get area, or null: then a piece of input can
// be matched where it is, with no copy, as it nearly always can.
inline const wchar_t* find_in_get_area(std::wistream& is, wchar_t delimiter) {
  using access = detail::stream_buffer_access;
  std::wstreambuf* const buffer = is.rdbuf();
  if (!is.good() || buffer == nullptr) return nullptr;
  const wchar_t* const next = access::get_next(*buffer);
  const wchar_t* const end = access::get_end(*buffer);
  // Tags and most values are short: a plain loop finds their end before a library search
  // would have set up.
  if (next == end) return nullptr;
  const wchar_t* const near_end = next + std::min<std::ptrdiff_t>(end - next, 32);
  for (const wchar_t* p = next; p != near_end; ++p)
    if (*p == delimiter) return p;
  if (near_end == end) return nullptr;
  return std::wistream::traits_type::find(near_end, static_cast<std::size_t>(end - near_end),
                                          delimiter);
}

using plain_markup::is_space;

// Finds where the next tag ends, a character at a time over as many pieces of input as it
// takes: white space, comments, processing instructions and, in the prolog, a byte order mark
// and one document type declaration (without internal subset) are passed over on the way, and
// a ">" inside a quoted attribute value does not end the tag. It keeps no pointers, so that the
// text it has seen may move between pieces.
class markup_scanner {
public:
  enum class result { more, tag_closed, item_closed, malformed };

  explicit markup_scanner(bool prolog) : prolog_(prolog) {}

  // Starts inside a comment or processing instruction whose opening has been read.
  void start_comment() { state_ = in_comment; }
  void start_processing_instruction() { state_ = in_processing_instruction; }

  // Scans [first, last), which follows what it scanned before. On `tag_closed` (and, when
  // `stop_after_item`, on `item_closed` after a comment or instruction) `used` is the number
  // of characters of this piece up to and including the ">".
  result scan(const wchar_t* first, const wchar_t* last, std::size_t& used,
              bool stop_after_item = false) {
    const wchar_t* p = first;
    auto close_item = [&] {
      state_ = between;
      ++p;
      used = static_cast<std::size_t>(p - first);
      return stop_after_item;
    };
    while (p != last) {
      const wchar_t c = *p;
      switch (state_) {
        case between:
          if (c == L'<') {
            state_ = after_less_than;
            tag_offset_ = offset_ + static_cast<std::size_t>(p - first);
          } else if (!is_space(c) && !(prolog_ && c == L'\xFEFF' && offset_ + (p - first) == 0)) {
            return result::malformed;
          }
          ++p;
          break;
        case after_less_than:
          if (c == L'!') {
            state_ = after_bang;
          } else if (c == L'?') {
            state_ = in_processing_instruction;
            count_ = 0;
          } else {
            state_ = in_tag;
            continue;  // the tag's first character
          }
          ++p;
          break;
        case after_bang:
          if (c == L'-') {
            state_ = after_bang_dash;
          } else if (prolog_ && !doctype_seen_ && c == L'D') {
            state_ = in_doctype_keyword;
            count_ = 1;
          } else {
            return result::malformed;
          }
          ++p;
          break;
        case after_bang_dash:
          if (c != L'-') return result::malformed;
          state_ = in_comment;
          count_ = 0;
          ++p;
          break;
        case in_doctype_keyword:
          if (c != L"DOCTYPE"[count_]) return result::malformed;
          if (++count_ == 7) {
            state_ = in_doctype;
            quote_ = 0;
            doctype_seen_ = true;
          }
          ++p;
          break;
        case in_doctype:
          if (quote_ != 0) {
            if (c == quote_) quote_ = 0;
          } else if (c == L'"' || c == L'\'') {
            quote_ = c;
          } else if (c == L'[') {
            return result::malformed;  // an internal subset could define entities
          } else if (c == L'>') {
            if (close_item()) return result::item_closed;
            break;
          }
          ++p;
          break;
        case in_comment:
          // "--" may only close the comment.
          if (c == L'-') {
            ++count_;
          } else if (count_ >= 2) {
            if (c != L'>' || count_ != 2) return result::malformed;
            if (close_item()) return result::item_closed;
            break;
          } else {
            count_ = 0;
          }
          ++p;
          break;
        case in_processing_instruction:
          if (c == L'>' && count_ != 0) {
            if (close_item()) return result::item_closed;
            break;
          }
          count_ = c == L'?';
          ++p;
          break;
        case in_tag:
          if (quote_ != 0) {
            const wchar_t* const end_of_value = std::wstring::traits_type::find(
                p, static_cast<std::size_t>(last - p), quote_);
            if (end_of_value == nullptr) {
              p = last;
              break;
            }
            quote_ = 0;
            p = end_of_value + 1;
            break;
          }
          for (; p != last; ++p) {
            if (*p == L'>') {
              used = static_cast<std::size_t>(p + 1 - first);
              return result::tag_closed;
            }
            if (*p == L'"' || *p == L'\'') {
              quote_ = *p++;
              break;
            }
          }
          break;
      }
    }
    offset_ += static_cast<std::size_t>(last - first);
    return result::more;
  }

  // Where the tag's "<" stands, counted from the first character scanned.
  std::size_t tag_offset() const { return tag_offset_; }
  // Whether the text scanned so far can be dropped: no tag has begun in it, and it holds no
  // prolog, whose declaration is read once the tag is found.
  bool holds_nothing_needed() const {
    return !prolog_ && (state_ == between || state_ == in_comment ||
                        state_ == in_processing_instruction);
  }
  // Counts from here on, the text scanned so far having been dropped.
  void forget_scanned() { offset_ = 0; }

private:
  enum state {
    between,
    after_less_than,
    after_bang,
    after_bang_dash,
    in_doctype_keyword,
    in_doctype,
    in_comment,
    in_processing_instruction,
    in_tag
  };

  state state_ = between;
  bool prolog_;
  bool doctype_seen_ = false;
  wchar_t quote_ = 0;
  int count_ = 0;  // dashes in a row, question marks, or characters of "DOCTYPE" matched
  std::size_t offset_ = 0;
  std::size_t tag_offset_ = 0;
};

// Where a tag that nothing but white space precedes ends, when [first, last) holds it whole,
// with `tag` set to its "<"; null otherwise (the markup scanner then takes over). This is every
// tag the writer writes, found by a plain loop.
inline const wchar_t* plain_tag_end(const wchar_t* first, const wchar_t* last, const wchar_t*& tag) {
  const wchar_t* p = first;
  while (p != last && *p <= L' ' && is_space(*p)) ++p;
  if (last - p < 2 || *p != L'<' || p[1] == L'!' || p[1] == L'?') return nullptr;
  tag = p;
  for (++p; p != last; ++p) {
    const wchar_t c = *p;
    if (c > L'>') continue;  // letters, and most characters of a name
    if (c == L'>') return p + 1;
    if (c == L'"' || c == L'\'') {
      p = std::wstring::traits_type::find(p + 1, static_cast<std::size_t>(last - p - 1), c);
      if (p == nullptr) return nullptr;
    }
  }
  return nullptr;
}

// Sets a flag on a match.
struct set_flag {
  bool& flag;

  void operator()(const wchar_t*, const wchar_t*) const { flag = true; }
};

// Whether [first, last) is `ascii`, in any case.
inline bool equals_ignoring_case(const std::wstring& text, const char* ascii) {
  return text.size() == std::strlen(ascii) &&
         std::equal(text.begin(), text.end(), ascii, [](wchar_t a, char b) {
           const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
           return lower(a) == lower(static_cast<wchar_t>(b));
         });
}

}  // namespace xml_grammar_detail

template <class CharType>
basic_xml_grammar<CharType>::basic_xml_grammar()
    : Letter(tables().letter), Sch(L"\x20\x09\x0D\x0A"), NameChar(tables().name_character) {
  init_rules();
}

// The character classes of names, built once: the grammars and the writer share them.
template <class CharType>
struct basic_xml_grammar<CharType>::name_tables {
  char_set letter, name_character;

  name_tables() {
    // The productions BaseChar [85] to Extender [89] of XML 1.0 (Second Edition), Appendix B.
    const char_set BaseChar(
        L"A-Za-z\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u00FF\u0100-\u0131\u0134-\u013E\u0141-\u0148"
        L"\u014A-\u017E\u0180-\u01C3\u01CD-\u01F0\u01F4-\u01F5\u01FA-\u0217\u0250-\u02A8\u02BB-\u02C1\u0386"
        L"\u0388-\u038A\u038C\u038E-\u03A1\u03A3-\u03CE\u03D0-\u03D6\u03DA\u03DC\u03DE"
        L"\u03E0\u03E2-\u03F3\u0401-\u040C\u040E-\u044F\u0451-\u045C\u045E-\u0481\u0490-\u04C4\u04C7-\u04C8"
        L"\u04CB-\u04CC\u04D0-\u04EB\u04EE-\u04F5\u04F8-\u04F9\u0531-\u0556\u0559\u0561-\u0586\u05D0-\u05EA"
        L"\u05F0-\u05F2\u0621-\u063A\u0641-\u064A\u0671-\u06B7\u06BA-\u06BE\u06C0-\u06CE\u06D0-\u06D3\u06D5"
        L"\u06E5-\u06E6\u0905-\u0939\u093D\u0958-\u0961\u0985-\u098C\u098F-\u0990\u0993-\u09A8\u09AA-\u09B0"
        L"\u09B2\u09B6-\u09B9\u09DC-\u09DD\u09DF-\u09E1\u09F0-\u09F1\u0A05-\u0A0A\u0A0F-\u0A10\u0A13-\u0A28"
        L"\u0A2A-\u0A30\u0A32-\u0A33\u0A35-\u0A36\u0A38-\u0A39\u0A59-\u0A5C\u0A5E\u0A72-\u0A74\u0A85-\u0A8B"
        L"\u0A8D\u0A8F-\u0A91\u0A93-\u0AA8\u0AAA-\u0AB0\u0AB2-\u0AB3\u0AB5-\u0AB9\u0ABD\u0AE0"
        L"\u0B05-\u0B0C\u0B0F-\u0B10\u0B13-\u0B28\u0B2A-\u0B30\u0B32-\u0B33\u0B36-\u0B39\u0B3D\u0B5C-\u0B5D"
        L"\u0B5F-\u0B61\u0B85-\u0B8A\u0B8E-\u0B90\u0B92-\u0B95\u0B99-\u0B9A\u0B9C\u0B9E-\u0B9F\u0BA3-\u0BA4"
        L"\u0BA8-\u0BAA\u0BAE-\u0BB5\u0BB7-\u0BB9\u0C05-\u0C0C\u0C0E-\u0C10\u0C12-\u0C28\u0C2A-\u0C33\u0C35-\u0C39"
        L"\u0C60-\u0C61\u0C85-\u0C8C\u0C8E-\u0C90\u0C92-\u0CA8\u0CAA-\u0CB3\u0CB5-\u0CB9\u0CDE\u0CE0-\u0CE1"
        L"\u0D05-\u0D0C\u0D0E-\u0D10\u0D12-\u0D28\u0D2A-\u0D39\u0D60-\u0D61\u0E01-\u0E2E\u0E30\u0E32-\u0E33"
        L"\u0E40-\u0E45\u0E81-\u0E82\u0E84\u0E87-\u0E88\u0E8A\u0E8D\u0E94-\u0E97\u0E99-\u0E9F"
        L"\u0EA1-\u0EA3\u0EA5\u0EA7\u0EAA-\u0EAB\u0EAD-\u0EAE\u0EB0\u0EB2-\u0EB3\u0EBD"
        L"\u0EC0-\u0EC4\u0F40-\u0F47\u0F49-\u0F69\u10A0-\u10C5\u10D0-\u10F6\u1100\u1102-\u1103\u1105-\u1107"
        L"\u1109\u110B-\u110C\u110E-\u1112\u113C\u113E\u1140\u114C\u114E"
        L"\u1150\u1154-\u1155\u1159\u115F-\u1161\u1163\u1165\u1167\u1169"
        L"\u116D-\u116E\u1172-\u1173\u1175\u119E\u11A8\u11AB\u11AE-\u11AF\u11B7-\u11B8"
        L"\u11BA\u11BC-\u11C2\u11EB\u11F0\u11F9\u1E00-\u1E9B\u1EA0-\u1EF9\u1F00-\u1F15"
        L"\u1F18-\u1F1D\u1F20-\u1F45\u1F48-\u1F4D\u1F50-\u1F57\u1F59\u1F5B\u1F5D\u1F5F-\u1F7D"
        L"\u1F80-\u1FB4\u1FB6-\u1FBC\u1FBE\u1FC2-\u1FC4\u1FC6-\u1FCC\u1FD0-\u1FD3\u1FD6-\u1FDB\u1FE0-\u1FEC"
        L"\u1FF2-\u1FF4\u1FF6-\u1FFC\u2126\u212A-\u212B\u212E\u2180-\u2182\u3041-\u3094\u30A1-\u30FA"
        L"\u3105-\u312C\uAC00-\uD7A3");
    const char_set Ideographic(L"\u4E00-\u9FA5\u3007\u3021-\u3029");
    const char_set CombiningChar(
        L"\u0300-\u0345\u0360-\u0361\u0483-\u0486\u0591-\u05A1\u05A3-\u05B9\u05BB-\u05BD\u05BF\u05C1-\u05C2"
        L"\u05C4\u064B-\u0652\u0670\u06D6-\u06DC\u06DD-\u06DF\u06E0-\u06E4\u06E7-\u06E8\u06EA-\u06ED"
        L"\u0901-\u0903\u093C\u093E-\u094C\u094D\u0951-\u0954\u0962-\u0963\u0981-\u0983\u09BC"
        L"\u09BE\u09BF\u09C0-\u09C4\u09C7-\u09C8\u09CB-\u09CD\u09D7\u09E2-\u09E3\u0A02"
        L"\u0A3C\u0A3E\u0A3F\u0A40-\u0A42\u0A47-\u0A48\u0A4B-\u0A4D\u0A70-\u0A71\u0A81-\u0A83"
        L"\u0ABC\u0ABE-\u0AC5\u0AC7-\u0AC9\u0ACB-\u0ACD\u0B01-\u0B03\u0B3C\u0B3E-\u0B43\u0B47-\u0B48"
        L"\u0B4B-\u0B4D\u0B56-\u0B57\u0B82-\u0B83\u0BBE-\u0BC2\u0BC6-\u0BC8\u0BCA-\u0BCD\u0BD7\u0C01-\u0C03"
        L"\u0C3E-\u0C44\u0C46-\u0C48\u0C4A-\u0C4D\u0C55-\u0C56\u0C82-\u0C83\u0CBE-\u0CC4\u0CC6-\u0CC8\u0CCA-\u0CCD"
        L"\u0CD5-\u0CD6\u0D02-\u0D03\u0D3E-\u0D43\u0D46-\u0D48\u0D4A-\u0D4D\u0D57\u0E31\u0E34-\u0E3A"
        L"\u0E47-\u0E4E\u0EB1\u0EB4-\u0EB9\u0EBB-\u0EBC\u0EC8-\u0ECD\u0F18-\u0F19\u0F35\u0F37"
        L"\u0F39\u0F3E\u0F3F\u0F71-\u0F84\u0F86-\u0F8B\u0F90-\u0F95\u0F97\u0F99-\u0FAD"
        L"\u0FB1-\u0FB7\u0FB9\u20D0-\u20DC\u20E1\u302A-\u302F\u3099\u309A");
    const char_set Digit(
        L"0-9\u0660-\u0669\u06F0-\u06F9\u0966-\u096F\u09E6-\u09EF\u0A66-\u0A6F\u0AE6-\u0AEF\u0B66-\u0B6F"
        L"\u0BE7-\u0BEF\u0C66-\u0C6F\u0CE6-\u0CEF\u0D66-\u0D6F\u0E50-\u0E59\u0ED0-\u0ED9\u0F20-\u0F29");
    const char_set Extender(
        L"\u00B7\u02D0\u02D1\u0387\u0640\u0E46\u0EC6\u3005"
        L"\u3031-\u3035\u309D-\u309E\u30FC-\u30FE");
    letter = BaseChar.with(Ideographic);
    name_character = letter.with(Digit).with(char_set(L"._:-")).with(CombiningChar).with(Extender);
  }
};

template <class CharType>
auto basic_xml_grammar<CharType>::tables() -> const name_tables& {
  static const name_tables built;
  return built;
}

template <class CharType>
bool basic_xml_grammar<CharType>::is_name_start(wchar_t c) {
  return c == L'_' || c == L':' || tables().letter.contains(c);
}

template <class CharType>
bool basic_xml_grammar<CharType>::is_name_character(wchar_t c) {
  return tables().name_character.contains(c);
}

template <class CharType>
void basic_xml_grammar<CharType>::init_rules() {
  using namespace grammar_engine;
  using namespace xml_grammar_detail;
  const char_lit quote(L'"');
  const char_lit apostrophe(L'\'');
  // An attribute value between either quotes; `value(q)` matches its text up to the quote q.
  const auto quoted = [&](const auto& value) {
    return (quote >> value(L'"') >> quote) | (apostrophe >> value(L'\'') >> apostrophe);
  };
  const auto quoted_same = [&](const auto& text) {
    return quoted([&](wchar_t) { return text; });
  };

  // Tags are the bulk of a document: their parts are used inline, not through the rules that
  // name them, which would cost a call each. The rules match exactly the same.
  const auto white_space = +Sch;
  const auto name = Letter.with(L'_').with(L':') >> *NameChar;
  S = white_space;
  NameHead = Letter | char_lit('_') | char_lit(':');
  NameTail = *NameChar;
  Name = NameHead >> NameTail;
  Eq = -S >> char_lit('=') >> -S;
  AttributeList = *(white_space >> Attribute);
  // The markup scanner has passed over what precedes a tag: a rule starts at its "<".
  const auto tag_close = char_lit('>') | string_lit("/>")[set_flag{rv.empty_element}];
  STag = char_lit('<') >> name[assign_object(name_)] >> AttributeList >> -white_space >>
         tag_close;
  ETag = string_lit("</") >> name[assign_object(name_)] >> -white_space >>
         char_lit('>');
  // One character at least: a string value is a loop over items that each take some.
  CharDataChars = +char_set(L"&<").complement();
  CharData =
      CharDataChars[append_string{contents_, normalize_line_ends_, after_carriage_return_}];
  CharRef1 = string_lit("&#") >> character_number<decimal_uint>()[append_char{contents_}] >>
             char_lit(';');
  CharRef2 = string_lit("&#x") >> character_number<hex_uint>()[append_char{contents_}] >>
             char_lit(';');
  CharRef = CharRef1 | CharRef2;
  AmpRef = string_lit("&amp;")[append_lit<L'&'>{contents_}];
  LTRef = string_lit("&lt;")[append_lit<L'<'>{contents_}];
  GTRef = string_lit("&gt;")[append_lit<L'>'>{contents_}];
  AposRef = string_lit("&apos;")[append_lit<L'\''>{contents_}];
  QuoteRef = string_lit("&quot;")[append_lit<L'"'>{contents_}];
  Reference = AmpRef | LTRef | GTRef | AposRef | QuoteRef | CharRef;
  // Items until the "<" that ends the value, as a repetition: no nested call per item. A
  // reference begins with "&", which character data never holds, so trying the data first
  // matches the same and spares the six failed references before each run of text.
  content = *(CharData | Reference) >> char_lit('<');

  // The longer name first: an ordered choice takes the first literal that matches.
  ClassIDAttribute = (string_lit(CLASS_ID_REFERENCE()) | string_lit(CLASS_ID())) >> Eq >>
                     quoted_same(decimal_int()[assign_object(rv.class_id, &rv.has_class_id)]);
  ObjectIDAttribute =
      (string_lit(OBJECT_ID()) | string_lit(OBJECT_REFERENCE())) >> Eq >>
      quoted_same(char_lit('_') >> decimal_uint()[assign_object(rv.object_id, &rv.has_object_id)]);
  // A class name decodes every reference an XML tool may write in an attribute value.
  AmpName = string_lit("&amp;")[append_lit<L'&'>{rv.class_name}];
  LTName = string_lit("&lt;")[append_lit<L'<'>{rv.class_name}];
  GTName = string_lit("&gt;")[append_lit<L'>'>{rv.class_name}];
  ClassNameChar = AmpName | LTName | GTName | string_lit("&quot;")[append_lit<L'"'>{rv.class_name}] |
                  string_lit("&apos;")[append_lit<L'\''>{rv.class_name}] |
                  (string_lit("&#x") >> character_number<hex_uint>()[append_char{rv.class_name}] >>
                   char_lit(';')) |
                  (string_lit("&#") >> character_number<decimal_uint>()[append_char{rv.class_name}] >>
                   char_lit(';'));
  const auto class_name_text = [&](wchar_t q) {
    return *(ClassNameChar | char_set(q).complement()[append_char{rv.class_name}]);
  };
  ClassNameAttribute = string_lit(CLASS_NAME()) >> Eq >> quoted(class_name_text);
  TrackingAttribute = string_lit(TRACKING()) >> Eq >>
                      quoted_same(decimal_uint()[assign_level{rv.tracking_level, rv.has_tracking_level}]);
  VersionAttribute = string_lit(VERSION()) >> Eq >>
                     quoted_same(decimal_uint()[assign_object(rv.version, &rv.has_version)]);
  const auto any_text = [](wchar_t q) { return *char_set(q).complement(); };
  UnusedAttribute = Name[note_unknown_name{rv.malformed_attribute}] >> Eq >> quoted(any_text);
  const note_attribute_name note_name{attribute_names_, many_attribute_names_,
                                      rv.repeated_attribute};
  Attribute = (ClassIDAttribute | ObjectIDAttribute | ClassNameAttribute | TrackingAttribute |
               VersionAttribute | UnusedAttribute)[note_name];

  // The declaration's pseudo-attributes in their order, as XML 1.0 has them.
  const auto encoding_name = char_set(L"A-Za-z") >> *char_set(L"A-Za-z0-9._-");
  XMLDecl = string_lit("<?xml") >> S >> string_lit("version") >> Eq >> quoted_same(string_lit("1.0")) >>
            -(S >> string_lit("encoding") >> Eq >>
              quoted_same(encoding_name[assign_object(rv.encoding)])) >>
            -(S >> string_lit("standalone") >> Eq >>
              quoted_same(string_lit("yes") | string_lit("no"))) >>
            -S >> string_lit("?>");
  SignatureAttribute =
      string_lit("signature") >> Eq >> quoted_same(Name[assign_object(rv.class_name)]);
  // Other attributes of the root are skipped, whatever their names.
  RootAttribute =
      (SignatureAttribute | VersionAttribute | (Name >> Eq >> quoted(any_text)))[note_name];
  SerializationWrapper = string_lit("<tavro_serialization") >> *(white_space >> RootAttribute) >>
                         -white_space >> tag_close;
}

// Reads up to the ">" that closes the next tag, and matches the tag against `rule_`: in the
// stream buffer's get area where it lies whole after nothing but white space, as the writer's
// tags nearly always do, or else as the markup scanner finds it.
template <class CharType>
bool basic_xml_grammar<CharType>::parse_markup(stream_type& is, const rule& rule_, bool prolog) {
  using namespace xml_grammar_detail;
  using access = detail::stream_buffer_access;
  if (is.fail()) throw archive_exception(archive_exception::stream_error);
  std::wstreambuf* const buffer = is.rdbuf();
  if (!prolog && may_take_shortcut(is)) {
    const wchar_t* const next = access::get_next(*buffer);
    const wchar_t* tag = nullptr;
    if (const wchar_t* const end = plain_tag_end(next, access::get_end(*buffer), tag)) {
      grammar_engine::scanner scan{tag, end};
      const bool hit = static_cast<bool>(rule_.parse(scan));
      if (!hit) keep_refused(tag, end, true);
      access::get_bump(*buffer, end - next);
      return hit;
    }
  }
  return parse_scanned_markup(is, rule_, prolog);
}

// The tag after white space, comments, processing instructions and, in the prolog, the XML
// declaration (matched too) and the document type declaration; in the get area where it lies
// whole, or else in a copy.
template <class CharType>
bool basic_xml_grammar<CharType>::parse_scanned_markup(stream_type& is, const rule& rule_,
                                                       bool prolog) {
  using namespace xml_grammar_detail;
  using access = detail::stream_buffer_access;
  using result = markup_scanner::result;
  std::wstreambuf* const buffer = is.rdbuf();
  markup_scanner scanner(prolog);
  const auto matches = [&](const wchar_t* first, const wchar_t* last) {
    const wchar_t* const tag = first + scanner.tag_offset();
    if (prolog) {
      const wchar_t* declaration = first;
      if (declaration != tag && *declaration == L'\xFEFF') ++declaration;
      while (declaration != tag && is_space(*declaration)) ++declaration;
      // A declaration stands first or nowhere: one further on would name an encoding unread.
      const std::wstring_view prolog_text(declaration, static_cast<std::size_t>(tag - declaration));
      for (std::size_t at = prolog_text.find(L"<?xml"); at != std::wstring_view::npos;
           at = prolog_text.find(L"<?xml", at + 1)) {
        if (at + 5 < prolog_text.size() && is_space(prolog_text[at + 5]) &&
            (at != 0 || !grammar_engine::parse(declaration, tag, XMLDecl).hit))
          return false;
      }
    }
    const bool hit = grammar_engine::parse(tag, last, rule_).hit;
    if (!hit) keep_refused(tag, last, true);
    return hit;
  };
  std::size_t used = 0;
  collected_.clear();
  if (!pending_.empty()) {
    collected_.swap(pending_);
    const result r = scanner.scan(collected_.data(), collected_.data() + collected_.size(), used);
    if (r == result::malformed) return false;
    if (r == result::tag_closed) {
      pending_.assign(collected_, used, string_type::npos);
      return matches(collected_.data(), collected_.data() + used);
    }
  } else if (fast_paths_ && is.good() && buffer != nullptr) {
    const wchar_t* const next = access::get_next(*buffer);
    const wchar_t* const end = access::get_end(*buffer);
    const result r = scanner.scan(next, end, used);
    if (r == result::malformed) {
      keep_refused(next, std::min(end, next + refused_shown), false);  // nothing consumed
      return false;
    }
    if (r == result::tag_closed) {
      const bool hit = matches(next, next + used);
      access::get_bump(*buffer, static_cast<std::ptrdiff_t>(used));
      return hit;
    }
    collected_.assign(next, end);
    access::get_bump(*buffer, end - next);
  }
  // Every construct ends at a ">": read up to the next one and go on from there.
  for (;;) {
    if (scanner.holds_nothing_needed()) {
      collected_.clear();
      scanner.forget_scanned();
    }
    const std::size_t old_length = collected_.size();
    if (read_through(is, L'>', collected_, true, string_type::npos) != read_outcome::delimited)
      break;
    const result r =
        scanner.scan(collected_.data() + old_length, collected_.data() + collected_.size(), used);
    if (r == result::malformed) {
      keep_refused(collected_.data(), collected_.data() + collected_.size(), true);
      break;
    }
    if (r == result::tag_closed) {
      const bool hit = matches(collected_.data(), collected_.data() + collected_.size());
      release_large_buffer();
      return hit;
    }
  }
  release_large_buffer();
  return false;
}

template <class CharType>
void basic_xml_grammar<CharType>::keep_refused(const CharType* begin, const CharType* end,
                                               bool consumed) {
  // From the construct itself: the white space before it is not what was wrong.
  const CharType* const first = begin;
  while (begin != end && (*begin == L' ' || *begin == L'\t' || *begin == L'\n' || *begin == L'\r'))
    ++begin;
  // Not consumed, it is what follows: shown up to the end of its first tag.
  if (!consumed) {
    const CharType* const close = std::find(begin, end, L'>');
    if (close != end) end = close + 1;
  }
  refused_back_ = consumed ? end - begin : first - begin;
  refused_cut_ = end - begin > static_cast<std::ptrdiff_t>(refused_shown);
  refused_.assign(begin, std::min(end, begin + refused_shown));
}

template <class CharType>
void basic_xml_grammar<CharType>::release_large_buffer() {
  if (collected_.capacity() > 2 * piece_length) string_type().swap(collected_);
}

template <class CharType>
void basic_xml_grammar<CharType>::init(stream_type& is, bool utf8_stream) {
  using xml_grammar_detail::equals_ignoring_case;
  rv.class_name.clear();
  rv.encoding.clear();
  rv.has_version = rv.empty_element = rv.repeated_attribute = false;
  attribute_names_.clear();
  if (!parse_markup(is, SerializationWrapper, true) || rv.class_name.empty() || !rv.has_version ||
      rv.repeated_attribute)
    throw xml_archive_exception(xml_archive_exception::xml_archive_parsing_error);
  // UTF-8 is what the archive's facet reads; US-ASCII is a part of it.
  if (utf8_stream && !rv.encoding.empty() && !equals_ignoring_case(rv.encoding, "UTF-8") &&
      !equals_ignoring_case(rv.encoding, "US-ASCII"))
    throw xml_archive_exception(xml_archive_exception::xml_archive_parsing_error);
  root_is_empty_ = rv.empty_element;
  if (!xml_grammar_detail::equals_narrow(rv.class_name, ARCHIVE_SIGNATURE()))
    throw archive_exception(archive_exception::invalid_signature);
  // Writers before version 3 wrote carriage returns raw and read them back as they were.
  normalize_line_ends_ = rv.version >= 3;
}

template <class CharType>
bool basic_xml_grammar<CharType>::parse_start_tag(stream_type& is) {
  // A shortcut reads only a good stream: the failed one is refused after it.
  if (take_plain_start_tag(is, nullptr)) return true;
  if (is.fail()) throw archive_exception(archive_exception::stream_error);
  forget_start_tag();
  attribute_names_.clear();
  name_.clear();
  const bool hit = parse_markup(is, STag, false);
  rv.object_name = name_;
  if (rv.repeated_attribute)
    throw xml_archive_exception(xml_archive_exception::xml_archive_parsing_error);
  return hit && !rv.malformed_attribute;
}

template <class CharType>
bool basic_xml_grammar<CharType>::parse_end_tag(stream_type& is) {
  if (take_plain_end_tag(is, nullptr)) return true;
  if (is.fail()) throw archive_exception(archive_exception::stream_error);
  name_.clear();
  const bool hit = parse_markup(is, ETag, false);
  rv.object_name = name_;
  return hit;
}

template <class CharType>
bool basic_xml_grammar<CharType>::parse_start_tag(stream_type& is, const char* name) {
  return take_plain_start_tag(is, name);
}

template <class CharType>
bool basic_xml_grammar<CharType>::parse_end_tag(stream_type& is, const char* name) {
  return take_plain_end_tag(is, name);
}

// Clears what the last start tag set and a new one may not: its class name and which
// bookkeeping attributes and flags it carried.
template <class CharType>
void basic_xml_grammar<CharType>::forget_start_tag() {
  rv.class_name.clear();
  rv.has_class_id = rv.has_object_id = rv.has_version = rv.has_tracking_level = false;
  rv.malformed_attribute = rv.repeated_attribute = rv.empty_element = false;
}

// The stream buffer whose get area a shortcut may read: null unless the shortcuts are on, no
// characters wait in the grammar, and the stream is good with a buffer. The stream's state and
// buffer are reached through its virtual base once, for the whole operation.
template <class CharType>
std::basic_streambuf<CharType>* basic_xml_grammar<CharType>::may_take_shortcut(
    const stream_type& is) const {
  const std::basic_ios<CharType>& ios = is;
  std::basic_streambuf<CharType>* const buffer = ios.rdbuf();
  return fast_paths_ && pending_.empty() && ios.rdstate() == std::ios_base::goodbit ? buffer
                                                                                     : nullptr;
}

// The stream buffer whose get area a fast path may read, with that area from its first
// character that is not white space; null when one may not, and then only the rules read.
template <class CharType>
std::basic_streambuf<CharType>* basic_xml_grammar<CharType>::plain_get_area(
    const stream_type& is, const CharType*& first, const CharType*& last) const {
  using access = detail::stream_buffer_access;
  std::basic_streambuf<CharType>* const buffer = may_take_shortcut(is);
  if (buffer == nullptr) return nullptr;
  first = access::get_next(*buffer);
  last = access::get_end(*buffer);
  while (first != last && xml_grammar_detail::is_space(*first)) ++first;
  return buffer;
}

// A start tag as the writer writes it, named `name` where that is not null, read and stepped
// over where it lies, its values set in `rv` as the rules set them; false, having read
// nothing, for any other text.
template <class CharType>
bool basic_xml_grammar<CharType>::take_plain_start_tag(stream_type& is, const char* name) {
  using access = detail::stream_buffer_access;
  const CharType* tag = nullptr;
  const CharType* last = nullptr;
  std::basic_streambuf<CharType>* const buffer = plain_get_area(is, tag, last);
  if (buffer == nullptr) return false;
  const CharType* const name_last = plain_markup::read_start_tag_name(tag, last, name);
  if (name_last == nullptr) return false;
  const std::basic_string_view<CharType> object_name(
      tag + 1, static_cast<std::size_t>(name_last - tag - 1));
  forget_start_tag();
  // The tag of most values, a name alone, has nothing more to read.
  if (*name_last == L'>') {
    rv.object_name = object_name;
    access::get_bump(*buffer, name_last + 1 - access::get_next(*buffer));
    return true;
  }
  plain_markup::start_tag values;
  const CharType* const end = plain_markup::read_attributes(name_last, last, values);
  if (end == nullptr) return false;
  rv.object_name = object_name;
  if (values.class_name_first != nullptr)
    rv.class_name.assign(values.class_name_first, values.class_name_last);
  if (values.has_class_id) rv.class_id = values.class_id;
  if (values.has_object_id) rv.object_id = values.object_id;
  if (values.has_version) rv.version = values.version;
  if (values.has_tracking_level) rv.tracking_level = values.tracking_level != 0;
  rv.has_class_id = values.has_class_id;
  rv.has_object_id = values.has_object_id;
  rv.has_version = values.has_version;
  rv.has_tracking_level = values.has_tracking_level;
  rv.empty_element = values.empty_element;
  access::get_bump(*buffer, end - access::get_next(*buffer));
  return true;
}

// An end tag as the writer writes it, named `name` where that is not null; false, having read
// nothing, for any other text.
template <class CharType>
bool basic_xml_grammar<CharType>::take_plain_end_tag(stream_type& is, const char* name) {
  using access = detail::stream_buffer_access;
  const CharType* tag = nullptr;
  const CharType* last = nullptr;
  std::basic_streambuf<CharType>* const buffer = plain_get_area(is, tag, last);
  if (buffer == nullptr) return false;
  const CharType* name_last = nullptr;
  const CharType* const end = plain_markup::read_end_tag(tag, last, name, name_last);
  if (end == nullptr) return false;
  rv.object_name = {tag + 2, static_cast<std::size_t>(name_last - tag - 2)};
  access::get_bump(*buffer, end - access::get_next(*buffer));
  return true;
}

// Where a string value lies whole in the get area, up to the "<" of the tag after it: false
// when it does not, or a fast path may not be taken.
template <class CharType>
bool basic_xml_grammar<CharType>::find_text(stream_type& is, const CharType*& first,
                                            const CharType*& last) const {
  using access = detail::stream_buffer_access;
  std::basic_streambuf<CharType>* const buffer = may_take_shortcut(is);
  if (buffer == nullptr) return false;
  first = access::get_next(*buffer);
  last = plain_markup::find_text_end(first, access::get_end(*buffer));
  return last != nullptr;
}

// A string value of plain characters, copied from where it lies into `s`; false, having read
// nothing, for any other text.
template <class CharType>
bool basic_xml_grammar<CharType>::take_plain_text(stream_type& is, string_type& s) {
  using access = detail::stream_buffer_access;
  std::basic_streambuf<CharType>* const buffer = may_take_shortcut(is);
  if (buffer == nullptr) return false;
  // Found and checked in one pass: the copy is the only other one.
  const CharType* const first = access::get_next(*buffer);
  const CharType* const last =
      plain_markup::find_plain_text_end(first, access::get_end(*buffer), normalize_line_ends_);
  if (last == nullptr) return false;
  detail::replace_text(s, first, static_cast<std::size_t>(last - first));
  access::get_bump(*buffer, last - first);
  return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::parse_ascii_string(stream_type& is, std::string& s) {
  const CharType* first = nullptr;
  const CharType* last = nullptr;
  if (!find_text(is, first, last)) return false;
  // Copied and checked in one pass; a text beyond ASCII or other than plain is read again by
  // `parse_string`, which sets the whole of `s`. A short text goes through a buffer of its own,
  // so that the string is made once at its size, never filled first.
  const auto length = static_cast<std::size_t>(last - first);
  constexpr std::size_t short_text = 256;
  if (length <= short_text) {
    char narrow[short_text];
    if (!plain_markup::narrow_plain_ascii(first, length, normalize_line_ends_, narrow))
      return false;
    detail::replace_text(s, narrow, length);
  } else {
    s.resize(length);
    if (!plain_markup::narrow_plain_ascii(first, length, normalize_line_ends_, &s[0]))
      return false;
  }
  detail::stream_buffer_access::get_bump(*is.rdbuf(), last - first);
  return true;
}

// A string value: runs of text, and between them comments and processing instructions, which
// are passed over, and CDATA sections, whose text is taken as it is; the tag after the value
// ends it. The writer's values hold none of them: the whole value and the character after its
// "<" lie in the get area, and it is matched there.
template <class CharType>
bool basic_xml_grammar<CharType>::parse_string(stream_type& is, string_type& s) {
  using access = detail::stream_buffer_access;
  if (is.fail()) throw archive_exception(archive_exception::stream_error);
  contents_.clear();
  after_carriage_return_ = string_type::npos;
  // The last operation read the beginning of the tag that follows: the value is empty.
  if (!pending_.empty()) return deliver(s);
  if (take_plain_text(is, s)) return true;
  const wchar_t* const found =
      fast_paths_ ? xml_grammar_detail::find_in_get_area(is, L'<') : nullptr;
  if (found != nullptr) {
    const wchar_t* const next = access::get_next(*is.rdbuf());
    if (access::get_end(*is.rdbuf()) - found > 1 && found[1] != L'!' && found[1] != L'?') {
      const bool hit = grammar_engine::parse(next, found + 1, content).hit;
      access::get_bump(*is.rdbuf(), found - next);
      return hit && deliver(s);
    }
  }
  for (;;) {
    if (!read_text(is)) return false;
    if (!read_markup_in_text(is)) break;
  }
  return !is.fail() && deliver(s);
}

// Reads text up to the next "<", which stays in the stream, into `contents_`; false when it
// does not match or the input ends first.
//
// A long text is matched in pieces, so that the text read never has to be held whole beside
// its result. A reference starts at an "&" and ends at the first ";" after it, and character
// data may be split anywhere, so a piece whose last "&" has its ";" ends between two items,
// and otherwise its last "&" begins one: the piece, or what precedes that "&", matches
// `content` once a "<" stands in for the rest of the value. Only what each piece adds is
// searched, so that a reference left open over many pieces costs no more than plain text;
// one open over a whole piece is longer than any reference that names a character, and the
// value is refused.
template <class CharType>
bool basic_xml_grammar<CharType>::read_text(stream_type& is) {
  using namespace xml_grammar_detail;
  using access = detail::stream_buffer_access;
  if (const wchar_t* found = fast_paths_ ? find_in_get_area(is, L'<') : nullptr) {
    const wchar_t* const next = access::get_next(*is.rdbuf());
    const bool hit = grammar_engine::parse(next, found + 1, content).hit;
    access::get_bump(*is.rdbuf(), found - next);
    return hit;
  }
  bool hit = true;
  collected_.clear();
  auto matches = [&](std::size_t length) {
    return grammar_engine::parse(collected_.data(), collected_.data() + length, content).hit;
  };
  for (;;) {
    const std::size_t old_length = collected_.size();
    const read_outcome outcome = read_through(is, L'<', collected_, false, piece_length);
    if (outcome == read_outcome::failed) {
      hit = false;
      break;
    }
    if (outcome == read_outcome::delimited) {
      hit = hit && matches(collected_.size());
      break;
    }
    // After a mismatch the rest is only read, up to the "<" where every value ends.
    if (!hit) {
      collected_.clear();
      continue;
    }
    // What is kept of a piece is an open reference, which begins the text kept.
    const auto last_added_ampersand =
        std::find(collected_.rbegin(), collected_.rend() - static_cast<std::ptrdiff_t>(old_length),
                  L'&');
    std::size_t ampersand = string_type::npos;
    if (last_added_ampersand != collected_.rend() - static_cast<std::ptrdiff_t>(old_length)) {
      ampersand = static_cast<std::size_t>(collected_.rend() - last_added_ampersand) - 1;
    } else if (old_length != 0) {
      ampersand = 0;
    }
    const bool reference_open =
        ampersand != string_type::npos &&
        collected_.find(L';', std::max(ampersand, old_length)) == string_type::npos;
    if (!reference_open) {
      collected_.push_back(L'<');
      hit = matches(collected_.size());
      collected_.clear();
    } else if (ampersand > 0) {
      collected_[ampersand] = L'<';
      hit = matches(ampersand + 1);
      collected_[ampersand] = L'&';
      collected_.erase(0, ampersand);
    } else if (collected_.size() > piece_length) {
      hit = false;
      collected_.clear();
    }
  }
  release_large_buffer();
  return hit;
}

// At a "<" inside a string value: passes over a comment or processing instruction, or reads a
// CDATA section into `contents_`, and returns true; returns false at a tag, which ends the
// value (its first characters moved to `pending_` when the stream buffer could not show them
// without handing them out), and for a malformed construct, after failing the stream.
template <class CharType>
bool basic_xml_grammar<CharType>::read_markup_in_text(stream_type& is) {
  using namespace xml_grammar_detail;
  using access = detail::stream_buffer_access;
  using traits = std::wistream::traits_type;
  std::wstreambuf& buffer = *is.rdbuf();
  const auto refuse = [&] {
    try {
      is.setstate(std::ios_base::failbit);
    } catch (...) {  // the caller's exception mask: the archive reports the failure itself
    }
    return false;
  };
  // Nine characters tell a tag from "<!--", "<?" and "<![CDATA[".
  constexpr std::size_t longest_opening = 9;
  const wchar_t* const next = access::get_next(buffer);
  const bool in_place = access::get_end(buffer) - next >= static_cast<std::ptrdiff_t>(longest_opening);
  wchar_t head[longest_opening];
  std::size_t taken = 0;
  const auto at = [&](std::size_t i) {
    if (in_place) return traits::to_int_type(next[i]);
    while (taken <= i) {
      const traits::int_type c = buffer.sbumpc();
      if (traits::eq_int_type(c, traits::eof())) return c;
      head[taken++] = traits::to_char_type(c);
    }
    return traits::to_int_type(head[i]);
  };
  const auto opens_with = [&](const wchar_t* opening) {
    for (std::size_t i = 0; opening[i] != L'\0'; ++i)
      if (!traits::eq_int_type(at(i), traits::to_int_type(opening[i]))) return false;
    if (in_place) access::get_bump(buffer, static_cast<std::ptrdiff_t>(std::wcslen(opening)));
    return true;
  };
  try {
    markup_scanner scanner(false);
    if (opens_with(L"<?")) {
      scanner.start_processing_instruction();
    } else if (opens_with(L"<!--")) {
      scanner.start_comment();
    } else if (opens_with(L"<![CDATA[")) {
      after_carriage_return_ = string_type::npos;
      const std::size_t start = contents_.size();
      append_string append{contents_, normalize_line_ends_, after_carriage_return_};
      for (;;) {
        collected_.clear();
        const read_outcome outcome = read_through(is, L'>', collected_, true, piece_length);
        if (outcome == read_outcome::failed) return false;
        append(collected_.data(), collected_.data() + collected_.size());
        const wchar_t end[] = L"]]>";
        if (outcome == read_outcome::delimited && contents_.size() - start >= 3 &&
            contents_.compare(contents_.size() - 3, 3, end) == 0) {
          contents_.resize(contents_.size() - 3);
          after_carriage_return_ = string_type::npos;
          return true;
        }
      }
    } else {
      if (!traits::eq_int_type(at(1), traits::to_int_type(L'!')) &&
          !traits::eq_int_type(at(1), traits::to_int_type(L'?'))) {
        pending_.assign(head, taken);
        return false;
      }
      return refuse();
    }
    after_carriage_return_ = string_type::npos;
    for (;;) {
      collected_.clear();
      if (read_through(is, L'>', collected_, true, piece_length) == read_outcome::failed)
        return false;
      std::size_t used = 0;
      const auto r = scanner.scan(collected_.data(), collected_.data() + collected_.size(), used, true);
      if (r == markup_scanner::result::item_closed) return true;
      if (r == markup_scanner::result::malformed) return refuse();
    }
  } catch (...) {  // the stream buffer's own failure
    try {
      is.setstate(std::ios_base::badbit);
    } catch (...) {
    }
    return false;
  }
}

template <class CharType>
bool basic_xml_grammar<CharType>::deliver(string_type& s) {
  // A copy keeps the record's room for the next value; a long value is moved, not doubled.
  if (contents_.size() > piece_length) {
    s = std::move(contents_);
  } else {
    s = contents_;
  }
  return true;
}

template <class CharType>
void basic_xml_grammar<CharType>::windup(stream_type& is) {
  if (is.fail() || root_is_empty_) return;
  parse_markup(is, ETag, false);
}

}  // namespace archive
}  // namespace tavro
