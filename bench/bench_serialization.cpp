// The object layer against cereal on the same data, in the same run: 100,000 records
// {int id; double x, y; std::string name;} in a std::vector, and a std::vector<double> of
// 1,000,000 values, saved and loaded through tavro's binary and text archives, cereal's binary
// and JSON archives, and (for the doubles) a plain write of their bytes. Each case compares
// like with like: tavro binary with cereal binary and the plain write, tavro text with cereal
// JSON; the table at the end gives tavro's time over each.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/vector.hpp>

#ifdef TAVRO_BENCH_HAVE_CEREAL
#include <cereal/archives/binary.hpp>
#include <cereal/archives/json.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#endif

#include "archive_harness.hpp"
#include "ratio_reporter.hpp"
#include "workloads.hpp"

namespace {

namespace ar = tavro::archive;

// The record as a tavro user writes it: a member serialize, nothing else (so it has class
// information and is tracked selectively, the defaults).
struct record {
  int id = 0;
  double x = 0, y = 0;
  std::string name;
  template <class Archive>
  void serialize(Archive& a, const unsigned int) {
    a & id & x & y & name;
  }
};

// The same record as a cereal user writes it (a type of its own, so that neither library sees
// the other's serialize).
struct cereal_record {
  int id = 0;
  double x = 0, y = 0;
  std::string name;
  template <class Archive>
  void serialize(Archive& a) {
    a(id, x, y, name);
  }
};

using tavro_bench::records;

const std::vector<double>& doubles() { return tavro_bench::data().doubles; }

// Each contender saves one workload (0: records, 1: doubles) into a fresh stream, and loads it
// back from a stream holding what it saved.
template <class OArchive, class IArchive>
struct tavro_contender {
  using char_type = wchar_t;
  static void save(std::wostream& os, int workload) {
    OArchive out(os);
    if (workload == 0) {
      out << records<record>();
    } else {
      out << doubles();
    }
  }
  static void load(std::wistream& is, int workload) {
    IArchive in(is);
    if (workload == 0) {
      std::vector<record> r;
      in >> r;
      benchmark::DoNotOptimize(r.data());
    } else {
      std::vector<double> v;
      in >> v;
      benchmark::DoNotOptimize(v.data());
    }
  }
};
using tavro_binary = tavro_contender<ar::binary_woarchive, ar::binary_wiarchive>;
using tavro_text = tavro_contender<ar::text_woarchive, ar::text_wiarchive>;

// The floor for the doubles: their bytes written and read in one call on the same kind of stream.
struct plain_write {
  using char_type = wchar_t;
  static void save(std::wostream& os, int) {
    const std::size_t n = doubles().size();
    os.write(reinterpret_cast<const wchar_t*>(&n), sizeof n / sizeof(wchar_t));
    os.write(reinterpret_cast<const wchar_t*>(doubles().data()),
             static_cast<std::streamsize>(n * sizeof(double) / sizeof(wchar_t)));
  }
  static void load(std::wistream& is, int) {
    std::size_t n = 0;
    is.read(reinterpret_cast<wchar_t*>(&n), sizeof n / sizeof(wchar_t));
    std::vector<double> v(n);
    is.read(reinterpret_cast<wchar_t*>(v.data()),
            static_cast<std::streamsize>(n * sizeof(double) / sizeof(wchar_t)));
    benchmark::DoNotOptimize(v.data());
  }
};

#ifdef TAVRO_BENCH_HAVE_CEREAL
template <class OArchive, class IArchive>
struct cereal_contender {
  using char_type = char;
  static void save(std::ostream& os, int workload) {
    OArchive out(os);
    if (workload == 0) {
      out(records<cereal_record>());
    } else {
      out(doubles());
    }
  }
  static void load(std::istream& is, int workload) {
    IArchive in(is);
    if (workload == 0) {
      std::vector<cereal_record> r;
      in(r);
      benchmark::DoNotOptimize(r.data());
    } else {
      std::vector<double> v;
      in(v);
      benchmark::DoNotOptimize(v.data());
    }
  }
};
using cereal_binary = cereal_contender<cereal::BinaryOutputArchive, cereal::BinaryInputArchive>;
using cereal_json = cereal_contender<cereal::JSONOutputArchive, cereal::JSONInputArchive>;
#endif

}  // namespace

int main(int argc, char** argv) {
  using tavro_bench::make_memory_contender;
  using tavro_bench::register_memory_case;
  tavro_bench::prepare_machine();
  records<record>();
  records<cereal_record>();
  const auto ours_binary = make_memory_contender<tavro_binary>("tavro");
  const auto ours_text = make_memory_contender<tavro_text>("tavro");
  const auto plain = make_memory_contender<plain_write>("plain_write");
#ifdef TAVRO_BENCH_HAVE_CEREAL
  const auto theirs_binary = make_memory_contender<cereal_binary>("cereal_binary");
  const auto theirs_json = make_memory_contender<cereal_json>("cereal_json");
  register_memory_case("records100k/binary", 0, {ours_binary, theirs_binary});
  register_memory_case("records100k/text", 0, {ours_text, theirs_json});
  register_memory_case("doubles1M/binary", 1, {ours_binary, plain, theirs_binary});
  register_memory_case("doubles1M/text", 1, {ours_text, theirs_json});
#else
  register_memory_case("records100k/binary", 0, {ours_binary});
  register_memory_case("records100k/text", 0, {ours_text});
  register_memory_case("doubles1M/binary", 1, {ours_binary, plain});
  register_memory_case("doubles1M/text", 1, {ours_text});
#endif
  return tavro_bench::run_benchmarks(argc, argv);
}
