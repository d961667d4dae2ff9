// The XML grammar's shortcuts against its rules alone: the documents of the fuzz seed corpus,
// the golden files and documents written here, whole and edited, read operation by operation
// by two grammars, one with use_fast_paths(false), must give the same results, the same values
// and the same stream positions, through stream buffers of every shape.
#include <gtest/gtest.h>
#include <unistd.h>  // getpid: scratch files of this process

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_xml_archive.hpp>
#include <tavro/archive/impl/basic_xml_grammar.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/export.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/shared_ptr.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/vector.hpp>

#include "archive_test_support.hpp"
#include "golden_files.hpp"
#include "serialization_fixtures.hpp"

namespace ar = tavro::archive;
using grammar = ar::basic_xml_grammar<wchar_t>;
using tavro::serialization::make_nvp;

// Classes whose XML carries every bookkeeping attribute: class ids and their references,
// object ids and references, tracking levels, versions and a class name that needs references.
namespace differential {

struct part {
  virtual ~part() = default;
  std::wstring label;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(label);
  }
  friend bool operator==(const part& a, const part& b) { return a.label == b.label; }
};

struct odd_part : part {
  int weight = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(part) & TAVRO_NVP(weight);
  }
};

// Strings of every shape the reader must take back as they were.
struct texts {
  std::vector<std::string> narrow;
  std::vector<std::wstring> wide;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(narrow) & TAVRO_NVP(wide);
  }
  friend bool operator==(const texts& a, const texts& b) {
    return a.narrow == b.narrow && a.wide == b.wide;
  }
};

struct sample {
  fixtures::everything everything;
  texts strings;
  std::shared_ptr<part> shared;
  std::shared_ptr<part> same;  // a reference to `shared`
  std::vector<std::unique_ptr<part>> owned;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(everything) & TAVRO_NVP(strings) & TAVRO_NVP(shared) & TAVRO_NVP(same);
    ar & TAVRO_NVP(owned);
  }
};

}  // namespace differential

TAVRO_CLASS_VERSION(differential::texts, 4)
TAVRO_REGISTER_CLASS(differential::odd_part, "odd<&>part 'x'")

namespace {

// ---- Streams ----------------------------------------------------------------------------

// Serves a text through a get area of a few characters at a time, its width changing from
// refill to refill (1 to 7, in an order `seed` picks), through none at all (`unbuffered`):
// the grammar then copies what it would otherwise match in place, or (`cut`) through a get
// area of the first `seed` characters and then one of all the others.
class window_buffer : public std::wstreambuf {
public:
  window_buffer(std::wstring text, unsigned seed, bool unbuffered, bool cut = false)
      : text_(std::move(text)), seed_(seed), unbuffered_(unbuffered), cut_(cut) {
    if (!unbuffered_) show(0);
  }

protected:
  int_type underflow() override {
    const std::size_t at = position();
    if (at >= text_.size()) return traits_type::eof();
    if (!unbuffered_) show(at);
    return traits_type::to_int_type(text_[at]);
  }
  int_type uflow() override {
    if (!unbuffered_) return std::wstreambuf::uflow();
    if (next_ >= text_.size()) return traits_type::eof();
    return traits_type::to_int_type(text_[next_++]);
  }
  pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override {
    const off_type base = way == std::ios_base::beg   ? 0
                          : way == std::ios_base::cur ? static_cast<off_type>(position())
                                                      : static_cast<off_type>(text_.size());
    const off_type target = base + offset;
    if (target < 0 || target > static_cast<off_type>(text_.size())) return pos_type(off_type(-1));
    // Telling the position moves nothing: the get area stays as it was.
    if (target == static_cast<off_type>(position())) return pos_type(target);
    if (unbuffered_) {
      next_ = static_cast<std::size_t>(target);
    } else {
      show(static_cast<std::size_t>(target));
    }
    return pos_type(target);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }

private:
  std::size_t position() const {
    return unbuffered_ ? next_ : static_cast<std::size_t>(gptr() - text_.data());
  }
  void show(std::size_t at) {
    std::size_t width = 1 + (seed_ + 3 * refills_++) % 7;
    if (cut_) width = at < seed_ ? seed_ - at : text_.size() - at;
    wchar_t* const begin = &text_[0] + at;
    setg(begin, begin, begin + std::min(width, text_.size() - at));
  }

  std::wstring text_;
  unsigned seed_;
  bool unbuffered_;
  bool cut_;
  unsigned refills_ = 0;
  std::size_t next_ = 0;
};

enum class stream_kind { whole, windows, unbuffered, cut, file };
const char* name_of(stream_kind kind) {
  switch (kind) {
    case stream_kind::whole: return "std::wistringstream";
    case stream_kind::windows: return "a get area of 1 to 7 characters";
    case stream_kind::unbuffered: return "a stream buffer without a get area";
    case stream_kind::cut: return "a get area cut after as many characters as the seed";
    case stream_kind::file: return "a std::wifstream through the UTF-8 facet";
  }
  return "";
}

// A stream over a text: in memory, through a window buffer, or the UTF-8 file at `path`.
class text_stream {
public:
  text_stream(stream_kind kind, const std::wstring& text, unsigned seed, const std::string& path) {
    switch (kind) {
      case stream_kind::whole: stream_ = std::make_unique<std::wistringstream>(text); break;
      case stream_kind::windows:
      case stream_kind::unbuffered:
      case stream_kind::cut:
        buffer_ = std::make_unique<window_buffer>(text, seed, kind == stream_kind::unbuffered,
                                                  kind == stream_kind::cut);
        stream_ = std::make_unique<std::wistream>(buffer_.get());
        break;
      case stream_kind::file: {
        auto file = std::make_unique<std::wifstream>();
        file->imbue(tavro_test::utf8_locale());
        file->open(path, std::ios::binary);
        stream_ = std::move(file);
        break;
      }
    }
  }
  std::wistream& get() { return *stream_; }

private:
  std::unique_ptr<window_buffer> buffer_;
  std::unique_ptr<std::wistream> stream_;
};

// ---- What a reader asks of the grammar --------------------------------------------------

// A document cut into the pieces the operations read: the header (declarations and the root
// start tag), tags, runs of text, and comments, instructions and CDATA sections.
enum class piece_kind { header, start_tag, empty_tag, end_tag, text, markup, cdata };
struct piece {
  std::size_t begin, end;
  piece_kind kind;
};

// Where the tag or construct opening at `at` ends ("<" to ">", passing over quoted values in a
// tag), or the text's end.
std::size_t markup_end(const std::wstring& text, std::size_t at, piece_kind& kind) {
  const auto after = [&](const wchar_t* closing) {
    const std::size_t found = text.find(closing, at + 2);
    return found == std::wstring::npos ? text.size() : found + std::wcslen(closing);
  };
  if (text.compare(at, 4, L"<!--") == 0) return kind = piece_kind::markup, after(L"-->");
  if (text.compare(at, 2, L"<?") == 0) return kind = piece_kind::markup, after(L"?>");
  if (text.compare(at, 9, L"<![CDATA[") == 0) return kind = piece_kind::cdata, after(L"]]>");
  if (text.compare(at, 2, L"<!") == 0) return kind = piece_kind::markup, after(L">");
  kind = text.compare(at, 2, L"</") == 0 ? piece_kind::end_tag : piece_kind::start_tag;
  wchar_t quote = 0;
  for (std::size_t p = at + 1; p < text.size(); ++p) {
    const wchar_t c = text[p];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == L'"' || c == L'\'') {
      if (kind == piece_kind::start_tag) quote = c;
    } else if (c == L'>') {
      if (kind == piece_kind::start_tag && text[p - 1] == L'/') kind = piece_kind::empty_tag;
      return p + 1;
    }
  }
  return text.size();
}

