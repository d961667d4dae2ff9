#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: once with g++ (including a
# consumer project built against the installed package), once more with clang++ under
# AddressSanitizer and UndefinedBehaviorSanitizer. Any failure or sanitizer report fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

build_and_test() {
  local dir=$1; shift
  rm -rf "$dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVRO_WARNINGS_AS_ERRORS=ON -DTAVRO_BUILD_TESTS=ON -DTAVRO_BUILD_EXAMPLES=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

build_and_test build-test -DCMAKE_CXX_COMPILER=g++ -DTAVRO_BUILD_BENCH=AUTO

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
build_and_test build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DTAVRO_SANITIZE=ON \
               -DTAVRO_BUILD_BENCH=OFF
echo "all tests passed"
