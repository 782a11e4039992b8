#!/bin/sh
# Builds the parser fuzz target with clang's libFuzzer, AddressSanitizer and UBSan.
# Usage: tests/fuzz/build.sh [output-dir]   (then: OUT/parser_fuzz -dict=tests/fuzz/vyl.dict CORPUS tests/fuzz/seeds)
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build-fuzz}
mkdir -p "$out"
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" $(find "$root/src/parser" -name '*.cpp') "$root/tests/fuzz/parser_fuzz.cpp" \
  -licuuc -o "$out/parser_fuzz"
echo "$out/parser_fuzz"