std::vector<piece> pieces_of(const std::wstring& text, bool has_header) {
  std::vector<piece> pieces;
  std::size_t at = 0;
  if (has_header) {
    const std::size_t root = text.find(L"<tavro_serialization");
    piece_kind kind = piece_kind::start_tag;
    at = root == std::wstring::npos ? text.size() : markup_end(text, root, kind);
    pieces.push_back({0, at, piece_kind::header});
  }
  while (at < text.size()) {
    piece_kind kind = piece_kind::text;
    std::size_t end = text.find(L'<', at);
    if (end == at) {
      end = markup_end(text, at, kind);
    } else if (end == std::wstring::npos) {
      end = text.size();
    }
    pieces.push_back({at, end, kind});
    at = end;
  }
  return pieces;
}

enum class operation { init, start_tag, end_tag, string, windup };
const char* name_of(operation op) {
  switch (op) {
    case operation::init: return "init";
    case operation::start_tag: return "parse_start_tag";
    case operation::end_tag: return "parse_end_tag";
    case operation::string: return "parse_string";
    case operation::windup: return "windup";
  }
  return "";
}

bool is_blank(const std::wstring& text, const piece& p) {
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(p.begin),
                     text.begin() + static_cast<std::ptrdiff_t>(p.end),
                     [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; });
}

// The operations a reader calls on `text`, as its markup calls for them: a string value where
// an element holds text, CDATA or nothing, or where text stands between tags; the next tag's
// operation otherwise (the tag operations pass over white space, comments and instructions).
// A string value is always followed by a tag operation, as in an archive.
std::vector<operation> plan(const std::wstring& text, bool has_header) {
  const std::vector<piece> pieces = pieces_of(text, has_header);
  std::vector<operation> ops;
  int depth = 0;
  bool open = false;  // the last piece was a start tag with content to come
  const auto is_tag = [](piece_kind k) {
    return k == piece_kind::start_tag || k == piece_kind::empty_tag || k == piece_kind::end_tag;
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const piece& p = pieces[i];
    switch (p.kind) {
      case piece_kind::header:
        ops.push_back(operation::init);
        depth = 1;
        break;
      case piece_kind::start_tag:
      case piece_kind::empty_tag:
        ops.push_back(operation::start_tag);
        open = p.kind == piece_kind::start_tag;
        depth += open;
        break;
      case piece_kind::end_tag:
        if (open) ops.push_back(operation::string);
        ops.push_back(has_header && depth == 1 ? operation::windup : operation::end_tag);
        --depth;
        open = false;
        break;
      case piece_kind::text:
      case piece_kind::markup:
      case piece_kind::cdata: {
        // What runs up to the next tag: a string value unless it is only white space,
        // comments and instructions before a start tag, or between tags outside a value.
        std::size_t next = i;
        bool value = false;
        while (next < pieces.size() && !is_tag(pieces[next].kind)) {
          const piece& q = pieces[next];
          value |= q.kind == piece_kind::cdata || (q.kind == piece_kind::text && !is_blank(text, q));
          ++next;
        }
        if (open && next < pieces.size() && pieces[next].kind == piece_kind::end_tag) value = true;
        if (value) {
          ops.push_back(operation::string);
          if (next == pieces.size()) ops.push_back(operation::end_tag);
          i = next - 1;
          open = false;
        }
        break;
      }
    }
  }
  return ops;
}

// ---- Running both modes -----------------------------------------------------------------

// Printable ASCII for a message: control and non-ASCII characters as escapes.
std::string shown(const std::wstring& text, std::size_t limit = 240) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const wchar_t c = text[i];
    if (c == L'\n') {
      out += "\\n";
    } else if (c == L'\r') {
      out += "\\r";
    } else if (c == L'\t') {
      out += "\\t";
    } else if (c == L'\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "\\u{%X}", static_cast<unsigned>(c));
      out += code;
    }
  }
  if (text.size() > limit) out += "...(" + std::to_string(text.size()) + " characters)";
  return out;
}

// What one operation did: its outcome, every field of `rv`, the string it delivered, and the
// stream's state and position, each as text under its name.
struct observation {
  std::vector<std::pair<const char*, std::wstring>> fields;
  bool succeeded = false;
};

