// The base64 chains over a 16 MiB block, into and out of a std::wstringstream as the
// text and XML archives drive them, side by side with a plain table-driven encoder and decoder
// over a buffer: "floor" converts buffer to buffer, "floor_stream" also moves the text into or
// out of a wide string stream with one bulk write or read.
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <tavro/archive/iterators/base64_from_binary.hpp>
#include <tavro/archive/iterators/binary_from_base64.hpp>
#include <tavro/archive/iterators/insert_linebreaks.hpp>
#include <tavro/archive/iterators/istream_iterator.hpp>
#include <tavro/archive/iterators/ostream_iterator.hpp>
#include <tavro/archive/iterators/remove_whitespace.hpp>
#include <tavro/archive/iterators/transform_width.hpp>

#include "ratio_reporter.hpp"
#include "workloads.hpp"

namespace {

namespace it = tavro::archive::iterators;
using tavro_bench::data;

using base64_text = it::insert_linebreaks<
    it::base64_from_binary<it::transform_width<const char*, 6, 8, char>, char>, 72, const char>;
using binary_from_text = it::transform_width<
    it::binary_from_base64<it::remove_whitespace<it::istream_iterator<wchar_t>>, wchar_t>, 8, 6,
    wchar_t>;

// The chains, driven as Parts 4.1 and 4.2 drive them.
void chain_encode(std::wostream& os, const char* block, std::size_t count) {
  base64_text begin(block);
  const base64_text end(block + count);
  it::ostream_iterator<wchar_t> out(os);
  while (begin != end) {
    *out = *begin;
    ++begin;
  }
}

// Requires a count of at least 1: the last byte is fetched and stored outside the loop, whatever
// the count.
void chain_decode(std::wistream& is, char* block, std::size_t count) {
  binary_from_text ti{it::istream_iterator<wchar_t>(is)};
  // Starting at 1 makes count - 1 rounds, so the iterator steps only between bytes and is not
  // moved on after the last one here.
  for (std::size_t i = 1; i < count; ++i) {
    *block++ = static_cast<char>(*ti);
    ++ti;
  }
  *block = static_cast<char>(*ti);
  // True only when count is a multiple of 3: remainders 0, 1 and 2 give 2, 1 and 0. The block's
  // 16777216 bytes leave 1, so no extra step is taken.
  if (2 - count % 3 > 1) ++ti;
}

// The floor: one table look-up per character, 54 bytes to a line of 72.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns the number of characters written, and the caller must supply room for them: 4 for each 3
// bytes, 2 or 3 for a remainder, and a newline between lines. For 16777216 bytes that is 22369622
// + 310689 = 22680311. No '=' padding is written.
std::size_t floor_encode(const char* block, std::size_t count, wchar_t* text) {
  // Unsigned bytes keep a value above 127 from being sign-extended over its neighbours when the
  // three are joined.
  const auto* in = reinterpret_cast<const unsigned char*>(block);
  const unsigned char* const end = in + count;
  wchar_t* out = text;
  while (in != end) {
    // The newline goes before each line but the first, so the text never ends in one.
    if (out != text) *out++ = L'\n';
    // 54 is a multiple of 3, so a full line leaves no remainder, and the two branches below can
    // run only on the last line.
    const unsigned char* const line_end = end - in > 54 ? in + 54 : end;
    for (; line_end - in >= 3; in += 3) {
      // The bytes of "Man" give 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu". The top
      // index needs no mask because v stays below 2^24.
      const unsigned v = unsigned(in[0]) << 16 | unsigned(in[1]) << 8 | in[2];
      out[0] = static_cast<wchar_t>(alphabet[v >> 18]);
      out[1] = static_cast<wchar_t>(alphabet[(v >> 12) & 63]);
      out[2] = static_cast<wchar_t>(alphabet[(v >> 6) & 63]);
      out[3] = static_cast<wchar_t>(alphabet[v & 63]);
      out += 4;
    }
    // Two bytes fill three characters, the last ending in two zero bits ("Ma" gives "TWE"); a
    // single byte fills two, with four zero bits ("M" gives "TQ").
    if (line_end - in == 2) {
      const unsigned v = unsigned(in[0]) << 16 | unsigned(in[1]) << 8;
      *out++ = static_cast<wchar_t>(alphabet[v >> 18]);
      *out++ = static_cast<wchar_t>(alphabet[(v >> 12) & 63]);
      *out++ = static_cast<wchar_t>(alphabet[(v >> 6) & 63]);
      in += 2;
    } else if (line_end - in == 1) {
      const unsigned v = unsigned(in[0]) << 16;
      *out++ = static_cast<wchar_t>(alphabet[v >> 18]);
      *out++ = static_cast<wchar_t>(alphabet[(v >> 12) & 63]);
      in += 1;
    }
  }
  return static_cast<std::size_t>(out - text);
}

// Maps an ASCII code to its six-bit value, to -2 for white space or to -1 for anything else. It is
// built at compile time from the encoder's alphabet, so the two directions cannot disagree.
struct decode_table {
  signed char value[128];
  constexpr decode_table() : value() {
    // Must come first, since the two loops below overwrite the entries that have a meaning.
    for (auto& v : value) v = -1;
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) value[static_cast<unsigned char>(c)] = -2;
  }
};
constexpr decode_table table;

