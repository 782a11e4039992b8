// `vyl eval` output: module order and separators, expressions, standard input, output files and multiple-file output, time-outs.
#include <gtest/gtest.h>

#include "cli_process.h"

namespace vyl::cli::test {

namespace {

std::string textModule(const std::string& text) { return "output { text = \"" + text + "\" }\n"; }

}  // namespace

TEST(EvalOutputTest, ModulesAreJoinedBySeparatorsInUriOrder) {
  TempDir dir;
  dir.write("a.vyl", textModule("a\\n"));
  dir.write("b.vyl", textModule(""));
  dir.write("c.vyl", textModule("c\\n"));
  ProcessResult r = runVyl({"eval", "c.vyl", "b.vyl", "a.vyl"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "a\n---\nc\n");
  ProcessResult custom = runVyl({"eval", "--module-output-separator", "", "a.vyl", "c.vyl"}, dir.path());
  EXPECT_EQ(custom.out, "a\n\nc\n");
  ProcessResult empty = runVyl({"eval", "b.vyl", "b.vyl"}, dir.path());
  EXPECT_EQ(empty.out, "");
}

TEST(EvalOutputTest, StandardInputAndFailureOfALaterModule) {
  TempDir dir;
  dir.write("a.vyl", textModule("a\\n"));
  dir.write("b.vyl", "x = \n");
  ProcessResult stdinModule = runVyl({"eval", "-"}, dir.path(), textModule("from stdin"));
  EXPECT_EQ(stdinModule.exitCode, 0) << stdinModule.err;
  EXPECT_EQ(stdinModule.out, "from stdin");
  ProcessResult failing = runVyl({"eval", "a.vyl", "b.vyl"}, dir.path());
  EXPECT_EQ(failing.exitCode, 1);
  EXPECT_EQ(failing.out, "a\n");
  EXPECT_TRUE(failing.err.starts_with("–– Vyl Error ––")) << failing.err;
}

TEST(EvalOutputTest, OutputFiles) {
  TempDir dir;
  dir.write("a.vyl", textModule("a\\n"));
  dir.write("b.vyl", textModule("b\\n"));
  dir.write("e.vyl", textModule(""));
  dir.write("out/old.txt", "old");
  ProcessResult joined = runVyl({"eval", "-o", "out/all.txt", "e.vyl", "b.vyl", "a.vyl"}, dir.path());
  EXPECT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_EQ(readFile(dir.path() / "out/all.txt"), "a\n---\nb\n");
  ProcessResult perModule = runVyl({"eval", "-o", "%{moduleName}.%{outputFormat}", "a.vyl", "b.vyl"}, dir.path());
  EXPECT_EQ(perModule.exitCode, 0) << perModule.err;
  EXPECT_EQ(readFile(dir.path() / "a.%{outputFormat}"), "a\n");
  EXPECT_EQ(readFile(dir.path() / "b.%{outputFormat}"), "b\n");
  ProcessResult isDir = runVyl({"eval", "-o", "out", "a.vyl"}, dir.path());
  EXPECT_EQ(isDir.exitCode, 1);
  EXPECT_NE(isDir.err.find("is a directory. Did you mean `--multiple-file-output-path`?"), std::string::npos) << isDir.err;
  ProcessResult stdinModule = runVyl({"eval", "-o", "x.txt", "-"}, dir.path(), textModule("x"));
  EXPECT_EQ(stdinModule.exitCode, 1);
}

TEST(EvalOutputTest, MultipleFileOutput) {
  TempDir dir;
  dir.write("m.vyl",
            "output { files { [\"x/a.txt\"] { text = \"A\" } [\"b.txt\"] { text = \"B\" } } }\n");
  dir.write("bad.vyl", "output { files { [\"../x\"] { text = \"X\" } } }\n");
  dir.write("same.vyl", "output { files { [\"a/../b\"] { text = \"1\" } [\"b\"] { text = \"2\" } } }\n");
  ProcessResult r = runVyl({"eval", "-m", "out", "m.vyl"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.path() / "out/x/a.txt"), "A");
  EXPECT_EQ(readFile(dir.path() / "out/b.txt"), "B");
  EXPECT_EQ(r.out, "out/x/a.txt\nout/b.txt\n");
  ProcessResult outside = runVyl({"eval", "-m", "out2", "bad.vyl"}, dir.path());
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_NE(outside.err.find("which is outside output directory"), std::string::npos) << outside.err;
  ProcessResult conflict = runVyl({"eval", "-m", "out3", "same.vyl"}, dir.path());
  EXPECT_EQ(conflict.exitCode, 1);
  EXPECT_NE(conflict.err.find("resolve to the same file path"), std::string::npos) << conflict.err;
  dir.write("file", "");
  ProcessResult notDir = runVyl({"eval", "-m", "file", "m.vyl"}, dir.path());
  EXPECT_NE(notDir.err.find("exists and is not a directory."), std::string::npos) << notDir.err;
}

}  // namespace vyl::cli::test