std::wstring widened(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Where the stream buffer stands. Not tellg, which on a stream at its end would set failbit.
long long position_of(std::wistream& is) {
  return static_cast<long long>(is.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

template <class Operation>
observation observe(grammar& g, std::wistream& is, bool names_a_tag, Operation run) {
  observation o;
  std::wstring delivered = L"(none)";
  std::wstring outcome;
  try {
    o.succeeded = run(delivered);
    outcome = o.succeeded ? L"true" : L"false";
  } catch (const ar::xml_archive_exception& e) {
    outcome = L"xml_archive_exception " + std::to_wstring(e.code);
  } catch (const ar::archive_exception& e) {
    outcome = L"archive_exception " + std::to_wstring(e.code);
  } catch (const std::exception& e) {
    outcome = L"exception " + widened(e.what());
  }
  const auto flag = [](bool b) { return std::wstring(b ? L"1" : L"0"); };
  const grammar::return_values& rv = g.rv;
  // The name is a view into the stream buffer or the grammar, kept until the next operation
  // and only by a tag that matched.
  const bool named = names_a_tag && o.succeeded;
  o.fields = {
      {"result", outcome},
      {"object_name", named ? std::wstring(rv.object_name) : L"(none)"},
      {"delivered string", delivered},
      {"class_id", std::to_wstring(rv.class_id.t)},
      {"object_id", std::to_wstring(rv.object_id.t)},
      {"version", std::to_wstring(rv.version.t)},
      {"tracking_level", flag(rv.tracking_level.t)},
      {"class_name", rv.class_name},
      {"has_class_id", flag(rv.has_class_id)},
      {"has_object_id", flag(rv.has_object_id)},
      {"has_version", flag(rv.has_version)},
      {"has_tracking_level", flag(rv.has_tracking_level)},
      {"malformed_attribute", flag(rv.malformed_attribute)},
      {"repeated_attribute", flag(rv.repeated_attribute)},
      {"empty_element", flag(rv.empty_element)},
      {"encoding", rv.encoding},
      {"stream state", std::to_wstring(static_cast<int>(is.rdstate()))},
  };
  o.fields.emplace_back("position", std::to_wstring(position_of(is)));
  if (!o.succeeded) o.fields.emplace_back("refused", g.refused());
  return o;
}

struct mode {
  grammar g;
  text_stream stream;
  mode(bool fast, stream_kind kind, const std::wstring& text, unsigned seed, const std::string& path)
      : stream(kind, text, seed, path) {
    g.use_fast_paths(fast);
  }
  // Runs `op`; with `narrow`, a string value as the archive reads one into a std::string:
  // parse_ascii_string, and parse_string when it refuses, which it must do having read nothing.
  // With an `expected` name, a tag as the archive reads one: by that name first, and as any
  // tag when that refuses, which it must do having read nothing; `named_hit` tells which.
  observation run(operation op, bool utf8_stream, bool narrow, const char* expected = nullptr) {
    std::wistream& is = stream.get();
    long long read_by_refusal = 0;
    named_hit = false;
    observation o = observe(g, is, op == operation::start_tag || op == operation::end_tag,
                            [&](std::wstring& delivered) {
      switch (op) {
        case operation::init: g.init(is, utf8_stream); return true;
        case operation::start_tag:
          named_hit = expected != nullptr && g.parse_start_tag(is, expected);
          return named_hit || g.parse_start_tag(is);
        case operation::end_tag:
          named_hit = expected != nullptr && g.parse_end_tag(is, expected);
          return named_hit || g.parse_end_tag(is);
        case operation::string: {
          if (narrow) {
            // What the get area holds tells what was read: a refusal leaves it as it was.
            const std::streamsize before = is.rdbuf()->in_avail();
            std::string ascii;
            if (g.parse_ascii_string(is, ascii)) {
              delivered = widened(ascii);
              return true;
            }
            read_by_refusal = before - is.rdbuf()->in_avail();
          }
          std::wstring s;
          const bool hit = g.parse_string(is, s);
          delivered = s;
          return hit;
        }
        case operation::windup: g.windup(is); return true;
      }
      return false;
    });
    o.fields.emplace_back("characters read by a refused parse_ascii_string",
                          std::to_wstring(read_by_refusal));
    return o;
  }
  bool named_hit = false;
};

// The name an archive expects at a tag whose name the rules found to be `found` (empty when
// they refused the tag): that name in UTF-8, or one unlike it in a way the comparison of names
// must see, as `variant` picks.
std::string expected_name(const std::wstring& found, unsigned variant) {
  std::string name;  // in UTF-8
  for (const wchar_t c : found) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) {
      name += static_cast<char>(code);
    } else if (code < 0x800) {
      name += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    } else if (code < 0x10000) {
      name += {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
               static_cast<char>(0x80 | (code & 0x3F))};
    } else {
      name += {static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | (code >> 12 & 0x3F)),
               static_cast<char>(0x80 | (code >> 6 & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    }
  }
  switch (variant % 6) {
    case 2: return name + "x";  // the found name a prefix of the expected one
    case 3: return name.substr(0, name.empty() ? 0 : name.size() - 1);  // the reverse
    case 4:  // as long, one character off
      if (!name.empty()) name.back() = name.back() == 'a' ? 'b' : 'a';
      return name;
    case 5: {  // a byte for each unit: beyond ASCII, units compared as bytes would match
      std::string units;
      for (const wchar_t c : found) units += static_cast<char>(c);
      return units;
    }
    default: return name;
  }
}

// One input for both modes: its text, whether a header opens it, and a file holding it as
// UTF-8 for the file stream (empty for none).
struct input {
  std::string label;
  std::wstring text;
  bool has_header = true;
  bool utf8_stream = true;
  std::string path;
};

// Where a failed operation leaves the stream, and the construct it keeps for the message.
// Before a malformed construct (text or "<!x>" where a tag should be), a shortcut that finds it
// in the get area reads nothing and keeps what stands there, while the rules alone, and the
// shortcuts when it lies beyond the get area, read up to the next ">" and keep the construct
// from where the markup scanner stopped passing over comments and the like. The result, the
// other fields and the stream state agree.
constexpr bool compare_where_a_failure_stops = false;

// Runs the operations `text` calls for on both modes over `kind`; returns a message naming
// the first operation and field that differ, or an empty string. A string value read, the
// rules alone may hold the beginning of the next tag that the stream buffer could not show
// without handing it out, where a shortcut may not: positions are compared after the tag
// operation that follows, not after the value.
std::string first_difference(const input& in, stream_kind kind, unsigned seed, bool narrow) {
  mode fast(true, kind, in.text, seed, in.path);
  mode slow(false, kind, in.text, seed, in.path);
  const std::vector<operation> ops = plan(in.text, in.has_header);
  for (std::size_t k = 0; k < ops.size(); ++k) {
    // A file's position counts bytes, not characters, and is slow to tell: not shown.
    const long long before = kind == stream_kind::file ? -1 : position_of(fast.stream.get());
    const observation b = slow.run(ops[k], in.utf8_stream, narrow);
    const std::wstring found = b.succeeded ? std::wstring(slow.g.rv.object_name) : L"a";
    const std::string expected = expected_name(found, seed + static_cast<unsigned>(k));
    const observation a = fast.run(ops[k], in.utf8_stream, narrow, expected.c_str());
    // A tag read by its expected name holds that name, all ASCII.
    const bool ascii = std::all_of(expected.begin(), expected.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (fast.named_hit && (!b.succeeded || !ascii || widened(expected) != found))
      return in.label + " through " + name_of(kind) + ": operation " + std::to_string(k) + ", " +
             name_of(ops[k]) + " took the tag by the name \"" + expected + "\", the rules " +
             (b.succeeded ? "found \"" + shown(found) + "\"" : std::string("refused it")) +
             "\n  input: \"" + shown(in.text) + "\"";
    const bool after_value = ops[k] == operation::string && a.succeeded && b.succeeded;
    for (std::size_t f = 0; f < std::min(a.fields.size(), b.fields.size()); ++f) {
      if (a.fields[f].second == b.fields[f].second) continue;
      const std::string field = a.fields[f].first;
      if (after_value && field == "position") continue;
      if (!a.succeeded && !compare_where_a_failure_stops &&
          (field == "position" || field == "refused"))
        continue;
      std::string message = in.label + " through " + name_of(kind) + " (seed " +
                            std::to_string(seed) + (narrow ? ", strings narrow" : "") +
                            "): operation " + std::to_string(k) + ", " + name_of(ops[k]) +
                            ": " + a.fields[f].first + " is \"" +
                            shown(a.fields[f].second) + "\" with the shortcuts, \"" +
                            shown(b.fields[f].second) + "\" by the rules alone\n";
      if (before >= 0 && static_cast<std::size_t>(before) <= in.text.size())
        message += "  from character " + std::to_string(before) + ": \"" +
                   shown(in.text.substr(static_cast<std::size_t>(before)), 120) + "\"\n";
      return message + "  input: \"" + shown(in.text) + "\"";
    }
    if (!a.succeeded) return {};
  }
  return {};
}

// Compares the modes on `in` through every stream kind it can take, its strings read wide and
// narrow, or, for one of many cases, in one way that `seed` picks (the whole text for half the
// cases, a window buffer or none for the others); fails the test on a difference and returns
// whether they agreed.
bool agree(const input& in, unsigned seed = 0, bool every_way = true) {
  const stream_kind picked[] = {stream_kind::whole, stream_kind::windows, stream_kind::whole,
                                stream_kind::unbuffered};
  for (const stream_kind kind : {stream_kind::whole, stream_kind::windows, stream_kind::unbuffered,
                                 stream_kind::file}) {
    if (kind == stream_kind::file && in.path.empty()) continue;
    if (!every_way && kind != picked[seed % 4]) continue;
    for (const bool narrow : {false, true}) {
      if (!every_way && narrow != (((seed >> 2) & 1) != 0)) continue;
      // Without a get area no string is read narrow in place: the wide route is the same. A
      // file, whose position takes long to tell, is read one way.
      if (every_way && narrow && (kind == stream_kind::unbuffered || kind == stream_kind::file))
        continue;
      const std::string difference = first_difference(in, kind, seed, narrow);
      if (!difference.empty()) {
        ADD_FAILURE() << difference;
        return false;
      }
    }
  }
  return true;
}

// ---- The documents ----------------------------------------------------------------------

std::string data_path(const std::string& name) { return std::string(TAVRO_TEST_DATA_DIR) + "/" + name; }

std::vector<input> golden_documents() {
  std::vector<input> inputs;
  for (const std::string& directory : {std::string(TAVRO_TEST_DATA_DIR),
                                       data_path("rewritten")}) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      if (entry.path().extension() == ".xml") names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    for (const std::string& path : names) {
      input in;
      in.label = std::filesystem::path(path).filename().string();
      in.text = tavro_test::decode(tavro_test::read_file(path), tavro_test::file_bytes::utf8);
      in.has_header = in.label.find("no_header") == std::string::npos;
      in.path = path;
      inputs.push_back(std::move(in));
    }
  }
  return inputs;
}

// The inputs of the XML fuzz target in `directory`: the seed corpus, which ctest writes before
// this suite runs, or those of past findings. A first byte says how the rest reaches the
// reader (as a UTF-8 file, with or without header), then the archive follows. Those read as
// files are decoded here and written back without that byte.
std::vector<input> fuzz_inputs(const std::string& directory, const std::string& scratch) {
  constexpr unsigned as_file = 1, no_header = 2, no_codecvt = 4;
  std::vector<input> inputs;
  if (!std::filesystem::is_directory(directory)) return inputs;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  int n = 0;
  for (const std::string& path : names) {
    const std::string bytes = tavro_test::read_file(path);
    if (bytes.empty()) continue;
    const unsigned choice = static_cast<unsigned char>(bytes[0]);
    input in;
    in.label = "fuzz input " + path.substr(directory.size() + 1);
    in.has_header = (choice & no_header) == 0;
    in.utf8_stream = (choice & no_codecvt) == 0;
    if (choice & as_file) {
      in.path = scratch + "_" + std::to_string(n++);
      std::ofstream(in.path, std::ios::binary) << bytes.substr(1);
      in.text = tavro_test::decode(bytes.substr(1), tavro_test::file_bytes::utf8);
    } else {
      in.text = tavro_test::units_of(bytes.substr(1));
    }
    inputs.push_back(std::move(in));
  }
  return inputs;
}

differential::sample make_sample() {
  differential::sample s;
  s.everything = fixtures::make_everything();
  std::string long_narrow(70000, 'n');
  long_narrow.replace(65534, 3, "a&b");  // an entity across the first piece's end
  s.strings.narrow = {"", " ", "<>&\"'", "a\r\nb\rc\nd\r", "tab\there", "&amp; as text", long_narrow};
  std::wstring long_wide(66000, L'\x00e9');
  long_wide[65535] = L'\r';
  long_wide[65536] = L'\n';
  s.strings.wide = {L"",
                    L"\x00e9t\x00e9 \x65e5\x672c \U0001F600",
                    L"]]> <!-- not a comment --> <?not an instruction?>",
                    L"\x0001\x001F\x007F\x0085\x2028",
                    L"\r\r\n\n",
                    long_wide};
  s.shared = std::make_shared<differential::odd_part>();
  s.shared->label = L"shared";
  s.same = s.shared;
  s.owned.push_back(std::make_unique<differential::odd_part>());
  s.owned.push_back(std::make_unique<differential::odd_part>());
  s.owned.push_back(std::make_unique<differential::part>());
  return s;
}

std::wstring written(const differential::sample& s, unsigned flags = 0) {
  std::wostringstream stream;
  {
    ar::xml_woarchive out(stream, flags);
    out << make_nvp("sample", s);
  }
  return stream.str();
}

// Documents no writer writes but the grammar takes, or must refuse alike: many attributes, a
// name repeated past the point where the names go into a set, every reference in a class
// name and in a value, line ends, CDATA, comments and instructions inside values.
std::vector<input> handwritten_fragments() {
  std::wstring many;
  std::wstring repeated_late;
  for (int i = 0; i < 24; ++i) {
    many += L" a" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
    repeated_late += L" a" + std::to_wstring(i) + L"='x'";
  }
  repeated_late += L" a20='y'";
  std::wstring long_value(65530, L'v');
  long_value += L"&#x1F600;&amp;&lt;\r\n" + std::wstring(70000, L'w') + L"&#13;";
  std::wstring long_open_reference = std::wstring(65535, L'v') + L"&" + std::wstring(65540, L'a');
  const std::vector<std::wstring> texts = {
      L"<a class_id=\"3\" tracking_level=\"1\" version=\"7\" object_id=\"_12\">x</a>",
      L"<a class_id_reference=\"3\" object_reference=\"_12\"/>",
      // Names one character off ours, where the reader tells ours apart, and cut short there.
      L"<a class_nome=\"x\"/>", L"<a class_iX=\"1\"/>", L"<a class_id_referencX=\"1\"/>",
      L"<a object_iX=\"_1\"/>", L"<a object_rXference=\"_1\"/>", L"<a class_id=\"1234567890\"/>",
      L"<a class", L"<a object_", L"<a class_i", L"<a object_i",
      L"<a\tclass_id = '1'\nversion=\r'2' >x</a >",
      L"<a class_name=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x10FFFF;\" class_id=\"0\">y</a>",
      L"<a class_name='&#0;'/>",
      L"<a class_name=\"a&b\"/>",
      L"<a" + many + L" class_id=\"5\"><b" + many + L"/></a>",
      L"<a" + repeated_late + L">z</a>",
      L"<a>&amp;&lt;&gt;&quot;&apos;&#9;&#x41;&#1114111;&#xFFFD;</a>",
      L"<a>&#xD800;</a>",
      L"<a>&#0;</a>",
      L"<a>&#x110000;</a>",
      L"<a>&nope;</a>",
      L"<a>a\r\nb\rc\r</a><b>\n</b>",
      L"<a>x<![CDATA[<&>]]>y<!-- c -->z<?p i?></a>",
      L"<a><![CDATA[\r\n]]></a>",
      L"<a>x<!-- c -- d --></a>",
      L"<a>x<!bad></a>",
      L"<a></a><b/><c >text</c><d>  </d>",
      L"<\x00e9t\x00e9 \x00e9=\"1\">\x65e5\x672c</\x00e9t\x00e9>",
      L"<a>" + long_value + L"</a>",
      L"<a>" + long_open_reference + L";</a>",
  };
  std::vector<input> inputs;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    input in;
    in.label = "fragment " + std::to_string(i);
    in.text = texts[i];
    in.has_header = false;
    inputs.push_back(std::move(in));
  }
  return inputs;
}

// ---- Edits ------------------------------------------------------------------------------

// An edited copy of a part of a document, and what was done to it.
struct edit {
  std::wstring text;
  std::string what;
};

// What a character stands for in the shape of a tag: ASCII letters and "_" as "a", digits as
// "0", white space as " ". In the shape of a value, all of these and the punctuation of
// numbers and plain words are "a", other characters of Latin-1 and beyond "u". Edits of a
// tag or value show all that those of another of the same shape would, and inside a run of
// letters or digits all places are alike.
wchar_t stands_for(wchar_t c, bool in_value = false) {
  const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_';
  const bool digit = c >= L'0' && c <= L'9';
  const bool space = c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
  if (in_value) {
    if (letter || digit || (space && c != L'\r') || std::wcschr(L".,:+-@/=", c) != nullptr)
      return L'a';
    return c > 0x7F ? L'u' : c;
  }
  if (letter) return L'a';
  if (digit) return L'0';
  if (space) return L' ';
  return c;
}

bool in_run(wchar_t c) { return c == L'a' || c == L'0' || c == L' ' || c == L'u'; }

std::wstring shape_of(const std::wstring& text, bool in_value) {
  std::wstring shape;
  for (const wchar_t c : text) {
    const wchar_t s = stands_for(c, in_value);
    if (shape.empty() || shape.back() != s || !in_run(s)) shape.push_back(s);
  }
  return shape;
}

// Whether `at` is a place of [first, last) unlike its neighbours: not inside a run.
bool edge_of_run(const std::wstring& text, std::size_t first, std::size_t last, std::size_t at) {
  const wchar_t s = stands_for(text[at]);
  return at == first || at + 1 == last || !in_run(s) || stands_for(text[at - 1]) != s ||
         stands_for(text[at + 1]) != s;
}

// The edits of one tag, [first, last) of `text`: each character deleted, doubled and swapped
// with the next (one place of each run, and in a long tag only near its ends), then edits of its quotes, "=", name, close and of the
// values of its first attributes.
void tag_edits(const std::wstring& text, std::size_t first, std::size_t last,
               std::vector<edit>& edits, bool edit_values = true) {
  const auto replaced = [&](std::size_t at, std::size_t length, const std::wstring& with,
                            const std::string& what) {
    std::wstring t = text;
    t.replace(at, length, with);
    edits.push_back({std::move(t), what + " at " + std::to_string(at - first)});
  };
  for (std::size_t at = first; at < last; ++at) {
    if (!edge_of_run(text, first, last, at) || (at >= first + 64 && at + 8 < last)) continue;
    // A run made longer, or shorter but not gone, keeps its shape.
    const wchar_t s = stands_for(text[at]);
    const bool alone = at == first || at + 1 == last ||
                       (stands_for(text[at - 1]) != s && stands_for(text[at + 1]) != s);
    if (!in_run(s) || alone) replaced(at, 1, L"", "delete");
    if (!in_run(s)) replaced(at, 1, std::wstring(2, text[at]), "double");
    if (at + 1 < last) replaced(at, 2, std::wstring{text[at + 1], text[at]}, "swap");
  }
  // The tag's text up to its close, and where its name and attributes lie.
  const bool end_tag = text.compare(first, 2, L"</") == 0;
  const std::size_t name_begin = first + (end_tag ? 2 : 1);
  std::size_t name_end = name_begin;
  while (name_end < last && text[name_end] != L' ' && text[name_end] != L'>' &&
         text[name_end] != L'/' && text[name_end] != L'\t' && text[name_end] != L'\n')
    ++name_end;
  const std::size_t close = text[last - 2] == L'/' ? last - 2 : last - 1;
  for (const wchar_t* letter : {L"\x00e9", L"\x65e5", L"\x0300", L"\x00d7", L"1", L"-", L":"}) {
    replaced(name_begin, 0, letter, "name starting with a character");
    replaced(name_end, 0, letter, "name ending with a character");
  }
  for (const wchar_t* ending : {L"/>", L" />", L"/ >", L"//>", L" >", L"\n>", L"", L"\">", L"'>"})
    replaced(close, last - close, ending, "close changed");
  replaced(last, text.size() - last, L"", "nothing after the tag");
  if (end_tag) {
    replaced(first, 2, L"< /", "space in the end tag");
    return;
  }
  for (const wchar_t* attribute :
       {L" extra=\"1\"", L" extra='a>b'", L" x=\"&lt;\"", L" x=\"&\"", L" class_id=\"1\"",
        L" version=\"1\"", L" tracking_level=\"0\"", L" object_id=\"_1\"", L" class_name=\"n\"",
        L" class_id_reference=\"2\"", L" object_reference=\"_2\"", L" x", L" x=", L" =\"1\"",
        L" x=\"1\"y=\"2\"", L" \x00e9=\"1\"", L" x:y=\"1\""})
    replaced(close, 0, attribute, "attribute added");
  for (std::size_t at = name_end; at < close; ++at) {
    const wchar_t c = text[at];
    if (c == L'"' || c == L'\'') {
      replaced(at, 1, c == L'"' ? L"'" : L"\"", "quote changed");
      replaced(at, 1, L"", "quote removed");
    } else if (c == L'=') {
      for (const wchar_t* spaced : {L" = ", L"\t=\n", L" =", L"= ", L"=="})
        replaced(at, 1, spaced, "spaces around =");
    } else if (c == L' ' && at + 1 < close) {
      // The whole attribute that begins here, doubled.
      std::size_t end = text.find(L'"', text.find(L'"', at) + 1);
      if (end != std::wstring::npos && end < close) {
        const std::wstring attribute = text.substr(at, end + 1 - at);
        replaced(close, 0, attribute, "attribute repeated");
      }
    }
  }
  // Each attribute value: its number, references and signs.
  int values = edit_values ? 0 : 6;
  for (std::size_t open = text.find(L'"', name_end);
       open != std::wstring::npos && open < close && values++ < 6;
       open = text.find(L'"', text.find(L'"', open + 1) + 1)) {
    const std::size_t end = text.find(L'"', open + 1);
    if (end == std::wstring::npos || end >= close) break;
    const bool underscore = text[open + 1] == L'_';
    const std::size_t digits = open + 1 + underscore;
    for (const wchar_t* value :
         {L"4294967295", L"4294967296", L"2147483647", L"2147483648", L"-2147483648",
          L"-2147483649", L"18446744073709551616", L"99999999999999999999999", L"-1", L"+1",
          L"-0", L"007", L"0", L"", L" 1", L"1 ", L"1x", L"_1", L"__1", L"&#49;", L"&amp;",
          L"&", L"&#0;", L"&#x110000;", L"\r", L"\x00e9", L"<", L">"})
      replaced(digits, end - digits, value, "value replaced");
    replaced(open + 1, underscore ? 1 : 0, underscore ? L"" : L"_", "underscore toggled");
  }
}

// The edits of one run of text, [first, last) of `text`: at its ends, its middle and each
// place unlike its neighbours in a short run, each insertion of the table, and deleting,
// doubling and swapping characters; a few of them in white space between tags, and in a long
// value only where its first piece ends.
void text_edits(const std::wstring& text, std::size_t first, std::size_t last,
                std::vector<edit>& edits) {
  const bool long_value = last - first > 4096;
  // White space between tags stands for no value: a few edits there tell as much.
  const bool few_edits = long_value || is_blank(text, {first, last, piece_kind::text});
  std::vector<std::size_t> places = {first, (first + last) / 2, last};
  if (long_value) {
    places = {first + 65535, first + 65536};
  } else if (last - first <= 8) {
    for (std::size_t at = first + 1; at < last; ++at)
      if (edge_of_run(text, first, last, at)) places.push_back(at);
  }
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  const std::vector<std::wstring> all = {
      L"&", L"&amp;", L"&lt;", L"&gt;", L"&quot;", L"&apos;", L"&#0;", L"&#9;", L"&#x110000;",
      L"&#xD800;", L"&#65;", L"&#x41;", L"&#;", L"&#x;", L"&amp", L"&unknown;", L"\r",
      L"\r\n", L"\n", L"]]>", L"<!-- c -->", L"<?p i?>", L"<![CDATA[a<b]]>", L"<!-- a -- b -->",
      L"<!x>", L"<", L">", L"\x00e9", L"\U0001F600", L"\xFEFF", L"4294967296"};
  const std::vector<std::wstring> few = {L"&", L"&amp;", L"\r", L"\n", L"<!-- c -->"};
  for (const std::size_t at : places) {
    for (const std::wstring& inserted : few_edits ? few : all) {
      std::wstring t = text;
      t.insert(at, inserted);
      edits.push_back({std::move(t), "inserted at " + std::to_string(at - first)});
    }
  }
  for (const std::size_t at : places) {
    if (at >= last) continue;
    std::wstring t = text;
    edits.push_back({t.erase(at, 1), "delete at " + std::to_string(at - first)});
    t = text;
    edits.push_back({t.insert(at, 1, text[at]), "double at " + std::to_string(at - first)});
    if (at + 1 < text.size()) {
      t = text;
      std::swap(t[at], t[at + 1]);
      edits.push_back({t, "swap at " + std::to_string(at - first)});
    }
  }
}

// Compares the modes on each edit of each tag and text run of the documents, each run on a
// fragment of the document around it (a tag or the header and the piece after it, a text run
// and the tags around it) of a shape not seen before; edits that give the same fragment are
// tried once.
void compare_edits(const std::vector<input>& documents, std::size_t& cases, int& failures) {
  std::set<std::pair<bool, std::wstring>> tried;
  std::set<std::wstring> shapes;
  for (const input& document : documents) {
    const std::vector<piece> pieces = pieces_of(document.text, document.has_header);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const piece& p = pieces[i];
      const bool header = p.kind == piece_kind::header;
      const bool text = p.kind == piece_kind::text;
      const std::size_t from = text && i > 0 ? pieces[i - 1].begin : p.begin;
      const std::size_t to = pieces[std::min(i + 1, pieces.size() - 1)].end;
      const std::wstring fragment = document.text.substr(from, to - from);
      // The pieces around a value count by their kinds alone, after a tag by whether they are
      // text; a long value counts by its length too.
      const auto kind_of = [&](std::size_t at) {
        return static_cast<wchar_t>(L'0' + static_cast<int>(pieces[at].kind));
      };
      std::wstring shape = shape_of(document.text.substr(p.begin, p.end - p.begin), text);
      shape += p.end - p.begin > 4096 ? L"|long|" : L"|";
      const std::size_t next = std::min(i + 1, pieces.size() - 1);
      if (text) {
        shape += {kind_of(from == p.begin ? i : i - 1), kind_of(next)};
      } else {
        shape += pieces[next].kind == piece_kind::text ? L't' : L'm';  // a value next, or markup
      }
      if (!shapes.insert(shape).second) continue;
      std::vector<edit> edits;
      if (header) {
        // Each declaration and the root start tag, whose version is a number.
        for (std::size_t lt = fragment.find(L'<'); lt < p.end; lt = fragment.find(L'<', lt + 1)) {
          piece_kind kind = piece_kind::start_tag;
          tag_edits(fragment, lt, markup_end(fragment, lt, kind), edits, fragment[lt + 1] == L't');
        }
      } else if (text) {
        text_edits(fragment, p.begin - from, p.end - from, edits);
      } else if (p.kind != piece_kind::markup && p.kind != piece_kind::cdata) {
        tag_edits(fragment, p.begin - from, p.end - from, edits);
      }
      for (edit& e : edits) {
        if (!tried.insert({header, e.text}).second) continue;
        input in;
        in.label = document.label + ", piece " + std::to_string(i) + " " + e.what;
        in.text = std::move(e.text);
        in.has_header = header;
        in.utf8_stream = document.utf8_stream;
        ++cases;
        if (!agree(in, static_cast<unsigned>(cases), false) && ++failures >= 20) return;
      }
    }
  }
}

// An XML input archive whose grammar, the header included, reads by its rules alone.
class rules_only_wiarchive : public ar::xml_wiarchive {
public:
  explicit rules_only_wiarchive(std::wistream& stream) : xml_wiarchive(stream, ar::omit_header) {
    gimpl->use_fast_paths(false);
    init();
  }
};

class XmlFastPaths : public testing::Test {
protected:
  static void SetUpTestSuite() {
    scratch_ = testing::TempDir() + "tavro_fast_paths_" + std::to_string(::getpid());
    documents_ = golden_documents();
    const std::vector<input> seeds =
        fuzz_inputs(std::string(TAVRO_TEST_SEED_DIR) + "/xml", scratch_ + "_seed");
    seed_count_ = seeds.size();
    documents_.insert(documents_.end(), seeds.begin(), seeds.end());
    const std::vector<input> findings = fuzz_inputs(data_path("fuzz/xml"), scratch_ + "_finding");
    documents_.insert(documents_.end(), findings.begin(), findings.end());
    const differential::sample s = make_sample();
    for (const unsigned flags : {0u, unsigned(ar::omit_header)}) {
      input in;
      in.label = flags == 0 ? "written document" : "written document without header";
      in.text = written(s, flags);
      in.has_header = flags == 0;
      written_.push_back(in);
    }
    const std::vector<input> fragments = handwritten_fragments();
    written_.insert(written_.end(), fragments.begin(), fragments.end());
  }
  static void TearDownTestSuite() {
    for (const input& in : documents_)
      if (in.path.rfind(scratch_, 0) == 0) std::remove(in.path.c_str());
  }

  static std::string scratch_;
  static std::vector<input> documents_;  // golden files and fuzz inputs
  static std::size_t seed_count_;
  static std::vector<input> written_;  // written here
};
std::string XmlFastPaths::scratch_;
std::vector<input> XmlFastPaths::documents_;
std::size_t XmlFastPaths::seed_count_ = 0;
std::vector<input> XmlFastPaths::written_;

}  // namespace

