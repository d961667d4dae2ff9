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
#include <optional>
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
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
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

void check(benchmark::State& state, const std::vector<char>& loaded) {
  if (loaded != block()) state.SkipWithError("wrong bytes");
}

// This library: the text archive's block, on a wide string stream or a wide file stream.
void tavro_save_memory(benchmark::State& state) {
  for (auto _ : state) {
    std::wostringstream os;
    {
      ar::text_woarchive out(os, ar::omit_header);
      out.save_binary(block().data(), block().size());
    }
    benchmark::DoNotOptimize(os.tellp());
  }
}

void tavro_load_memory(benchmark::State& state) {
  std::wostringstream os;
  {
    ar::text_woarchive out(os, ar::omit_header);
    out.save_binary(block().data(), block().size());
  }
  const std::wstring saved = os.str();
  for (auto _ : state) {
    // Copying the text into the stream and freeing it are the stream's costs, not the reader's.
    state.PauseTiming();
    std::optional<std::wistringstream> is(std::in_place, saved);
    state.ResumeTiming();
    std::vector<char> loaded(block().size());
    {
      ar::text_wiarchive in(*is, ar::omit_header);
      in.load_binary(loaded.data(), loaded.size());
    }
    state.PauseTiming();
    is.reset();
    check(state, loaded);
    state.ResumeTiming();
  }
}

void tavro_save_file(benchmark::State& state) {
  for (auto _ : state) {
    std::wofstream os(scratch_file(), std::ios::binary | std::ios::trunc);
    ar::text_woarchive out(os, ar::omit_header);
    out.save_binary(block().data(), block().size());
  }
}

void tavro_load_file(benchmark::State& state) {
  {
    std::wofstream os(scratch_file(), std::ios::binary | std::ios::trunc);
    ar::text_woarchive out(os, ar::omit_header);
    out.save_binary(block().data(), block().size());
  }
  for (auto _ : state) {
    std::wifstream is(scratch_file(), std::ios::binary);
    ar::text_wiarchive in(is, ar::omit_header);
    std::vector<char> loaded(block().size());
    in.load_binary(loaded.data(), loaded.size());
    state.PauseTiming();
    check(state, loaded);
    state.ResumeTiming();
  }
}

// The block's text as the archive writes it, and the stream set-up the archive makes.
const std::wstring& wide_text() {
  static const std::wstring text = [] {
    std::wostringstream os;
    {
      ar::text_woarchive out(os, ar::omit_header);
      out.save_binary(block().data(), block().size());
    }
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

void stream_write_memory(benchmark::State& state) {
  for (auto _ : state) {
    std::wostringstream os;
    write_text(os);
    benchmark::DoNotOptimize(os.tellp());
  }
}

void stream_write_file(benchmark::State& state) {
  for (auto _ : state) {
    std::wofstream os(scratch_file(), std::ios::binary | std::ios::trunc);
    write_text(os);
  }
}

// The table loop, narrow buffer to buffer.
void table_save_memory(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<char[]> text(new char[encoded_size(block().size())]);
    benchmark::DoNotOptimize(table_encode(block().data(), block().size(), text.get()));
    benchmark::DoNotOptimize(text.get());
  }
}

void table_load_memory(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<char> loaded(block().size());
    if (!table_decode(table_text().data(), loaded.data(), loaded.size())) state.SkipWithError("refused");
    state.PauseTiming();
    check(state, loaded);
    state.ResumeTiming();
  }
}

void table_save_file(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t size = encoded_size(block().size());
    std::unique_ptr<char[]> text(new char[size]);
    table_encode(block().data(), block().size(), text.get());
    std::FILE* file = std::fopen(scratch_file().c_str(), "wb");
    if (file == nullptr || std::fwrite(text.get(), 1, size, file) != size) state.SkipWithError("fwrite");
    if (file != nullptr) std::fclose(file);
  }
}