// Decodes `count` bytes, skipping white space; false on a character outside the set.
bool floor_decode(const wchar_t* text, const wchar_t* text_end, char* block, std::size_t count) {
  unsigned accumulator = 0;
  // Bits held in the accumulator but not yet written out; between characters this is 0, 2, 4 or 6.
  int bits = 0;
  char* const end = block + count;
  // Ends on the byte count, so text after the last needed character is neither read nor checked.
  while (block != end) {
    if (text == text_end) return false;
    // The unsigned cast sends a negative wide character above 127 too, so one comparison guards
    // the table look-up.
    const auto code = static_cast<unsigned>(*text++);
    const int v = code < 128 ? table.value[code] : -1;
    if (v == -2) continue;
    if (v < 0) return false;
    // Old bits are never cleared: they shift out of the top, and the cast to char below drops
    // those above the low eight.
    accumulator = accumulator << 6 | static_cast<unsigned>(v);
    bits += 6;
    // For "TW", 19 and 22 make 1238 with 12 bits held; 1238 >> 4 is 77, 'M', and 4 bits stay for
    // the next byte.
    if (bits >= 8) {
      bits -= 8;
      *block++ = static_cast<char>(accumulator >> bits);
    }
  }
  return true;
}

const std::vector<char>& block() { return data().block; }

// Built once, on the first call, by the tavro chain; it is both the decoders' input and the
// reference for the floor's output.
const std::wstring& encoded_text() {
  static const std::wstring text = [] {
    std::wostringstream os;
    chain_encode(os, block().data(), block().size());
    return os.str();
  }();
  return text;
}

// Counts the binary bytes in both directions, not the longer text, so encode and decode rates
// share one unit.
void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block().size()));
}

void encode_tavro(benchmark::State& state) {
  for (auto _ : state) {
    std::wostringstream os;
    chain_encode(os, block().data(), block().size());
    benchmark::DoNotOptimize(os.tellp());
  }
  set_bytes(state);
}

void encode_floor(benchmark::State& state) {
  std::vector<wchar_t> text(encoded_text().size());
  for (auto _ : state) {
    const std::size_t n = floor_encode(block().data(), block().size(), text.data());
    if (n != text.size()) state.SkipWithError("wrong length");
    benchmark::DoNotOptimize(text.data());
  }
  // Comparing the whole text after the loop keeps it out of the timing; only the length is checked
  // in each round.
  if (std::wstring(text.begin(), text.end()) != encoded_text()) state.SkipWithError("wrong text");
  set_bytes(state);
}

void encode_floor_stream(benchmark::State& state) {
  std::vector<wchar_t> text(encoded_text().size());
  for (auto _ : state) {
    std::wostringstream os;
    const std::size_t n = floor_encode(block().data(), block().size(), text.data());
    os.write(text.data(), static_cast<std::streamsize>(n));
    benchmark::DoNotOptimize(os.tellp());
  }
  set_bytes(state);
}

void decode_tavro(benchmark::State& state) {
  std::vector<char> bytes(block().size());
  for (auto _ : state) {
    state.PauseTiming();
    std::wistringstream is(encoded_text());
    state.ResumeTiming();
    chain_decode(is, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(bytes.data());
  }
  if (bytes != block()) state.SkipWithError("wrong bytes");
  set_bytes(state);
}

void decode_floor(benchmark::State& state) {
  std::vector<char> bytes(block().size());
  const std::wstring& text = encoded_text();
  for (auto _ : state) {
    if (!floor_decode(text.data(), text.data() + text.size(), bytes.data(), bytes.size()))
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(bytes.data());
  }
  if (bytes != block()) state.SkipWithError("wrong bytes");
  set_bytes(state);
}

void decode_floor_stream(benchmark::State& state) {
  std::vector<char> bytes(block().size());
  std::vector<wchar_t> text(encoded_text().size());
  for (auto _ : state) {
    state.PauseTiming();
    std::wistringstream is(encoded_text());
    state.ResumeTiming();
    is.read(text.data(), static_cast<std::streamsize>(text.size()));
    // gcount() limits the decoder to what the read delivered, so a short read shows up as a
    // refusal.
    if (!floor_decode(text.data(), text.data() + is.gcount(), bytes.data(), bytes.size()))
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(bytes.data());
  }
  set_bytes(state);
}

}  // namespace

int main(int argc, char** argv) {
  tavro_bench::prepare_machine();
  // Encodes the text before any benchmark starts, so that none of them pays for it.
  encoded_text();
  const struct {
    const char* name;
    void (*function)(benchmark::State&);
  } benchmarks[] = {{"encode/block16MiB/tavro", encode_tavro},
                    {"encode/block16MiB/floor", encode_floor},
                    {"encode/block16MiB/floor_stream", encode_floor_stream},
                    {"decode/block16MiB/tavro", decode_tavro},
                    {"decode/block16MiB/floor", decode_floor},
                    {"decode/block16MiB/floor_stream", decode_floor_stream}};
  for (const auto& b : benchmarks)
    benchmark::RegisterBenchmark(b.name, b.function)->Unit(benchmark::kMillisecond);
  return tavro_bench::run_benchmarks(argc, argv);
}