TEST_F(XmlFastPaths, ReadEveryDocumentAlike) {
  ASSERT_GT(seed_count_, 0u) << "no seed corpus in " << TAVRO_TEST_SEED_DIR
                             << ": ctest writes it (the fuzz_seed_corpus test) before this suite";
  for (const input& in : documents_) agree(in);
  for (const input& in : written_) agree(in);
}

TEST_F(XmlFastPaths, ReadEveryEditOfEveryTagAndTextAlike) {
  std::vector<input> all = documents_;
  all.insert(all.end(), written_.begin(), written_.end());
  std::size_t cases = 0;
  int failures = 0;
  compare_edits(all, cases, failures);
  EXPECT_GT(cases, 5000u) << "the tables of edits were not applied";
}

// Random edits of a few pieces of each document: a seeded generator, so that a failure
// repeats.
TEST_F(XmlFastPaths, ReadRandomEditsAlike) {
  std::vector<input> all = documents_;
  all.insert(all.end(), written_.begin(), written_.end());
  std::mt19937 random(22);
  const std::wstring alphabet = L"<>&;#x\"'= /\r\n\t!?-[]_0123456789aZ\x00e9\x00d7\xFEFF";
  int failures = 0;
  for (int n = 0; n < 4000 && failures < 20; ++n) {
    const input& document = all[random() % all.size()];
    const std::vector<piece> pieces = pieces_of(document.text, document.has_header);
    // Mostly a few pieces; now and then a whole short document. Long values are edited above.
    std::size_t first = random() % pieces.size();
    std::size_t last = std::min(pieces.size(), first + 2 + random() % 6);
    if (document.text.size() < 4000 && random() % 8 == 0) first = 0, last = pieces.size();
    while (last > first + 1 && pieces[last - 1].end - pieces[first].begin > 4000) --last;
    if (pieces[last - 1].end - pieces[first].begin > 4000) continue;
    std::wstring text =
        document.text.substr(pieces[first].begin, pieces[last - 1].end - pieces[first].begin);
    const bool header = pieces[first].kind == piece_kind::header;
    for (unsigned e = 0, count = 1 + random() % 3; e < count && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      const wchar_t c = alphabet[random() % alphabet.size()];
      switch (random() % 6) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, c); break;
        case 2: text[at] = c; break;
        case 3: text.insert(at, text.substr(at, 1 + random() % 8)); break;
        case 4: text.erase(at, 1 + random() % 8); break;
        default:
          if (at + 1 < text.size()) std::swap(text[at], text[at + 1]);
      }
    }
    input in;
    in.label = document.label + ", random edit " + std::to_string(n);
    in.text = std::move(text);
    in.has_header = header;
    in.utf8_stream = document.utf8_stream;
    if (!agree(in, static_cast<unsigned>(n), false)) ++failures;
  }
}

