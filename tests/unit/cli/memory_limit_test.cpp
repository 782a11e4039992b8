// `vyl` under a limit on its address space: a result that memory cannot hold is an error, not a
// crash of the process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "cli_process.h"

namespace vyl::cli::test {

namespace {

// Runs `vyl eval --color never module` in `dir` with the address space limited to `kib` KiB.
ProcessResult evalWithMemoryLimit(const TempDir& dir, const std::string& module, long kib) {
  const char* binary = std::getenv("VYL_BINARY");
  std::string vyl = binary ? binary : VYL_BINARY_DIR "/src/vyl";
  std::string command = "cd " + shellQuote(dir.path().string()) + " && ulimit -v " + std::to_string(kib) + " && " +
                        shellQuote(vyl) + " eval --color never " + shellQuote(module) + " >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  ProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readFile(dir.path() / "out.txt");
  result.err = readFile(dir.path() / "err.txt");
  return result;
}

constexpr long kLimitKib = 2'000'000;

}  // namespace

// Each string needs 4 GB of units; under a 2 GB limit its allocation fails. A run that is
// killed (by SIGABRT, say) gives the exit code -1 here.
TEST(MemoryLimitTest, AStringTooLargeForMemoryIsAnEvaluationError) {
  TempDir dir;
  dir.write("small.vyl", "a = 1\n");
  // A build whose start-up alone needs more (a sanitizer's shadow memory) cannot take part.
  if (evalWithMemoryLimit(dir, "small.vyl", kLimitKib).exitCode != 0) GTEST_SKIP() << "vyl does not start under the limit";
  dir.write("strings.vyl",
            "import \"vyl:test\"\n"
            "padded = test.catch(() -> \"ab\".padStart(2147483647, \"x\").length)\n"
            "repeated = test.catch(() -> \"a\".repeat(2000000000).length)\n");
  ProcessResult r = evalWithMemoryLimit(dir, "strings.vyl", kLimitKib);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "padded = \"The resulting string is too large to hold in memory.\"\n"
            "repeated = \"The resulting string is too large to hold in memory.\"\n");
}

// Each receiver needs 600 MB and fits under a 1 GB limit; the copy that the case mapping makes
// does not. Such a result once came back as the empty string.
TEST(MemoryLimitTest, ACaseMappingThatMemoryCannotHoldIsAnEvaluationError) {
  TempDir dir;
  dir.write("small.vyl", "a = 1\n");
  if (evalWithMemoryLimit(dir, "small.vyl", kLimitKib / 2).exitCode != 0) GTEST_SKIP() << "vyl does not start under the limit";
  const char* cases[][2] = {
      {"upper", "\"\\u{E9}\".repeat(300000000).toUpperCase().length"},
      {"lower", "\"\\u{C9}\".repeat(300000000).toLowerCase().length"},
      {"decapitalized", "\"\\u{C9}x\".repeat(150000000).decapitalize().length"},
      {"capitalized", "\"\\u{10428}x\".repeat(100000000).capitalize().length"},
  };
  for (const auto& [name, expression] : cases) {
    dir.write("case.vyl", std::string("import \"vyl:test\"\n") + name + " = test.catch(() -> " + expression + ")\n");
    ProcessResult r = evalWithMemoryLimit(dir, "case.vyl", kLimitKib / 2);
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, std::string(name) + " = \"The resulting string is too large to hold in memory.\"\n") << name;
  }
}

}  // namespace vyl::cli::test
