// Loading XML archives: tavro's xml_wiarchive against (a) cereal's XML archive on a narrow
// stream of the same kind, loading what its own writer saved, and (b) two general XML parsers
// on the very bytes xml_woarchive wrote: pugixml (load_buffer / load_file with default options,
// then a walk that visits every leaf's text) and expat (a parse whose handlers touch every
// element and text). The workloads are those of xml_workloads.hpp. tavro reads memory from a
// std::wistringstream and the parsers from a byte buffer of the UTF-8 document; from a file,
// every contender reads the same real file (tavro's stream decodes it through the archive's
// facet): tavro through its input_file, and as "tavro_wifstream" through a std::wifstream
// opened as a program opens one, which libstdc++ reads 8 KiB at a time. Besides the time,
// each case reports the peak heap one load needs beyond what was allocated before it (cereal
// and pugixml hold the whole document in memory) and the document's size; a load into values
// also reports what the values hold once loaded, and the peak beyond that, which is the
// reading's own need. After the table come the time of each of tavro's loads from a file,
// both ways, over the same load from memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <tavro/archive/input_file.hpp>
#include <tavro/archive/xml_wiarchive.hpp>

#ifdef TAVRO_BENCH_HAVE_PUGIXML
#include <pugixml.hpp>
#endif
#ifdef TAVRO_BENCH_HAVE_EXPAT
#include <expat.h>
#endif

#include "heap_counter.hpp"
#include "ratio_reporter.hpp"
#include "xml_workloads.hpp"

namespace {

using namespace tavro_bench;
using tavro::serialization::make_nvp;

// Does now what freeing many small blocks leaves the allocator to do later: glibc gathers them
// at the next large request, which would otherwise fall in the next load's timing. The memory
// stays with the program, as it would.
void settle_allocator() {
  void* const large = std::malloc(64 * 1024);
  benchmark::DoNotOptimize(large);
  std::free(large);
}

// Hands the values a load made to the harness, which destroys them outside the timing: they
// are the program's, not the reader's, and freeing them costs every reader the same.
template <class Values>
std::shared_ptr<void> keep(Values&& values) {
  return std::make_shared<std::decay_t<Values>>(std::forward<Values>(values));
}

struct tavro_xml_reader {
  using char_type = wchar_t;
  static std::shared_ptr<void> load(std::wistream& is, int w) {
    tavro::archive::xml_wiarchive in(is);
    switch (w) {
      case records_workload: {
        std::vector<record> r;
        in >> make_nvp("records", r);
        return keep(std::move(r));
      }
      case int32_workload: {
        std::vector<std::int32_t> v(data().int32s.size());
        for (auto& x : v) in >> make_nvp("value", x);
        return keep(std::move(v));
      }
      case ascii_workload: {
        std::vector<std::string> v(data().strings.size());
        for (auto& x : v) in >> make_nvp("value", x);
        return keep(std::move(v));
      }
      case international_workload: {
        std::vector<std::wstring> v(international().wide.size());
        for (auto& x : v) in >> make_nvp("value", x);
        return keep(std::move(v));
      }
      case double_workload: {
        std::vector<double> v(data().doubles.size());
        for (auto& x : v) in >> make_nvp("value", x);
        return keep(std::move(v));
      }
      case graph_workload: {
        std::vector<std::shared_ptr<bench::node>> g;
        in >> make_nvp("graph", g);
        return keep(std::move(g));
      }
      default: {
        std::vector<std::unique_ptr<bench::shape>> list;
        in >> make_nvp("shapes", list);
        return keep(std::move(list));
      }
    }
  }
};

#ifdef TAVRO_BENCH_HAVE_CEREAL
struct cereal_xml_reader {
  using char_type = char;
  static std::shared_ptr<void> load(std::istream& is, int w) {
    cereal::XMLInputArchive in(is);
    switch (w) {
      case records_workload: {
        std::vector<cereal_record> r;
        in(cereal::make_nvp("records", r));
        return keep(std::move(r));
      }
      case int32_workload: {
        std::vector<std::int32_t> v(data().int32s.size());
        for (auto& x : v) in(x);
        return keep(std::move(v));
      }
      case ascii_workload:
      case international_workload: {
        std::vector<std::string> v(data().strings.size());
        for (auto& x : v) in(x);
        return keep(std::move(v));
      }
      case double_workload: {
        std::vector<double> v(data().doubles.size());
        for (auto& x : v) in(x);
        return keep(std::move(v));
      }
      case graph_workload: {
        std::vector<std::shared_ptr<bench::cereal_node>> g;
        in(cereal::make_nvp("graph", g));
        return keep(std::move(g));
      }
      default: {
        std::vector<std::unique_ptr<bench::cereal_shape>> list;
        in(cereal::make_nvp("shapes", list));
        return keep(std::move(list));
      }
    }
  }
};
#endif

#ifdef TAVRO_BENCH_HAVE_PUGIXML
// A whole tree, then a walk over it that reads every leaf's text.
struct pugixml_parser {
  static std::size_t visit_leaf_texts(const pugi::xml_node root) {
    std::size_t characters = 0;
    pugi::xml_node n = root.first_child();
    while (n) {
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
        characters += std::strlen(n.value());
      if (const pugi::xml_node child = n.first_child()) {
        n = child;
        continue;
      }
      while (!n.next_sibling()) {
        n = n.parent();
        if (n == root) return characters;
      }
      n = n.next_sibling();
    }
    return characters;
  }
  static void walk(benchmark::State& state, const pugi::xml_document& document,
                   const pugi::xml_parse_result& result) {
    if (!result) state.SkipWithError(result.description());
    benchmark::DoNotOptimize(visit_leaf_texts(document));
  }
  static void parse(benchmark::State& state, const std::string& bytes) {
    pugi::xml_document document;
    walk(state, document, document.load_buffer(bytes.data(), bytes.size()));
  }
  static void parse_file(benchmark::State& state, const std::string& path) {
    pugi::xml_document document;
    walk(state, document, document.load_file(path.c_str()));
  }
};
#endif

#ifdef TAVRO_BENCH_HAVE_EXPAT
// Events only: handlers that count the elements and touch every piece of text.
struct expat_parser {
  struct totals {
    std::size_t elements = 0, characters = 0;
  };
  static void on_start(void* user, const XML_Char*, const XML_Char**) {
    ++static_cast<totals*>(user)->elements;
  }
  static void on_end(void*, const XML_Char*) {}
  static void on_text(void* user, const XML_Char* text, int length) {
    static_cast<totals*>(user)->characters += static_cast<std::size_t>(length) +
                                              static_cast<unsigned char>(text[0]);
  }
  struct parser_deleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
  };
  using parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, parser_deleter>;

