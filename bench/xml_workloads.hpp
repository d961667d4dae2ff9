// The workloads of the XML benchmarks and the programs that save them: each value named, saved
// by tavro's xml_woarchive and by cereal's XML archive (on a narrow stream of the same kind).
// It includes the pointer workloads, which register their classes: one unit per program.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/vector.hpp>

#ifdef TAVRO_BENCH_HAVE_CEREAL
#include <cereal/archives/xml.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#endif

#include "pointer_workloads.hpp"
#include "workloads.hpp"

namespace tavro_bench {

/// The record of the records workload, as a tavro user writes it.
struct record {
  int id = 0;
  double x = 0, y = 0;
  std::string name;
  template <class Archive>
  void serialize(Archive& a, const unsigned int) {
    a & TAVRO_NVP(id) & TAVRO_NVP(x) & TAVRO_NVP(y) & TAVRO_NVP(name);
  }
};

#ifdef TAVRO_BENCH_HAVE_CEREAL
struct cereal_record {
  int id = 0;
  double x = 0, y = 0;
  std::string name;
  template <class Archive>
  void serialize(Archive& a) {
    a(CEREAL_NVP(id), CEREAL_NVP(x), CEREAL_NVP(y), CEREAL_NVP(name));
  }
};
#endif

// The ASCII strings with every fourth letter replaced by a non-ASCII character (accented Latin,
// CJK, one above U+FFFF), as wide strings and as the same text in UTF-8.
struct international_strings {
  std::vector<std::wstring> wide;
  std::vector<std::string> utf8;
};
inline const international_strings& international() {
  static const international_strings made = [] {
    static const wchar_t* const wide_letters[] = {L"\u00e9", L"\u00fc", L"\u4e16", L"\U0001F600"};
    static const char* const utf8_letters[] = {"\xc3\xa9", "\xc3\xbc", "\xe4\xb8\x96",
                                               "\xf0\x9f\x98\x80"};
    international_strings s;
    for (const std::string& ascii : data().strings) {
      std::wstring wide;
      std::string utf8;
      for (std::size_t i = 0; i != ascii.size(); ++i) {
        if (i % 4 == 3) {
          wide += wide_letters[(i / 4) % 4];
          utf8 += utf8_letters[(i / 4) % 4];
        } else {
          wide += static_cast<wchar_t>(ascii[i]);
          utf8 += ascii[i];
        }
      }
      s.wide.push_back(std::move(wide));
      s.utf8.push_back(std::move(utf8));
    }
    return s;
  }();
  return made;
}

/// The XML workloads, each value named: 100,000 records, 1,000,000 int32, 100,000 ASCII
/// strings, 100,000 international strings, 1,000,000 doubles, the shared graph and the
/// polymorphic list.
enum xml_workload {
  records_workload,
  int32_workload,
  ascii_workload,
  international_workload,
  double_workload,
  graph_workload,
  shapes_workload,
  xml_workload_count
};
inline const char* const xml_workload_names[] = {"records100k", "int32x1M", "ascii_strings100k",
                                                 "international_strings100k", "doublex1M",
                                                 "graph100k", "shapes100k"};

/// Saves a workload with xml_woarchive.
struct tavro_xml_writer {
  using memory_stream = std::wostringstream;
  using file_stream = std::wofstream;
  static void save(std::wostream& os, int w) {
    using tavro::serialization::make_nvp;
    tavro::archive::xml_woarchive out(os);
    switch (w) {
      case records_workload: out << make_nvp("records", records<record>()); break;
      case int32_workload: for (const auto& v : data().int32s) out << make_nvp("value", v); break;
      case ascii_workload: for (const auto& s : data().strings) out << make_nvp("value", s); break;
      case international_workload: for (const auto& s : international().wide) out << make_nvp("value", s); break;
      case double_workload: for (const auto& v : data().doubles) out << make_nvp("value", v); break;
      case graph_workload: out << make_nvp("graph", bench::graph<bench::node>()); break;
      default: out << make_nvp("shapes", bench::shapes<bench::shape, bench::circle, bench::rectangle, bench::triangle>());
    }
  }
};

#ifdef TAVRO_BENCH_HAVE_CEREAL
/// Saves a workload with cereal's XML archive.
struct cereal_xml_writer {
  using memory_stream = std::ostringstream;
  using file_stream = std::ofstream;
  static void save(std::ostream& os, int w) {
    cereal::XMLOutputArchive out(os);
    switch (w) {
      case records_workload: out(cereal::make_nvp("records", records<cereal_record>())); break;
      case int32_workload: for (const auto& v : data().int32s) out(cereal::make_nvp("value", v)); break;
      case ascii_workload: for (const auto& s : data().strings) out(cereal::make_nvp("value", s)); break;
      case international_workload: for (const auto& s : international().utf8) out(cereal::make_nvp("value", s)); break;
      case double_workload: for (const auto& v : data().doubles) out(cereal::make_nvp("value", v)); break;
      case graph_workload: out(cereal::make_nvp("graph", bench::graph<bench::cereal_node>())); break;
      default: out(cereal::make_nvp("shapes", bench::shapes<bench::cereal_shape, bench::cereal_circle, bench::cereal_rectangle, bench::cereal_triangle>()));
    }
  }  // cereal writes the document out here
};
#endif

}  // namespace tavro_bench