// String values of many lengths, plain or with one unit that is not plain ASCII, or markup
// inside the value, at places around each block of units the shortcuts check at once, first
// and last among them: read wide and narrow, the shortcuts take or refuse each alike.
TEST_F(XmlFastPaths, ReadValuesOfEveryLengthAlike) {
  const std::vector<std::wstring> odd_units = {L"\x00e9", L"\x0080", L"\x007F", L"\x0100",
                                               L"\U0001F600", L"&amp;", L"\r", L"\r\n", L">",
                                               L"<!--c-->", L"<?p x?>", L"<![CDATA[&]]>", L"&"};
  for (const std::size_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 23u, 24u,
                                   25u, 31u, 32u, 33u, 40u, 255u, 256u, 257u, 300u}) {
    std::wstring plain(length, L'v');
    for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<wchar_t>(L'a' + i % 26);
    input in;
    in.label = "a plain value of " + std::to_string(length);
    in.text = L"<a>" + plain + L"</a>";
    in.has_header = false;
    agree(in);
    std::set<std::size_t> places;
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4},
                                 std::size_t{7}, std::size_t{8}, std::size_t{9}, length / 2,
                                 length - 9, length - 8, length - 2, length - 1})
      if (at < length) places.insert(at);
    for (const std::size_t at : places) {
      for (const std::wstring& odd : odd_units) {
        in.label = "a value of " + std::to_string(length) + " with an odd unit at " +
                   std::to_string(at);
        in.text = L"<a>" + std::wstring(plain).replace(at, 1, odd) + L"</a>";
        agree(in);
      }
    }
  }
}

