#!/usr/bin/env bash
# The full check, and what CI runs. First makes sure that what the tests need is installed
# (installing it when run as root with apt-get, otherwise stopping with the command to run),
# then builds everything with warnings as errors and runs every test: once with g++
# (including consumer programs built against the installed package, shared and static, and
# every header compiled on its own), once more with clang++ under AddressSanitizer and
# UndefinedBehaviorSanitizer; then it runs archives in several threads at once under
# ThreadSanitizer; last, it fuzzes each reader for a minute (scripts/fuzz.sh).
# With Doxygen it also builds the API reference, which fails on an undocumented public member.
# Any failure, sanitizer report or fuzzing finding fails it. Each test run ends with its count
# of passed, skipped and failed tests, and why each skipped test was skipped.
#
# TAVRO_JOBS sets the number of parallel jobs (default: one per processor);
# TAVRO_FUZZ_SECONDS the time each reader is fuzzed (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TAVRO_JOBS:-$(nproc 2>/dev/null || echo 2)}

stage_count=8
stage_number=0
stage() {
  stage_number=$((stage_number + 1))
  echo
  echo "=== [$stage_number/$stage_count] $*"
}

# Whether the C++ compiler finds the header $1.
has_header() {
  printf '#include <%s>\n' "$1" | g++ -std=c++17 -E -x c++ - >/dev/null 2>&1
}

# What the tests need, one "Debian or Ubuntu package|test that it is present" per line.
# shellcheck disable=SC2034  # both lists are read by name in missing_from
required=(
  "g++|command -v g++"
  "clang|command -v clang++"
  "cmake|command -v cmake"
  "ninja-build|command -v ninja || command -v make"  # without Ninja, the default generator
  "libgtest-dev|has_header gtest/gtest.h"
  "pkg-config|command -v pkg-config"
  "libxml2-utils|command -v xmllint"
  "libxml2-dev|pkg-config --exists libxml-2.0"  # its XML 1.0 character tables check the grammar's
  "python3|command -v python3"
)
# Installed when possible, skipped otherwise: the benchmarks and their comparisons.
# shellcheck disable=SC2034
optional=(
  "libbenchmark-dev|has_header benchmark/benchmark.h"
  "libcereal-dev|has_header cereal/cereal.hpp"
  "libpugixml-dev|has_header pugixml.hpp"
  "libexpat1-dev|has_header expat.h"
  "doxygen|command -v doxygen"  # the API reference
)

# The packages of the list named $1 whose test fails.
missing_from() {
  local -n entries=$1
  local entry
  for entry in "${entries[@]}"; do
    if ! eval "${entry#*|}" >/dev/null 2>&1; then echo "${entry%%|*}"; fi
  done
}

stage "checking the packages the tests need"
mapfile -t missing < <(missing_from required)
mapfile -t missing_optional < <(missing_from optional)
if [ "${#missing[@]}" -gt 0 ] || [ "${#missing_optional[@]}" -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "installing: ${missing[*]} ${missing_optional[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    if [ "${#missing[@]}" -gt 0 ]; then
      apt-get install -y --no-install-recommends "${missing[@]}"
    fi
    for package in "${missing_optional[@]}"; do
      apt-get install -y --no-install-recommends "$package" ||
        echo "note: $package could not be installed; going on without it"
    done
    mapfile -t missing < <(missing_from required)
    if [ "${#missing[@]}" -gt 0 ]; then
      echo "still missing after installing: ${missing[*]}" >&2
      exit 1
    fi
  elif [ "${#missing[@]}" -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo "; fi
    echo "missing: ${missing[*]}. Install them first:" >&2
    echo "  ${sudo}apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  else
    echo "note: without ${missing_optional[*]} the benchmarks or the API reference are not built"
  fi
fi
echo "all found"

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi

build() {
  local dir=$1; shift
  rm -rf "$dir"
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVRO_WARNINGS_AS_ERRORS=ON -DTAVRO_BUILD_TESTS=ON -DTAVRO_BUILD_EXAMPLES=ON "$@"
  cmake --build "$dir" -j "$jobs"
}
summaries=()
# Runs the tests of build directory $1, then counts them: ctest counts skipped tests as passed.
run_tests() {
  local status=0 summary
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --output-junit "$PWD/$1/test-results.xml" ||
    status=$?
  summary=$(python3 scripts/test_summary.py "$1/test-results.xml" "$1") || status=1
  echo "$summary"
  summaries+=("${summary%%$'\n'*}")
  return "$status"
}

stage "building with g++, warnings as errors"
build build-test -DCMAKE_CXX_COMPILER=g++ -DTAVRO_BUILD_BENCH=AUTO
stage "running the tests built with g++"
run_tests build-test
stage "building the API reference with Doxygen"
if command -v doxygen >/dev/null; then
  cmake --build build-test --target docs
else
  echo "skipped: no doxygen"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
stage "building with clang++ under AddressSanitizer and UndefinedBehaviorSanitizer"
build build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DTAVRO_SANITIZE=ON -DTAVRO_BUILD_BENCH=OFF
stage "running the tests built with clang++ and the sanitizers"
run_tests build-sanitize
stage "running archives in several threads at once under ThreadSanitizer"
# The thread test alone: what the README says of threads, at a fraction of a full build.
rm -rf build-thread
cmake -S . -B build-thread "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTAVRO_WARNINGS_AS_ERRORS=ON -DTAVRO_BUILD_TESTS=ON -DTAVRO_BUILD_EXAMPLES=OFF \
      -DTAVRO_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DTAVRO_SANITIZE_THREAD=ON
cmake --build build-thread -j "$jobs" --target test_threads
TSAN_OPTIONS=halt_on_error=1 build-thread/tests/test_threads

fuzz_seconds=${TAVRO_FUZZ_SECONDS:-60}
stage "fuzzing each reader for ${fuzz_seconds} s"
scripts/fuzz.sh "$fuzz_seconds" 1
echo
printf '%s\n' "${summaries[@]}"
echo "all tests passed"
