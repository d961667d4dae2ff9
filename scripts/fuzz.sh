#!/usr/bin/env bash
# Fuzzes every reader with libFuzzer: builds the targets with clang++ under AddressSanitizer
# and UndefinedBehaviorSanitizer (in build-fuzz), writes the seed corpus (valid archives of
# every format), then runs each target for the given time. Fails on any finding: a crash, a
# sanitizer report, a leak, an input running longer than 10 s, more than 2 GiB of memory in
# all, or one allocation over 128 MiB (inputs are a few kilobytes: the readers must not trust
# a stored length or count that far). The inputs that found something are left in
# build-fuzz/findings/<reader>; keep each, once fixed, in tests/data/fuzz/<reader>, where the
# ordinary test build replays it.
#
#   scripts/fuzz.sh [seconds per target (60)] [worker processes per target (1)] [readers...]
#
# The test command runs it for a minute per target; a longer campaign, an hour of four
# workers per target: scripts/fuzz.sh 900 4. The corpus grown by earlier runs, in
# build-fuzz/corpus/<reader>, is kept and used again. TAVRO_JOBS sets the build's job count.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-1}
shift $(($# < 2 ? $# : 2))
readers=("$@")
if [ "${#readers[@]}" -eq 0 ]; then readers=(binary text xml); fi
jobs=${TAVRO_JOBS:-$(nproc 2>/dev/null || echo 2)}

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DBUILD_SHARED_LIBS=OFF -DTAVRO_SANITIZE=ON \
      -DTAVRO_BUILD_FUZZ=ON -DTAVRO_BUILD_TESTS=OFF -DTAVRO_BUILD_EXAMPLES=OFF >/dev/null
targets=(make_seed_corpus)
for reader in "${readers[@]}"; do targets+=("fuzz_${reader}_wiarchive"); done
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"

seeds=build-fuzz/seeds
rm -rf "$seeds"
build-fuzz/fuzz/make_seed_corpus "$seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for reader in "${readers[@]}"; do
  corpus=build-fuzz/corpus/$reader
  findings=build-fuzz/findings/$reader
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=128
           -artifact_prefix="$findings/" -print_final_stats=1)
  if [ "$workers" -gt 1 ]; then options+=(-fork="$workers"); fi
  if [ -f "fuzz/fuzz_${reader}_wiarchive.dict" ]; then
    options+=(-dict="fuzz/fuzz_${reader}_wiarchive.dict")
  fi
  inputs=("$corpus" "$seeds/$reader")
  if [ -d "tests/data/fuzz/$reader" ]; then inputs+=("tests/data/fuzz/$reader"); fi
  echo "--- fuzzing the $reader reader for ${seconds}s with $workers worker(s)"
  if ! "build-fuzz/fuzz/fuzz_${reader}_wiarchive" "${options[@]}" "${inputs[@]}" \
         >"build-fuzz/fuzz_$reader.log" 2>&1; then
    echo "finding in the $reader reader: see build-fuzz/fuzz_$reader.log and $findings" >&2
    tail -n 40 "build-fuzz/fuzz_$reader.log" >&2
    status=1
  fi
  grep -E "^stat::|cov:" "build-fuzz/fuzz_$reader.log" | tail -n 8 || true
done
exit $status