// Each bookkeeping attribute with one unit of its name and "=" changed, at every place, so
// that a change falls first and last in each block of units the shortcut compares at once;
// and each tag of them cut after every unit, so that it ends where the get area does, also
// within and just after the longest numbers.
TEST_F(XmlFastPaths, ReadEveryChangeOfABookkeepingNameAlike) {
  const std::wstring attributes[] = {L"class_id=\"3\"",          L"class_id_reference=\"3\"",
                                     L"object_id=\"_12\"",       L"object_reference=\"_12\"",
                                     L"class_name=\"n\"",        L"tracking_level=\"1\"",
                                     L"version=\"7\"",
                                     // Numbers of nine digits and ten, read up to the end.
                                     L"version=\"123456789\"",   L"object_id=\"_1234567890\"",
                                     L"class_id=\"-987654321\""};
  input in;
  in.has_header = false;
  for (const std::wstring& attribute : attributes) {
    const std::wstring next = attribute[0] == L'v' ? L" class_id=\"4\"" : L" version=\"2\"";
    const std::wstring tag = L"<a " + attribute + next + L"/>";
    const std::size_t name_first = 3, equals = name_first + attribute.find(L'=');
    for (std::size_t at = name_first; at <= equals; ++at) {
      for (const wchar_t unit : {L'X', L'_', L'=', L' ', L'\x00e9'}) {
        if (tag[at] == unit) continue;
        in.text = tag;
        in.text[at] = unit;
        in.label = shown(in.text);
        agree(in);
      }
    }
    for (std::size_t length = name_first; length < tag.size(); ++length) {
      in.text = tag.substr(0, length);
      in.label = shown(in.text);
      agree(in);
    }
  }
}