  static parser make(totals& t) {
    static const XML_Memory_Handling_Suite counted = {tavro_bench::counted_allocate,
                                                      tavro_bench::counted_reallocate,
                                                      tavro_bench::counted_free};
    parser p(XML_ParserCreate_MM(nullptr, &counted, nullptr));
    if (p) {
      XML_SetUserData(p.get(), &t);
      XML_SetElementHandler(p.get(), on_start, on_end);
      XML_SetCharacterDataHandler(p.get(), on_text);
    }
    return p;
  }
  static void finish(benchmark::State& state, bool parsed, const totals& t) {
    if (!parsed) state.SkipWithError("expat refused the document");
    benchmark::DoNotOptimize(t.elements + t.characters);
  }
  static void parse(benchmark::State& state, const std::string& bytes) {
    totals t;
    const parser p = make(t);
    finish(state,
           p && XML_Parse(p.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) ==
                    XML_STATUS_OK,
           t);
  }
  // The parser's own buffer, filled by fread a piece at a time.
  static void parse_file(benchmark::State& state, const std::string& path) {
    constexpr int piece = 64 * 1024;
    totals t;
    const parser p = make(t);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    bool parsed = p && file != nullptr;
    while (parsed) {
      void* buffer = XML_GetBuffer(p.get(), piece);
      const std::size_t got = buffer == nullptr ? 0 : std::fread(buffer, 1, piece, file);
      parsed = buffer != nullptr &&
               XML_ParseBuffer(p.get(), static_cast<int>(got), got == 0) == XML_STATUS_OK;
      if (got == 0) break;
    }
    if (file != nullptr) std::fclose(file);
    finish(state, parsed, t);
  }
};
#endif

// What a writer saved for each workload, in memory and in a file of its own.
template <class Writer>
struct saved_documents {
  using string_type = std::basic_string<typename Writer::memory_stream::char_type>;
  std::vector<string_type> texts;
  std::vector<std::string> files;
  std::vector<std::string> file_bytes;  // what each file holds

