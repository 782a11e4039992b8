// Lexer and parser throughput on a large generated module of varied source.
#include <benchmark/benchmark.h>

#include <string>

#include "parser/lexer.h"
#include "parser/parser.h"
#include "parser/source_text.h"
#include "core/stdlib/stdlib_sources.h"

namespace {

using namespace vyl::parser;

// About 1 KB of source per block, touching most of the grammar: doc comments, annotations,
// classes, typed and constrained properties, methods, object bodies with entries, predicates,
// spreads and generators, strings with escapes and interpolation, multi-line strings, lambdas,
// `let`, `if`, type aliases with unions.
std::string block(int i) {
  // The number is woven into names and literals so that blocks differ. It must stay plain decimal
  // digits, since it also lands inside literals: 7 gives 0x1F_7 and 7.5e-3.
  std::string n = std::to_string(i);
  // Backslashes are doubled for C++, so \\( reaches the parser as \( and starts an interpolation.
  // The text is plain ASCII, with the emoji written as an escape, so its UTF-8 bytes and UTF-16
  // units are equal in number.
  return "/// Documentation for class C" + n + ".\n/// It has two lines.\n"
         "@Deprecated { message = \"use D" + n + "\" }\n"
         "open class C" + n + "<in T, out U> extends Base" + n + " {\n"
         "  name: String(!isEmpty, length < 80) = \"c\\(" + n + ")\"\n"
         "  size: Int(this > 0) = " + n + " * 2 + 0x1F_" + n + " - 0b1011 % 7\n"
         "  ratio: Float? = " + n + ".5e-3\n"
         "  function scaled(factor: Number): Float = size * factor / 3.0 ~/ 1 ** 2\n"
         "  tags: Listing<String> = new { \"a\" \"b\\t\\u{1F600}\" ...others ...?maybe }\n"
         "}\n"
         "// A plain comment between members.\n"
         "local p" + n + ": Mapping<String, Int> = new Mapping {\n"
         "  [\"k" + n + "\"] = " + n + "\n"
         "  for (k, v in table" + n + ") { [k] = v ?? 0 }\n"
         "  when (x" + n + " is Int) { extra = true } else { extra = false }\n"
         "  [[isEmpty]] { secret = true }\n"
         "  default { value = super.value.map((it) -> it + 1) }\n"
         "}\n"
         "text" + n + " = \"\"\"\n"
         "    line one \\(p" + n + ".length) and \\(if (flag) \"yes\" else \"no\")\n"
         "      indented more, with an escape \\n and a quote \\\"\n"
         "    \"\"\"\n"
         "f" + n + " = (a, b: Int) -> let (s = a + b) s.toString().length |> g?.h!!\n"
         "typealias Alias" + n + " = *\"a\" | \"b\" | List<Int(isPositive)>? | (String) -> Boolean\n"
         "hidden fixed computed" + n + ": Boolean = this.p" + n + ".containsKey(\"k\") && !(size <= 3 || size >= 9)\n\n";
}

// Built on first use and kept for the whole process, so the benchmarks share one text and building
// it is not timed as long as it is fetched before the loop.
const std::string& generatedModuleUtf8() {
  static const std::string text = [] {
    std::string out = "module bench.generated\n\nimport \"vyl:math\"\nimport* \"*.vyl\" as all\n\n";
    // The size is tested before a block is added, so the text ends on a whole block and passes 12
    // MiB (12582912 bytes) by less than one block.
    for (int i = 0; out.size() < 12 * 1024 * 1024; ++i) out += block(i);
    return out;
  }();
  return text;
}

// Decoded once from the shared bytes. The reference stays valid until the process ends, so callers
// need no copy.
const std::u16string& generatedModule() {
  static const std::u16string text = decodeUtf8(generatedModuleUtf8());
  return text;
}

// Measures parsing from text already decoded; compare BM_DecodeAndParseModule, which adds the
// decoding.
void BM_ParseModule(benchmark::State& state) {
  const std::u16string& source = generatedModule();
  for (auto _ : state) {
    // The tree lives for one iteration, so freeing its nodes is part of the time.
    auto tree = Parser::parseModule(source);
    benchmark::DoNotOptimize(&tree.root());
  }
  // Throughput is given in UTF-8 bytes, the size of the source as a file, although the parser
  // reads UTF-16.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(generatedModuleUtf8().size()));
  // Divides by a million, not by 1024 * 1024, so 12 MiB of source shows as about 12.6.
  state.counters["source_MB"] = static_cast<double>(generatedModuleUtf8().size()) / 1e6;
}
BENCHMARK(BM_ParseModule)->Unit(benchmark::kMillisecond);

// Runs the lexer alone over the same text as BM_ParseModule, so the two times show how much of
// parsing goes to finding tokens.
void BM_Lex(benchmark::State& state) {
  const std::u16string& source = generatedModule();
  for (auto _ : state) {
    // A lexer is used up once it reaches the end, so each iteration needs its own.
    Lexer lexer(source);
    size_t tokens = 0;
    while (lexer.next() != Token::EOF_) ++tokens;
    // The count leaves out the end token. Handing it to the benchmark keeps the loop's result in
    // use, so the compiler can't drop it.
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(generatedModuleUtf8().size()));
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

void BM_DecodeAndParseModule(benchmark::State& state) {
  const std::string& bytes = generatedModuleUtf8();
  for (auto _ : state) {
    // Decoding sits inside the loop on purpose. The decoded text is declared before the tree and
    // so outlives it.
    std::u16string source = decodeUtf8(bytes);
    auto tree = Parser::parseModule(source);
    benchmark::DoNotOptimize(&tree.root());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeAndParseModule)->Unit(benchmark::kMillisecond);

// The standard library's base module, which every evaluation parses once at its start: short
// names, many keywords, doc comments and typed declarations rather than long expressions.
const std::u16string& baseModule() {
  // The lookup result is dereferenced directly, so a library source named base must exist.
  static const std::u16string text = decodeUtf8(*vyl::core::stdlib::stdlibSource("base"));
  return text;
}

// The same loop as BM_ParseModule on real declarations, where short tokens and many keywords weigh
// more than long expressions.
void BM_ParseBaseModule(benchmark::State& state) {
  const std::u16string& source = baseModule();
  for (auto _ : state) {
    auto tree = Parser::parseModule(source);
    benchmark::DoNotOptimize(&tree.root());
  }
  // The amount here is the length in UTF-16 code units, which matches the byte count of the file
  // as far as the text is ASCII.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_ParseBaseModule)->Unit(benchmark::kMicrosecond);

// The counterpart of BM_Lex for the base module; set against BM_ParseBaseModule it shows the
// lexer's share there.
void BM_LexBaseModule(benchmark::State& state) {
  const std::u16string& source = baseModule();
  for (auto _ : state) {
    Lexer lexer(source);
    size_t tokens = 0;
    while (lexer.next() != Token::EOF_) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_LexBaseModule)->Unit(benchmark::kMicrosecond);

}  // namespace