// A value and the tag after it cut off at every point of the get area, so that a shortcut's
// last units, those after its blocks of four, hold the end of the value, an odd unit, or a "<"
// without the character after it.
TEST_F(XmlFastPaths, ReadValuesCutAtEveryPointAlike) {
  std::vector<std::wstring> values = {L"abc&amp;", L"abcdefgh<!--c-->", L"abcdefg<?p?>",
                                      L"\x00e9bcdefg"};
  for (std::size_t length = 0; length < 9; ++length) {
    const std::wstring plain = std::wstring(L"abcdefgh").substr(0, length);
    for (const wchar_t* odd : {L"", L"&", L"\r", L"\x00e9"}) values.push_back(plain + odd);
  }
  for (const std::wstring& value : values) {
    input in;
    in.label = "a value cut at every point";
    in.text = L"<a>" + value + L"</a>";
    in.has_header = false;
    for (unsigned cut = 1; cut <= in.text.size(); ++cut) {
      for (const bool narrow : {false, true}) {
        const std::string difference = first_difference(in, stream_kind::cut, cut, narrow);
        EXPECT_TRUE(difference.empty()) << difference;
      }
    }
  }
}

// A malformed construct where a tag should be is kept for the message whether it lies in the
// get area or arrives a few characters at a time.
TEST_F(XmlFastPaths, KeepTheMalformedConstructForTheMessage) {
  for (const bool fast : {true, false}) {
    for (const unsigned seed : {0u, 3u}) {
      window_buffer buffer(L"\n<!x><a>", seed, false);
      std::wistream stream(&buffer);
      grammar g;
      g.use_fast_paths(fast);
      EXPECT_FALSE(g.parse_start_tag(stream));
      // A shortcut shows what the get area holds of it.
      EXPECT_EQ(g.refused().substr(0, 3), L"<!x") << "fast paths " << fast << ", seed " << seed;
    }
  }
}

