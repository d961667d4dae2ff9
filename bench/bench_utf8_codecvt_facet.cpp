// The UTF-8 facet's out (wide to UTF-8) and in (UTF-8 to wide) over 16 MiB of mostly ASCII text
// and 16 MiB of short ASCII runs between other characters, side by side with glibc's iconv and the
// standard library's std::codecvt_utf8<wchar_t> on the same data, each converting the whole text
// in one call into a buffer made ready beforehand.
#include <benchmark/benchmark.h>

#include <codecvt>  // std::codecvt_utf8, the standard library's own UTF-8 facet
#include <cstring>
#include <locale>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <iconv.h>

#include <tavro/detail/utf8_codecvt_facet.hpp>

#include "ratio_reporter.hpp"
#include "workloads.hpp"

namespace {

using codecvt_type = std::codecvt<wchar_t, char, std::mbstate_t>;

/// A text in its two forms.
struct mixed_text {
  std::wstring wide;
  std::string utf8;
};

std::size_t utf8_length(wchar_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

/// Makes the UTF-8 form with the facet, into a buffer of the length counted.
mixed_text encode(std::wstring wide) {
  mixed_text made{std::move(wide), {}};
  std::size_t bytes = 0;
  for (wchar_t c : made.wide) bytes += utf8_length(c);
  made.utf8.resize(bytes);
  const std::locale locale(std::locale::classic(), new tavro::archive::detail::utf8_codecvt_facet);
  const auto& facet = std::use_facet<codecvt_type>(locale);
  std::mbstate_t state{};
  const wchar_t* from_next;
  char* to_next;
  facet.out(state, made.wide.data(), made.wide.data() + made.wide.size(), from_next,
            &made.utf8[0], &made.utf8[0] + made.utf8.size(), to_next);
  if (to_next != made.utf8.data() + made.utf8.size())
    throw std::logic_error("the benchmark text did not come out as long as counted");
  return made;
}

/// Words of mixed scripts, drawn at random until the UTF-8 text is 16 MiB: mostly ASCII, with
/// accented Latin, Greek and Cyrillic (2 bytes), CJK (3 bytes) and characters above U+FFFF (4).
const mixed_text& mixed() {
  static const mixed_text t = [] {
    const std::vector<std::wstring> words = {
        L"the",         L"archive",     L"stream",      L"value",       L"serialization",
        L"of",          L"and",         L"42",          L"x = y + 1;",  L"<item>",
        L"caf\u00e9",   L"na\u00efve",  L"\u00e9t\u00e9", L"stra\u00dfe", L"\u00c5ngstr\u00f6m",
        L"\u03b1\u03b2\u03b3\u03b4", L"\u043c\u0438\u0440", L"\u6f22\u5b57",
        L"\u3053\u3093\u306b\u3061\u306f", L"\ud55c\uad6d\uc5b4", L"\U0001F600",
        L"\U0001D11E\U0001D11F", L"\u20ac100"};
    // Weights: ASCII words far more often than the rest, as in most real text.
    const std::vector<int> weights = {30, 20, 20, 20, 10, 30, 30, 10, 10, 10, 6, 3, 3, 3, 2,
                                      3,  3,  4,  3,  2,  1,  1,  2};
    std::mt19937 random(20261220);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::wstring wide;
    std::size_t bytes = 0;
    while (bytes < (16u << 20)) {
      const std::wstring& word = words[pick(random)];
      wide += word;
      wide += (random() % 12 == 0) ? L'\n' : L' ';
      for (wchar_t c : word) bytes += utf8_length(c);
      bytes += 1;
    }
    return encode(std::move(wide));
  }();
  return t;
}

/// The text of an XML document of strings of 8 to 32 letters in which every fourth letter is
/// accented Latin, CJK or above U+FFFF, in turn, one string to an element, up to 16 MiB: the
/// mixed text whose short ASCII runs the quick step for ASCII does not serve.
const mixed_text& international() {
  static const mixed_text t = [] {
    const wchar_t others[] = {L'\u00e9', L'\u00fc', L'\u4e16', L'\U0001F600'};
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> length(8, 32), letter('a', 'z');
    std::wstring wide;
    std::size_t bytes = 0;
    while (bytes < (16u << 20)) {
      wide += L"<value>";
      const int letters = length(random);
      for (int i = 0; i != letters; ++i) {
        wide += i % 4 == 3 ? others[(i / 4) % 4] : static_cast<wchar_t>(letter(random));
        bytes += utf8_length(wide.back());
      }
      wide += L"</value>\n";
      bytes += 16;
    }
    return encode(std::move(wide));
  }();
  return t;
}

// One contender: converts the whole text into `out`, returning the units written.
struct converter {
  virtual ~converter() = default;
  virtual std::size_t out(const std::wstring& in, std::vector<char>& out) = 0;
  virtual std::size_t in(const std::string& in, std::vector<wchar_t>& out) = 0;
};

// A std::codecvt facet (ours or the standard library's) called as a stream buffer calls it.
class facet_converter : public converter {
public:
  explicit facet_converter(codecvt_type* facet)
      : locale_(std::locale::classic(), facet), facet_(std::use_facet<codecvt_type>(locale_)) {}

  std::size_t out(const std::wstring& in, std::vector<char>& out) override {
    std::mbstate_t state{};
    const wchar_t* from_next;
    char* to_next;
    if (facet_.out(state, in.data(), in.data() + in.size(), from_next, out.data(),
                   out.data() + out.size(), to_next) != codecvt_type::ok)
      throw std::runtime_error("out failed");
    return static_cast<std::size_t>(to_next - out.data());
  }

  std::size_t in(const std::string& in, std::vector<wchar_t>& out) override {
    std::mbstate_t state{};
    const char* from_next;
    wchar_t* to_next;
    if (facet_.in(state, in.data(), in.data() + in.size(), from_next, out.data(),
                  out.data() + out.size(), to_next) != codecvt_type::ok)
      throw std::runtime_error("in failed");
    return static_cast<std::size_t>(to_next - out.data());
  }

private:
  std::locale locale_;
  const codecvt_type& facet_;
};

class iconv_converter : public converter {
public:
  iconv_converter()
      : to_utf8_(iconv_open("UTF-8", "WCHAR_T")), from_utf8_(iconv_open("WCHAR_T", "UTF-8")) {
    if (to_utf8_ == reinterpret_cast<iconv_t>(-1) || from_utf8_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("iconv_open failed");
  }
  ~iconv_converter() override {
    iconv_close(to_utf8_);
    iconv_close(from_utf8_);
  }

  std::size_t out(const std::wstring& in, std::vector<char>& out) override {
    return run(to_utf8_, reinterpret_cast<const char*>(in.data()), in.size() * sizeof(wchar_t),
               out.data(), out.size());
  }
  std::size_t in(const std::string& in, std::vector<wchar_t>& out) override {
    return run(from_utf8_, in.data(), in.size(), reinterpret_cast<char*>(out.data()),
               out.size() * sizeof(wchar_t)) / sizeof(wchar_t);
  }

private:
  static std::size_t run(iconv_t cd, const char* in, std::size_t in_size, char* out,
                         std::size_t out_size) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char* in_ptr = const_cast<char*>(in);
    char* out_ptr = out;
    std::size_t out_left = out_size;
    if (iconv(cd, &in_ptr, &in_size, &out_ptr, &out_left) == static_cast<std::size_t>(-1))
      throw std::runtime_error("iconv failed");
    return out_size - out_left;
  }

  iconv_t to_utf8_;
  iconv_t from_utf8_;
};

std::unique_ptr<converter> make(const std::string& name) {
  if (name == "tavro")
    return std::make_unique<facet_converter>(new tavro::archive::detail::utf8_codecvt_facet);
  if (name == "std_codecvt_utf8")
    return std::make_unique<facet_converter>(new std::codecvt_utf8<wchar_t>);
  return std::make_unique<iconv_converter>();
}

void out(benchmark::State& state, const mixed_text& text, const std::string& name) {
  const auto conv = make(name);
  std::vector<char> buffer(text.utf8.size());
  std::size_t written = 0;
  for (auto _ : state) {
    written = conv->out(text.wide, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  if (written != text.utf8.size() || std::memcmp(buffer.data(), text.utf8.data(), written))
    state.SkipWithError("wrong output");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.utf8.size()));
}

void in(benchmark::State& state, const mixed_text& text, const std::string& name) {
  const auto conv = make(name);
  std::vector<wchar_t> buffer(text.wide.size());
  std::size_t written = 0;
  for (auto _ : state) {
    written = conv->in(text.utf8, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  if (written != text.wide.size() ||
      std::memcmp(buffer.data(), text.wide.data(), written * sizeof(wchar_t)))
    state.SkipWithError("wrong output");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.utf8.size()));
}

}  // namespace

int main(int argc, char** argv) {
  tavro_bench::prepare_machine();
  const std::pair<const char*, const mixed_text*> texts[] = {{"mixed16MiB", &mixed()},
                                                             {"international16MiB", &international()}};
  for (const auto& [direction, function] : {std::pair{"out", out}, std::pair{"in", in}})
    for (const auto& [text_name, text] : texts)
      for (const char* contender : {"tavro", "iconv", "std_codecvt_utf8"})
        benchmark::RegisterBenchmark(
            (std::string(direction) + "/" + text_name + "/" + contender).c_str(),
            [function = function, text = text, contender](benchmark::State& s) {
              function(s, *text, contender);
            })
            ->Unit(benchmark::kMillisecond);
  return tavro_bench::run_benchmarks(argc, argv);
}
