#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all. Needs Google Benchmark
# (libbenchmark-dev) and, for the comparisons, cereal (libcereal-dev), pugixml (libpugixml-dev)
# and expat (libexpat1-dev); a comparison whose library is absent is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRO_BUILD_BENCH=ON \
      -DTAVRO_BUILD_TESTS=OFF -DTAVRO_BUILD_EXAMPLES=OFF
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)"
for program in build-bench/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $program"
  "$program" "$@"
done