// Shows the first `shown` units of a text, then the rest at the first refill: a get area that
// ends at any point of a tag.
class cut_buffer : public std::wstreambuf {
public:
  cut_buffer(std::wstring text, std::size_t shown) : text_(std::move(text)) {
    wchar_t* const begin = &text_[0];
    setg(begin, begin, begin + std::min(shown, text_.size()));
  }
  std::size_t position() const { return static_cast<std::size_t>(gptr() - text_.data()); }

protected:
  int_type underflow() override {
    if (gptr() == text_.data() + text_.size()) return traits_type::eof();
    setg(eback(), gptr(), &text_[0] + text_.size());
    return traits_type::to_int_type(*gptr());
  }

private:
  std::wstring text_;
};

// A tag read by the name the archive expects is taken only where it lies whole in the get
// area and holds that very name, ASCII; otherwise nothing is read, and the tag is then read
// as any tag, as the rules read it.
TEST(XmlNamedTags, TakenOnlyWholeAndByTheWholeName) {
  const struct {
    const wchar_t* text;
    const char* name;
    bool taken;
  } cases[] = {
      {L"</a>", "a", true},
      {L" \n</a >", "a", true},
      {L"</a\n>", "a", true},
      {L"</a.b-c:d_1>", "a.b-c:d_1", true},
      {L"</ab>", "a", false},  // the expected name a prefix of the found one
      {L"</a>", "ab", false},  // and the reverse
      {L"</abc>", "abd", false},
      {L"</a b>", "a b", false},  // no name
      {L"</1a>", "1a", false},
      {L"</>", "", false},
      {L"</a\x00e9>", "a", false},  // a name beyond ASCII goes on
      {L"</\x00e9>", "\xC3\xA9", false},  // such names are decoded, not compared
      {L"</\x00e9>", "\xE9", false},
      {L"<a>", "a", true},
      {L"<a/>", "a", true},
      {L"<a\t/>", "a", true},
      {L"<a class_id=\"1\" version=\"2\">", "a", true},
      {L"<ab>", "a", false},
      {L"<a>", "ab", false},
      {L"<b/>", "a", false},
      {L"<a x=\"1\">", "a", false},  // an attribute not ours: the rules read it
      {L"<a\x00e9>", "a", false},
      {L"<\x00e9>", "\xE9", false},
      {L"</a>", "a/", false},
  };
  for (const auto& c : cases) {
    const std::wstring text = c.text;
    const bool end_tag = text.find(L"</") != std::wstring::npos;
    for (std::size_t visible = 0; visible <= text.size(); ++visible) {
      SCOPED_TRACE(shown(text) + " by the name \"" + c.name + "\", " +
                   std::to_string(visible) + " units shown");
      cut_buffer buffer(text, visible);
      std::wistream stream(&buffer);
      grammar g;
      const bool taken = end_tag ? g.parse_end_tag(stream, c.name) : g.parse_start_tag(stream, c.name);
      EXPECT_EQ(taken, c.taken && visible == text.size());
      if (taken) {
        EXPECT_EQ(buffer.position(), text.size());
        EXPECT_EQ(g.rv.object_name, widened(c.name));
        continue;
      }
      EXPECT_EQ(buffer.position(), 0u);
      // Read as any tag, the result is the rules' alone.
      std::wistringstream same(text);
      grammar rules;
      rules.use_fast_paths(false);
      const bool read = end_tag ? g.parse_end_tag(stream) : g.parse_start_tag(stream);
      EXPECT_EQ(read, end_tag ? rules.parse_end_tag(same) : rules.parse_start_tag(same));
      if (read) {
        EXPECT_EQ(g.rv.object_name, rules.rv.object_name);
      }
    }
  }
}

// The written document loaded with its schema: the values saved, in both modes, through every
// stream kind.
TEST_F(XmlFastPaths, LoadTheWrittenDocumentAlike) {
  // Narrow strings beyond ASCII need a multi-byte C library locale.
  const tavro_test::c_locale utf8("C.UTF-8");
  differential::sample saved = make_sample();
  if (utf8.ok()) saved.strings.narrow.push_back("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80");
  const std::wstring text = written(saved);
  const std::string path = scratch_ + "_written";
  {
    std::wofstream file;
    file.imbue(tavro_test::utf8_locale());
    file.open(path, std::ios::binary | std::ios::trunc);
    file << text;
  }
  for (const stream_kind kind : {stream_kind::whole, stream_kind::windows, stream_kind::unbuffered,
                                 stream_kind::file}) {
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(std::string(name_of(kind)) + (fast ? ", shortcuts" : ", rules alone"));
      text_stream stream(kind, text, 5, path);
      differential::sample loaded;
      if (fast) {
        ar::xml_wiarchive in(stream.get());
        in >> make_nvp("sample", loaded);
      } else {
        rules_only_wiarchive in(stream.get());
        in >> make_nvp("sample", loaded);
      }
      EXPECT_TRUE(loaded.everything == saved.everything);
      EXPECT_TRUE(loaded.strings == saved.strings);
      ASSERT_TRUE(loaded.shared && loaded.same);
      EXPECT_EQ(loaded.shared, loaded.same);
      EXPECT_TRUE(*loaded.shared == *saved.shared);
      ASSERT_EQ(loaded.owned.size(), saved.owned.size());
      EXPECT_NE(dynamic_cast<differential::odd_part*>(loaded.owned[0].get()), nullptr);
      EXPECT_EQ(dynamic_cast<differential::odd_part*>(loaded.owned[2].get()), nullptr);
    }
  }
  std::remove(path.c_str());
}
