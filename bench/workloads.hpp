// The data every archive benchmark saves and loads, made once per program run, and the two
// media it goes to: memory (string streams) and a real file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace tavro_bench {

struct workloads {
  std::vector<std::int32_t> int32s;
  std::vector<double> doubles;
  std::vector<std::string> strings;  // 8 to 32 characters each
  std::vector<std::wstring> wide_strings;  // the same, widened
  std::vector<char> block;           // one 16 MiB block
};

inline const workloads& data() {
  static const workloads w = [] {
    workloads made;
    std::mt19937_64 random(20261220);
    made.int32s.resize(1000000);
    for (auto& v : made.int32s) v = static_cast<std::int32_t>(random());
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    made.doubles.resize(1000000);
    for (auto& v : made.doubles) v = real(random);
    std::uniform_int_distribution<int> length(8, 32), letter('a', 'z');
    made.strings.resize(100000);
    for (auto& s : made.strings) {
      s.resize(static_cast<std::size_t>(length(random)));
      for (auto& c : s) c = static_cast<char>(letter(random));
    }
    for (const auto& s : made.strings) made.wide_strings.emplace_back(s.begin(), s.end());
    made.block.resize(16u << 20);
    for (auto& c : made.block) c = static_cast<char>(random());
    return made;
  }();
  return w;
}

/// 100,000 records {int id; double x, y; std::string name} made from the data above, in the
/// record type of the library measured.
template <class Record>
const std::vector<Record>& records() {
  static const std::vector<Record> made = [] {
    const auto& d = data();
    std::vector<Record> r(100000);
    for (std::size_t i = 0; i != r.size(); ++i) {
      r[i].id = d.int32s[i];
      r[i].x = d.doubles[2 * i];
      r[i].y = d.doubles[2 * i + 1];
      r[i].name = d.strings[i];
    }
    return r;
  }();
  return made;
}

/// Makes the data. The allocator keeps its default settings, as in a user's program: a large
/// buffer's growth and the page faults of fresh memory are part of what each contender costs.
inline void prepare_machine() { data(); }

/// A scratch file for the file benchmarks, removed at exit.
inline const std::string& scratch_file() {
  static const struct file {
    std::string path = "/tmp/tavro_bench_" + std::to_string(std::random_device()()) + ".dat";
    ~file() { std::remove(path.c_str()); }
  } scratch;
  return scratch.path;
}

}  // namespace tavro_bench