void table_load_file(benchmark::State& state) {
  {
    std::FILE* file = std::fopen(scratch_file().c_str(), "wb");
    std::fwrite(table_text().data(), 1, table_text().size(), file);
    std::fclose(file);
  }
  for (auto _ : state) {
    const std::size_t size = table_text().size();
    std::unique_ptr<char[]> text(new char[size]);
    std::FILE* file = std::fopen(scratch_file().c_str(), "rb");
    if (file == nullptr || std::fread(text.get(), 1, size, file) != size) state.SkipWithError("fread");
    if (file != nullptr) std::fclose(file);
    std::vector<char> loaded(block().size());
    if (!table_decode(text.get(), loaded.data(), loaded.size())) state.SkipWithError("refused");
    state.PauseTiming();
    check(state, loaded);
    state.ResumeTiming();
  }
}

#ifdef TAVRO_BENCH_HAVE_CEREAL
// cereal's JSON archive, on a narrow string stream or a narrow file stream.
void cereal_save(std::ostream& os) {
  cereal::JSONOutputArchive out(os);
  out.saveBinaryValue(block().data(), block().size(), "block");
}

std::vector<char> cereal_load(std::istream& is) {
  cereal::JSONInputArchive in(is);
  std::vector<char> loaded(block().size());
  in.loadBinaryValue(loaded.data(), loaded.size(), "block");
  return loaded;
}

void cereal_save_memory(benchmark::State& state) {
  for (auto _ : state) {
    std::ostringstream os;
    cereal_save(os);
    benchmark::DoNotOptimize(os.tellp());
  }
}

void cereal_load_memory(benchmark::State& state) {
  std::ostringstream os;
  cereal_save(os);
  const std::string saved = os.str();
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<std::istringstream> is(std::in_place, saved);
    state.ResumeTiming();
    const std::vector<char> loaded = cereal_load(*is);
    state.PauseTiming();
    is.reset();
    check(state, loaded);
    state.ResumeTiming();
  }
}

void cereal_save_file(benchmark::State& state) {
  for (auto _ : state) {
    std::ofstream os(scratch_file(), std::ios::binary | std::ios::trunc);
    cereal_save(os);
  }
}

void cereal_load_file(benchmark::State& state) {
  {
    std::ofstream os(scratch_file(), std::ios::binary | std::ios::trunc);
    cereal_save(os);
  }
  for (auto _ : state) {
    std::ifstream is(scratch_file(), std::ios::binary);
    const std::vector<char> loaded = cereal_load(is);
    state.PauseTiming();
    check(state, loaded);
    state.ResumeTiming();
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  tavro_bench::prepare_machine();
  table_text();
  wide_text();
  using function = void (*)(benchmark::State&);
#ifdef TAVRO_BENCH_HAVE_CEREAL
  const function cereal[] = {cereal_save_memory, cereal_load_memory, cereal_save_file,
                             cereal_load_file};
#else
  const function cereal[] = {nullptr, nullptr, nullptr, nullptr};
#endif
  const struct {
    const char* name;
    function tavro, table_loop, cereal, stream_write;
  } cases[] = {
      {"save/memory", tavro_save_memory, table_save_memory, cereal[0], stream_write_memory},
      {"load/memory", tavro_load_memory, table_load_memory, cereal[1], nullptr},
      {"save/file", tavro_save_file, table_save_file, cereal[2], stream_write_file},
      {"load/file", tavro_load_file, table_load_file, cereal[3], nullptr},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.name) + "/block16MiB/";
    for (const auto& [contender, run] : {std::pair{"tavro", c.tavro},
                                         std::pair{"table_loop", c.table_loop},
                                         std::pair{"cereal", c.cereal},
                                         std::pair{"stream_write", c.stream_write}}) {
      if (run != nullptr)
        benchmark::RegisterBenchmark((name + contender).c_str(), run)->Unit(benchmark::kMillisecond);
    }
  }
  return tavro_bench::run_benchmarks(argc, argv);
}
