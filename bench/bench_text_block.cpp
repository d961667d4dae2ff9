// One 16 MiB raw block saved and loaded by the text archive (the path the XML archives share),
// side by side with (a) the table loop: a scalar table-driven base64 encoder and decoder,
// narrow buffer to buffer, with one fwrite / fread for the file cases, (b) cereal's JSON
// archive, which writes its blocks as base64 too, on a narrow stream of the same kind, and,
// for saving, (c) the finished text of the block written with one write() into a wide stream
// of the archive's kind: what the stream itself costs any writer of that text. Every contender
// allocates its buffers and streams afresh in each iteration, as a program does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tavro/archive/add_facet.hpp>
#include <tavro/archive/codecvt_null.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>

#ifdef TAVRO_BENCH_HAVE_CEREAL
#include <cereal/archives/json.hpp>
#endif

#include "archive_harness.hpp"
#include "ratio_reporter.hpp"
#include "workloads.hpp"

namespace {

namespace ar = tavro::archive;
using tavro_bench::data;
using tavro_bench::scratch_file;

const std::vector<char>& block() { return data().block; }

// The table loop: one table look-up per character, no line breaks, no stream.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::size_t encoded_size(std::size_t count) { return (count + 2) / 3 * 4; }

std::size_t table_encode(const char* block, std::size_t count, char* text) {
  const auto* in = reinterpret_cast<const unsigned char*>(block);
  const unsigned char* const end = in + count;
  char* out = text;
  for (; end - in >= 3; in += 3, out += 4) {
    const unsigned v = unsigned{in[0]} << 16 | unsigned{in[1]} << 8 | in[2];
    out[0] = alphabet[v >> 18];
    out[1] = alphabet[(v >> 12) & 63];
    out[2] = alphabet[(v >> 6) & 63];
    out[3] = alphabet[v & 63];
  }
  if (end - in > 0) {
    const unsigned v = unsigned{in[0]} << 16 | (end - in == 2 ? unsigned{in[1]} << 8 : 0u);
    *out++ = alphabet[v >> 18];
    *out++ = alphabet[(v >> 12) & 63];
    *out++ = end - in == 2 ? alphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  return static_cast<std::size_t>(out - text);
}

struct decode_table {
  signed char value[256];
  constexpr decode_table() : value() {
    for (auto& v : value) v = -1;
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  }
};
constexpr decode_table table;

// Decodes `count` bytes, a group of 4 characters at a time; false on a character outside the
// alphabet.
bool table_decode(const char* text, char* block, std::size_t count) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  char* const end = block + count;
  for (; end - block >= 3; in += 4, block += 3) {
    const int v0 = table.value[in[0]], v1 = table.value[in[1]], v2 = table.value[in[2]],
              v3 = table.value[in[3]];
    if ((v0 | v1 | v2 | v3) < 0) return false;
    const unsigned v = unsigned(v0) << 18 | unsigned(v1) << 12 | unsigned(v2) << 6 | unsigned(v3);
    block[0] = static_cast<char>(v >> 16);
    block[1] = static_cast<char>(v >> 8);
    block[2] = static_cast<char>(v);
  }
  if (block != end) {
    const int v0 = table.value[in[0]], v1 = table.value[in[1]];
    const int v2 = end - block == 2 ? table.value[in[2]] : 0;
    if ((v0 | v1 | v2) < 0) return false;
    const unsigned v = unsigned(v0) << 18 | unsigned(v1) << 12 | unsigned(v2) << 6;
    *block++ = static_cast<char>(v >> 16);
    if (block != end) *block = static_cast<char>(v >> 8);
  }
  return true;
}

// The narrow text of the block, for the table loop's loads.
const std::string& table_text() {
  static const std::string text = [] {
    std::string t(encoded_size(block().size()), '\0');
    table_encode(block().data(), block().size(), &t[0]);
    return t;
  }();
  return text;
}

// This library's text archive and cereal's JSON archive, through the shared harness: fresh
// string streams in memory, real files otherwise.
using tavro_contender = tavro_bench::archive_contender<ar::text_woarchive, ar::text_wiarchive>;
constexpr int block_workload = 3;

#ifdef TAVRO_BENCH_HAVE_CEREAL
struct cereal_contender {
  template <class Stream>
  static void save(Stream& os, int) {
    cereal::JSONOutputArchive out(os);
    out.saveBinaryValue(block().data(), block().size(), "block");
  }
  template <class Stream>
  static void load(Stream& is, int) {
    cereal::JSONInputArchive in(is);
    std::vector<char> loaded(block().size());
    in.loadBinaryValue(loaded.data(), loaded.size(), "block");
    benchmark::DoNotOptimize(loaded.data());
  }
};
#endif

// The block's text as the archive writes it, written with one write() into a stream set up as
// the archive sets it up.
const std::wstring& wide_text() {
  static const std::wstring text = [] {
    std::wostringstream os;
    tavro_contender::save(os, block_workload);
    return os.str();
  }();
  return text;
}

void write_text(std::wostream& os) {
  std::unique_ptr<std::locale> locale(
      ar::add_facet(std::locale::classic(), new ar::codecvt_null<wchar_t>));
  os.imbue(*locale);
  os.write(wide_text().data(), static_cast<std::streamsize>(wide_text().size()));
  os.flush();
}

void stream_write_memory(benchmark::State& state, int) {
  for (auto _ : state) {
    std::wostringstream os;
    write_text(os);
    benchmark::DoNotOptimize(os.tellp());
  }
}

void stream_write_file(benchmark::State& state, int) {
  for (auto _ : state) {
    std::wofstream os(scratch_file(), std::ios::binary | std::ios::trunc);
    write_text(os);
  }
}

// The table loop, narrow buffer to buffer.
void table_save_memory(benchmark::State& state, int) {
  for (auto _ : state) {
    std::unique_ptr<char[]> text(new char[encoded_size(block().size())]);
    benchmark::DoNotOptimize(table_encode(block().data(), block().size(), text.get()));
    benchmark::DoNotOptimize(text.get());
  }
}

void table_load_memory(benchmark::State& state, int) {
  for (auto _ : state) {
    std::vector<char> loaded(block().size());
    if (!table_decode(table_text().data(), loaded.data(), loaded.size()))
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(loaded.data());
  }
}

void table_save_file(benchmark::State& state, int) {
  for (auto _ : state) {
    const std::size_t size = encoded_size(block().size());
    std::unique_ptr<char[]> text(new char[size]);
    table_encode(block().data(), block().size(), text.get());
    std::FILE* file = std::fopen(scratch_file().c_str(), "wb");
    if (file == nullptr || std::fwrite(text.get(), 1, size, file) != size)
      state.SkipWithError("fwrite");
    if (file != nullptr) std::fclose(file);
  }
}

void table_load_file(benchmark::State& state, int) {
  {
    std::FILE* file = std::fopen(scratch_file().c_str(), "wb");
    std::fwrite(table_text().data(), 1, table_text().size(), file);
    std::fclose(file);
  }
  for (auto _ : state) {
    const std::size_t size = table_text().size();
    std::unique_ptr<char[]> text(new char[size]);
    std::FILE* file = std::fopen(scratch_file().c_str(), "rb");
    if (file == nullptr || std::fread(text.get(), 1, size, file) != size)
      state.SkipWithError("fread");
    if (file != nullptr) std::fclose(file);
    std::vector<char> loaded(block().size());
    if (!table_decode(text.get(), loaded.data(), loaded.size())) state.SkipWithError("refused");
    benchmark::DoNotOptimize(loaded.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  tavro_bench::prepare_machine();
  table_text();
  wide_text();
  using tavro_bench::contender;
  const contender contenders[] = {
      tavro_bench::make_contender<tavro_contender, wchar_t>("tavro"),
      {"table_loop", table_save_memory, table_load_memory, table_save_file, table_load_file},
#ifdef TAVRO_BENCH_HAVE_CEREAL
      tavro_bench::make_contender<cereal_contender, char>("cereal"),
#endif
      {"stream_write", stream_write_memory, nullptr, stream_write_file, nullptr},
  };
  for (const auto& [name, pick] : {std::pair{"save/memory", &contender::save_memory},
                                   std::pair{"load/memory", &contender::load_memory},
                                   std::pair{"save/file", &contender::save_file},
                                   std::pair{"load/file", &contender::load_file}}) {
    for (const contender& c : contenders) {
      if (c.*pick == nullptr) continue;
      const std::string full = std::string(name) + "/block16MiB/" + c.name;
      benchmark::RegisterBenchmark(full.c_str(), c.*pick, block_workload)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return tavro_bench::run_benchmarks(argc, argv);
}