  saved_documents(const char* contender) {
    for (int w = 0; w < xml_workload_count; ++w) {
      typename Writer::memory_stream os;
      Writer::save(os, w);
      texts.push_back(os.str());
      files.push_back(scratch_file() + "." + contender + "." + std::to_string(w));
      {
        typename Writer::file_stream file(files.back(), std::ios::binary | std::ios::trunc);
        Writer::save(file, w);
      }
      std::ifstream file(files.back(), std::ios::binary);
      file_bytes.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
  }
  ~saved_documents() {
    for (const auto& f : files) std::remove(f.c_str());
  }
};

// Runs one more load, after the timed ones, for its peak heap, and reports it beside the
// document's size.
template <class Load>
void report_heap(benchmark::State& state, const std::string& document, Load load_once) {
  report_peak_heap(state, load_once);
  state.counters["document_KiB"] = static_cast<double>(document.size()) / 1024.0;
}

// A file stream of the standard library, opened as a program opens one: for a wide stream,
// libstdc++ gives it a buffer of 8 Ki characters and reads 8 KiB at a time.
template <class Char>
class standard_file {
public:
  explicit standard_file(const std::string& path) : stream_(path, std::ios::binary) {}
  std::basic_istream<Char>& stream() { return stream_; }

private:
  std::basic_ifstream<Char> stream_;
};

// Loads one document per iteration. A memory stream is made, and destroyed, outside the
// timing (its copy of the text is the input's, not the reader's); a file stream is opened
// within it. The values loaded are destroyed outside the timing too, with the allocator's
// deferred work of freeing them.
// `File` opens the file: tavro's input_file, or standard_file, as a program opens a file stream.
template <class Reader, class File, class Documents>
void load(benchmark::State& state, const Documents& documents, int w, bool from_file) {
  using char_type = typename Reader::char_type;
  auto load_file = [&] {
    File file(documents.files[w]);
    return Reader::load(file.stream(), w);
  };
  for (auto _ : state) {
    std::shared_ptr<void> values;
    if (from_file) {
      values = load_file();
      state.PauseTiming();
    } else {
      state.PauseTiming();
      const auto is = std::make_unique<std::basic_istringstream<char_type>>(documents.texts[w]);
      state.ResumeTiming();
      values = Reader::load(*is, w);
      state.PauseTiming();
    }
    values.reset();
    settle_allocator();
    state.ResumeTiming();
  }
  std::optional<std::basic_istringstream<char_type>> is;
  if (!from_file) is.emplace(documents.texts[w]);
  // What the loaded values hold is counted while they live, after the load: the peak beyond
  // it is what the reading itself needed.
  std::size_t objects = 0;
  report_heap(state, documents.file_bytes[w], [&] {
    const std::shared_ptr<void> values = from_file ? load_file() : Reader::load(*is, w);
    objects = held_heap_count();
  });
  state.counters["objects_KiB"] = static_cast<double>(objects) / 1024.0;
  state.counters["beyond_objects_KiB"] =
      (state.counters["peak_heap_KiB"] - static_cast<double>(objects) / 1024.0);
}

// Parses the bytes of tavro's document per iteration, from its byte buffer or its file.
template <class Parser, class Documents>
void parse(benchmark::State& state, const Documents& documents, int w, bool from_file) {
  auto parse_once = [&] {
    if (from_file) {
      Parser::parse_file(state, documents.files[w]);
    } else {
      Parser::parse(state, documents.file_bytes[w]);
    }
  };
  for (auto _ : state) parse_once();
  report_heap(state, documents.file_bytes[w], parse_once);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TAVRO_BENCH_HAVE_PUGIXML
  pugi::set_memory_management_functions(tavro_bench::counted_allocate, tavro_bench::counted_free);
#endif
  static const saved_documents<tavro_xml_writer> tavro_documents("tavro");
#ifdef TAVRO_BENCH_HAVE_CEREAL
  static const saved_documents<cereal_xml_writer> cereal_documents("cereal");
#endif
  for (int w = 0; w < xml_workload_count; ++w) {
    for (const bool file : {false, true}) {
      const std::string prefix =
          std::string("load/") + (file ? "file/" : "memory/") + xml_workload_names[w];
      auto add = [&](const char* contender, auto run) {
        benchmark::RegisterBenchmark((prefix + "/" + contender).c_str(), run)
            ->Unit(benchmark::kMillisecond);
      };
      add("tavro", [=](benchmark::State& state) {
        load<tavro_xml_reader, tavro::archive::input_file>(state, tavro_documents, w, file);
      });
      if (file) {
        add("tavro_wifstream", [=](benchmark::State& state) {
          load<tavro_xml_reader, standard_file<wchar_t>>(state, tavro_documents, w, file);
        });
      }
#ifdef TAVRO_BENCH_HAVE_CEREAL
      add("cereal", [=](benchmark::State& state) {
        load<cereal_xml_reader, standard_file<char>>(state, cereal_documents, w, file);
      });
#endif
#ifdef TAVRO_BENCH_HAVE_PUGIXML
      add("pugixml", [=](benchmark::State& state) {
        parse<pugixml_parser>(state, tavro_documents, w, file);
      });
#endif
#ifdef TAVRO_BENCH_HAVE_EXPAT
      add("expat", [=](benchmark::State& state) {
        parse<expat_parser>(state, tavro_documents, w, file);
      });
#endif
    }
  }
  return tavro_bench::run_benchmarks(argc, argv);
}
