// Testing and decoding Base64 text: `isBase64`, `base64Decoded` and the read of `Bytes.base64`,
// whose declared type `String(isBase64)` tests the text at every read. The decoder reads the
// text's one-byte form as it goes, so a test builds neither that form nor the decoded bytes.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

vyl::bench::ModuleFixture& fixture() {
  // Each function takes n, the length of the Base64 text in characters (a multiple of four).
  static vyl::bench::ModuleFixture f("file:///bench/base64.vyl",
                                     "isBase64 = (n) -> let (s = \"AQID\".repeat(n ~/ 4)) "
                                     "IntSeq(1, 10).fold(0, (acc, i) -> if (s.isBase64) acc + 1 else acc)\n"
                                     "decoded = (n) -> let (s = \"YWJj\".repeat(n ~/ 4)) s.base64Decoded.length\n"
                                     "bytesBase64 = (n) -> let (b = \"abc\".repeat(n ~/ 4).encodeToBytes(\"UTF-8\")) "
                                     "IntSeq(1, 10).fold(0, (acc, i) -> acc + b.base64.length)\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

// Ten tests of one valid text of n characters.
void BM_StringIsBase64(benchmark::State& state) { run(state, "isBase64"); }
BENCHMARK(BM_StringIsBase64)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The decoding of a text of n characters into a String.
void BM_StringBase64Decoded(benchmark::State& state) { run(state, "decoded"); }
BENCHMARK(BM_StringBase64Decoded)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Ten reads of the Base64 text (n characters) of one Bytes value: the text is made once, and
// each read tests it against the property's type.
void BM_BytesBase64Reads(benchmark::State& state) { run(state, "bytesBase64"); }
BENCHMARK(BM_BytesBase64Reads)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
