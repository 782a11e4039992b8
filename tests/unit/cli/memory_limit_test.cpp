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

}  // namespace vyl::cli::test
