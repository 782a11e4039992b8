// `vyl eval` output: module order and separators, expressions, standard input, output files and multiple-file output, time-outs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <tuple>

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

// A U+0000 in an error's text (here in a thrown message) does not cut the report short; in a
// reported value it shows as a visible character.
TEST(EvalOutputTest, AnErrorReportHoldingU0000IsWrittenWhole) {
  TempDir dir;
  dir.write("a.vyl", "s = \"x\\u{0}y\"\nn = throw(s)\n");
  ProcessResult r = runVyl({"eval", "--color", "never", "a.vyl"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(std::string("\nx\0y\n", 5)), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("at a#n ("), std::string::npos) << r.err;
  dir.write("b.vyl", "s = \"x\\u{0}y\"\nn = s as Int\n");
  ProcessResult value = runVyl({"eval", "--color", "never", "b.vyl"}, dir.path());
  EXPECT_NE(value.err.find("Value: \"x\u2400y\"\n"), std::string::npos) << value.err;
  EXPECT_NE(value.err.find("at b#n ("), std::string::npos) << value.err;
}

TEST(EvalOutputTest, StandardInputAndFailureOfALaterModule) {
  TempDir dir;
  dir.write("a.vyl", textModule("a\\n"));
  dir.write("b.vyl", "x = \n");
  ProcessResult stdinModule = runVyl({"eval", "-"}, dir.path(), textModule("from stdin"));
  EXPECT_EQ(stdinModule.exitCode, 0) << stdinModule.err;
  EXPECT_EQ(stdinModule.out, "from stdin");
  // Standard input that cannot be read is an error, not an empty module that renders nothing.
  for (std::vector<std::string> args : {std::vector<std::string>{"eval", "-"}, {"eval", "-x", "1 + 1", "-"}}) {
    ProcessResult unreadable = runVylWithInputFrom(args, dir.path(), dir.path());
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "Cannot read standard input: Is a directory\n");
  }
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
  // A module named twice, also in another spelling of its URI, is written once to a file or a
  // directory, where standard output takes it twice.
  ProcessResult twice = runVyl({"eval", "-o", "twice.txt", "a.vyl", "b.vyl", "./a.vyl", "a.vyl"}, dir.path());
  EXPECT_EQ(twice.exitCode, 0) << twice.err;
  EXPECT_EQ(readFile(dir.path() / "twice.txt"), "a\n---\nb\n");
  dir.write("f.vyl", "output { files { [\"f.txt\"] { text = \"F\" } } }\n");
  ProcessResult twiceInDir = runVyl({"eval", "-m", "fdir", "f.vyl", "./f.vyl"}, dir.path());
  EXPECT_EQ(twiceInDir.exitCode, 0) << twiceInDir.err;
  EXPECT_EQ(twiceInDir.out, "fdir/f.txt\n");
  EXPECT_EQ(runVyl({"eval", "a.vyl", "a.vyl"}, dir.path()).out, "a\n---\na\n");
  ProcessResult perModule = runVyl({"eval", "-o", "%{moduleName}.%{outputFormat}", "a.vyl", "b.vyl"}, dir.path());
  EXPECT_EQ(perModule.exitCode, 0) << perModule.err;
  EXPECT_EQ(readFile(dir.path() / "a.%{outputFormat}"), "a\n");
  EXPECT_EQ(readFile(dir.path() / "b.%{outputFormat}"), "b\n");
  ProcessResult isDir = runVyl({"eval", "-o", "out", "a.vyl"}, dir.path());
  EXPECT_EQ(isDir.exitCode, 1);
  EXPECT_NE(isDir.err.find("is a directory. Did you mean `--multiple-file-output-path`?"), std::string::npos) << isDir.err;
  // A pattern that ends in a separator names the same path: the directory is told without it.
  for (const char* pattern : {"out/", "out/.", "out//"}) {
    ProcessResult slash = runVyl({"eval", "-o", pattern, "a.vyl"}, dir.path());
    EXPECT_EQ(slash.exitCode, 1);
    EXPECT_EQ(slash.err, "Output file `" + (dir.path() / "out").string() +
                             "` is a directory. Did you mean `--multiple-file-output-path`?\n")
        << pattern;
  }
  ProcessResult stdinModule = runVyl({"eval", "-o", "x.txt", "-"}, dir.path(), textModule("x"));
  EXPECT_EQ(stdinModule.exitCode, 1);
  // Output files are named after the module's file; a `jar:` URI without the "!" after its
  // archive's URI names no entry, so the module is refused as one whose URI is malformed.
  ProcessResult noEntry = runVyl({"eval", "-o", "x.txt", "jar:file:///x.zip"}, dir.path());
  EXPECT_EQ(noEntry.exitCode, 1);
  EXPECT_EQ(noEntry.err, "–– Vyl Error ––\nModule URI `jar:file:///x.zip` has invalid syntax.\n\n"
                         "Invalid `jar:` URI (missing `!`): jar:file:///x.zip\n")
      << noEntry.err;
}

// Output that standard output cannot take is a failure, not a success with the output lost.
TEST(EvalOutputTest, AStandardOutputThatCannotBeWrittenIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  dir.write("a.vyl", textModule("a\\n"));
  dir.write("m.vyl", "output { files { [\"x.txt\"] { text = \"X\" } } }\n");
  const char* binary = std::getenv("VYL_BINARY");
  std::string vyl = binary ? binary : VYL_BINARY_DIR "/src/vyl";
  for (const char* args : {"eval a.vyl", "eval -m out m.vyl", "analyze imports a.vyl"}) {
    std::string command = "cd " + shellQuote(dir.path().string()) + " && " + shellQuote(vyl) + " " + args +
                          " >/dev/full 2>" + shellQuote((dir.path() / "err").string());
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args;
    EXPECT_NE(readFile(dir.path() / "err").find("Cannot write the output: No space left on device"), std::string::npos)
        << args << "\n" << readFile(dir.path() / "err");
  }
}

// An output path that names standard output reaches the file the shell opened for it, for
// every module, and one opened for appending keeps what it held.
TEST(EvalOutputTest, OutputToStandardOutputThatIsAFile) {
  TempDir dir;
  dir.write("a.vyl", textModule("a\\n"));
  dir.write("b.vyl", textModule("b\\n"));
  dir.write("kept.txt", "kept\n");
  const char* binary = std::getenv("VYL_BINARY");
  std::string vyl = binary ? binary : VYL_BINARY_DIR "/src/vyl";
  std::string command = "cd " + shellQuote(dir.path().string()) + " && " + shellQuote(vyl) +
                        " eval -o /dev/stdout a.vyl b.vyl >fresh.txt && " + shellQuote(vyl) +
                        " eval -o /dev/stdout a.vyl b.vyl >>kept.txt";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile(dir.path() / "fresh.txt"), "a\n---\nb\n");
  EXPECT_EQ(readFile(dir.path() / "kept.txt"), "kept\na\n---\nb\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(entry.path().extension() == ".vyl" || entry.path().extension() == ".txt") << entry.path();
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
  // A spec that names the output directory itself is the directory, whether it exists yet or not.
  for (const char* spec : {"", ".", "x/..", "/"}) {
    dir.write("itself.vyl", "output { files { [\"" + std::string(spec) + "\"] { text = \"I\" } } }\n");
    for (const char* out : {"out", "out4"}) {
      ProcessResult itself = runVyl({"eval", "-m", out, "itself.vyl"}, dir.path());
      EXPECT_EQ(itself.exitCode, 1) << spec;
      EXPECT_NE(itself.err.find("`\"" + std::string(spec) + "\"` in module `file://" + (dir.path() / "itself.vyl").string() +
                                "` resolves to file path `" + (dir.path() / out).string() + "`, which is a directory."),
                std::string::npos)
          << itself.err;
      EXPECT_EQ(itself.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out4")) << spec;
  }
  dir.write("file", "");
  for (const char* pattern : {"file", "file/", "file/."}) {
    ProcessResult notDir = runVyl({"eval", "-m", pattern, "m.vyl"}, dir.path());
    EXPECT_EQ(notDir.exitCode, 1);
    EXPECT_EQ(notDir.err, "Output path `" + (dir.path() / "file").string() + "` exists and is not a directory.\n")
        << pattern;
  }
  // Files are listed under the output directory as given while it does not exist yet, and under
  // its real path once it does.
  std::filesystem::create_directories(dir.path() / "target");
  std::filesystem::create_symlink("target", dir.path() / "via");
  ProcessResult fresh = runVyl({"eval", "-m", "via/new", "m.vyl"}, dir.path());
  EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
  EXPECT_EQ(fresh.out, "via/new/x/a.txt\nvia/new/b.txt\n");
  EXPECT_EQ(readFile(dir.path() / "target/new/b.txt"), "B");
  ProcessResult again = runVyl({"eval", "-m", "via/new", "m.vyl"}, dir.path());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, "target/new/x/a.txt\ntarget/new/b.txt\n");
}

TEST(EvalOutputTest, ExpressionsTakeThePlaceOfTheOutput) {
  TempDir dir;
  dir.write("a.vyl", "local n = 1\nfoo { bar = n }\n");
  dir.write("b.vyl", "local n = 2\nfoo { bar = n }\nr = Regex(#\"a\\d\"#)\n");
  ProcessResult two = runVyl({"eval", "-x", "foo.bar + n", "b.vyl", "a.vyl"}, dir.path());
  EXPECT_EQ(two.exitCode, 0) << two.err;
  EXPECT_EQ(two.out, "2---\n4");
  ProcessResult regex = runVyl({"eval", "-x", "r", "b.vyl"}, dir.path());
  EXPECT_EQ(regex.out, "Regex(#\"a\\d\"#)") << regex.err;
  ProcessResult text = runVyl({"eval", "-x", "output.text", "-"}, dir.path(), "output { text = \"t\" }\n");
  EXPECT_EQ(text.out, "t") << text.err;
  ProcessResult toFile = runVyl({"eval", "-x", "foo.bar", "-o", "%{moduleName}.txt", "a.vyl", "b.vyl"}, dir.path());
  EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
  EXPECT_EQ(readFile(dir.path() / "a.txt"), "1");
  EXPECT_EQ(readFile(dir.path() / "b.txt"), "2");
  ProcessResult bad = runVyl({"eval", "--color", "never", "-x", "foo.", "a.vyl"}, dir.path());
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.err.starts_with("–– Vyl Error ––\n")) << bad.err;
  EXPECT_NE(bad.err.find("repl:text"), std::string::npos) << bad.err;
  ProcessResult undefined = runVyl({"eval", "--color", "never", "-x", "nope", "a.vyl"}, dir.path());
  EXPECT_EQ(undefined.exitCode, 1);
  EXPECT_NE(undefined.err.find("Cannot find property `nope`."), std::string::npos) << undefined.err;
  // The source line is the expression as written, not the property that wraps it.
  ProcessResult failing = runVyl({"eval", "--color", "never", "-x", "n + \"x\" * 2", "a.vyl"}, dir.path());
  EXPECT_EQ(failing.exitCode, 1);
  EXPECT_NE(failing.err.find("\n1 | n + \"x\" * 2\n        ^^^^^^^\n"), std::string::npos) << failing.err;
  // So it is for an error met while the expression is built, before it runs.
  for (auto [expression, shown] :
       {std::pair{"import(\"a.vyl\")", "\n1 | import(\"a.vyl\")\n           ^^^^^^^\n"},
        {"new { local a = 1; local a = 2 }", "\n1 | new { local a = 1; local a = 2 }\n                             ^\n"}}) {
    ProcessResult building = runVyl({"eval", "--color", "never", "-x", expression, "a.vyl"}, dir.path());
    EXPECT_EQ(building.exitCode, 1);
    EXPECT_NE(building.err.find(shown), std::string::npos) << building.err;
  }
}

// A value that contains itself (a YAML alias inside its own anchor) nests without end when it
// is compared, hashed or shown: that is the user's stack overflow, reported as such, never as an
// internal fault, whether the expression runs under `-x` or inside the module's rendering.
TEST(EvalOutputTest, ValuesThatContainThemselvesOverflowAsTheUsersError) {
  TempDir dir;
  dir.write("y.vyl",
            "import \"vyl:yaml\"\nlocal p = new yaml.Parser {}\na = p.parse(\"&a [*a]\")\n"
            "b = p.parse(\"&a [*a]\")\n");
  for (const char* expression : {"a == b", "Set(a).length", "a.toString()"}) {
    ProcessResult r = runVyl({"eval", "--color", "never", "-x", expression, "y.vyl"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << expression;
    EXPECT_TRUE(r.err.starts_with("–– Vyl Error ––\nA stack overflow occurred.")) << expression << "\n" << r.err;
    EXPECT_EQ(r.err.find("bug report"), std::string::npos) << expression << "\n" << r.err;
  }
}

// An output path that names no regular file (a named pipe here; /dev/null or a terminal alike)
// is written into, not replaced by a regular file that its reader never sees.
TEST(EvalOutputTest, OutputToANamedPipeReachesItsReader) {
  TempDir dir;
  dir.write("a.vyl", "output { text = \"a\\n\" }\n");
  dir.write("b.vyl", "output { text = \"b\\n\" }\n");
  dir.write("m.vyl", "output { files { [\"pipe\"] { text = \"m\\n\" } } }\n");
  std::filesystem::create_directories(dir.path() / "files");
  for (const auto& [args, pipe, expected] : std::vector<std::tuple<std::vector<std::string>, std::string, std::string>>{
           {{"eval", "-o", "pipe", "a.vyl", "b.vyl"}, "pipe", "a\n---\nb\n"},
           {{"eval", "-m", "files", "m.vyl"}, "files/pipe", "m\n"},
           {{"analyze", "imports", "-f", "json", "-o", "pipe", "a.vyl"}, "pipe", "{"}}) {
    std::filesystem::path fifo = dir.path() / pipe;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open without waiting for a writer, so the command can open its end at once.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ProcessResult r = runVyl(args, dir.path());
    EXPECT_EQ(r.exitCode, 0) << args[1] << ": " << r.err;
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
    ::close(reader);
    EXPECT_TRUE(received.starts_with(expected)) << args[1] << ": " << received;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << args[1];
    std::filesystem::remove(fifo);
  }
}

// Files are replaced whole, through links, and never outside the chosen directory.
TEST(EvalOutputTest, OutputFilesAreWrittenSafely) {
  TempDir dir;
  dir.write("a.vyl", "output { text = \"a\\n\" }\n");
  dir.write("b.vyl", "output { text = \"b\\n\" }\n");
  dir.write("...vyl", "output { text = \"dots\" }\n");
  dir.write("old.txt", "old content that is longer");
  std::filesystem::permissions(dir.path() / "old.txt", std::filesystem::perms(0640));
  ProcessResult replaced = runVyl({"eval", "-o", "old.txt", "a.vyl"}, dir.path());
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(readFile(dir.path() / "old.txt"), "a\n");
  EXPECT_EQ(std::filesystem::status(dir.path() / "old.txt").permissions(), std::filesystem::perms(0640));
  // Two output paths that are one file through a link: the second module appends.
  std::filesystem::create_symlink("b.out", dir.path() / "a.out");
  ProcessResult linked = runVyl({"eval", "-o", "%{moduleName}.out", "a.vyl", "b.vyl"}, dir.path());
  EXPECT_EQ(linked.exitCode, 0) << linked.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "a.out"));
  EXPECT_EQ(readFile(dir.path() / "b.out"), "a\n---\nb\n");
  // A module name that is not a file name cannot climb out of the pattern's directory.
  ProcessResult dots = runVyl({"eval", "-o", "out/%{moduleName}/x.txt", "...vyl"}, dir.path());
  EXPECT_EQ(dots.exitCode, 1);
  EXPECT_NE(dots.err.find("has the name `..`, which is not a file name."), std::string::npos) << dots.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.txt"));
  // A file where a directory should be is a failure of the file system, reported with its reason.
  ProcessResult blocked = runVyl({"eval", "-o", "old.txt/x.txt", "a.vyl"}, dir.path());
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_EQ(blocked.err, "cannot create directories: Not a directory [" + (dir.path() / "old.txt").string() + "]\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
}

// A file that is rewritten, by `eval -o` or by `format -w`, stays the same file: its other
// names (hard links) see the new content, and its owner stays its owner.
TEST(EvalOutputTest, RewrittenFilesKeepTheirOtherNamesAndOwner) {
  TempDir dir;
  dir.write("a.vyl", "output { text = \"a\\n\" }\n");
  dir.write("old.txt", "old\n");
  dir.write("f.vyl", "x   =  1\n");
  std::filesystem::create_hard_link(dir.path() / "old.txt", dir.path() / "other.txt");
  std::filesystem::create_hard_link(dir.path() / "f.vyl", dir.path() / "g.vyl");
  ProcessResult eval = runVyl({"eval", "-o", "old.txt", "a.vyl"}, dir.path());
  EXPECT_EQ(eval.exitCode, 0) << eval.err;
  EXPECT_EQ(readFile(dir.path() / "other.txt"), "a\n");
  ProcessResult format = runVyl({"format", "-w", "f.vyl"}, dir.path());
  EXPECT_EQ(format.exitCode, 0) << format.err;
  EXPECT_EQ(readFile(dir.path() / "g.vyl"), "x = 1\n");
  EXPECT_EQ(std::filesystem::hard_link_count(dir.path() / "f.vyl"), 2u);

  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  const uid_t owner = 65534;  // nobody
  dir.write("theirs.txt", "old\n");
  dir.write("theirs.vyl", "y   =  2\n");
  for (const char* name : {"theirs.txt", "theirs.vyl"}) {
    ASSERT_EQ(::chown((dir.path() / name).c_str(), owner, owner), 0);
    std::filesystem::permissions(dir.path() / name, std::filesystem::perms(0604));
  }
  EXPECT_EQ(runVyl({"eval", "-o", "theirs.txt", "a.vyl"}, dir.path()).exitCode, 0);
  EXPECT_EQ(runVyl({"format", "-w", "theirs.vyl"}, dir.path()).exitCode, 0);
  EXPECT_EQ(readFile(dir.path() / "theirs.txt"), "a\n");
  EXPECT_EQ(readFile(dir.path() / "theirs.vyl"), "y = 2\n");
  for (const char* name : {"theirs.txt", "theirs.vyl"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner) << name;
    EXPECT_EQ(st.st_gid, owner) << name;
    EXPECT_EQ(st.st_mode & 07777, 0604u) << name;
  }
}

namespace {

// The words that run a command as the owner of the files in `dir` (nobody, when the tests run as
// root, since root may write any file), or nothing when there is no way to leave root.
std::optional<std::string> runAsOwner(const TempDir& dir, std::initializer_list<const char*> files) {
  if (::geteuid() != 0) return "";
  if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") != 0) return std::nullopt;
  const uid_t nobody = 65534;
  for (const char* name : files) {
    if (::chown((dir.path() / name).c_str(), nobody, nobody) != 0) return std::nullopt;
  }
  return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

}  // namespace

// A file its owner made read-only is not rewritten by its owner's `eval -o`, `analyze imports -o`
// or `format -w`: writing it is refused with the system's reason, and it keeps its content.
TEST(EvalOutputTest, ReadOnlyFilesAreNotRewritten) {
  TempDir dir;
  dir.write("a.vyl", "output { text = \"new\\n\" }\n");
  dir.write("old.txt", "old\n");
  dir.write("f.vyl", "x   =  1\n");
  std::optional<std::string> prefix = runAsOwner(dir, {"old.txt", "f.vyl"});
  if (!prefix) GTEST_SKIP() << "no way to leave root";
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0777));
  for (const char* name : {"old.txt", "f.vyl"})
    std::filesystem::permissions(dir.path() / name, std::filesystem::perms(0444));
  const char* binary = std::getenv("VYL_BINARY");
  std::string vyl = shellQuote(binary ? binary : VYL_BINARY_DIR "/src/vyl");
  std::string oldTxt = (dir.path() / "old.txt").string();
  for (auto [args, expected] : std::vector<std::pair<const char*, std::string>>{
           {" eval -o old.txt a.vyl", "Cannot write: Permission denied [" + oldTxt + "]\n"},
           {" analyze imports -o old.txt a.vyl", "Cannot write: Permission denied [" + oldTxt + "]\n"},
           {" format -w f.vyl", "IO error while reading `f.vyl`: Permission denied\nAn error occurred during formatting.\n"}}) {
    std::string command = "cd " + shellQuote(dir.path().string()) + " && " + *prefix + vyl + args + " >/dev/null 2>" +
                          shellQuote((dir.path() / "err").string());
    int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << args;
    EXPECT_EQ(readFile(dir.path() / "err"), expected) << args;
  }
  EXPECT_EQ(readFile(dir.path() / "old.txt"), "old\n");
  EXPECT_EQ(readFile(dir.path() / "f.vyl"), "x   =  1\n");
  EXPECT_EQ(std::filesystem::status(dir.path() / "f.vyl").permissions(), std::filesystem::perms(0444));
}

// A writable file in a directory that takes no new file is rewritten where it is.
TEST(EvalOutputTest, WritableFilesInALockedDirectoryAreRewritten) {
  TempDir dir;
  dir.write("a.vyl", "output { text = \"new\\n\" }\n");
  dir.write("old.txt", "old\n");
  dir.write("f.vyl", "x   =  1\n");
  std::optional<std::string> prefix = runAsOwner(dir, {"old.txt", "f.vyl"});
  if (!prefix) GTEST_SKIP() << "no way to leave root";
  const char* binary = std::getenv("VYL_BINARY");
  std::string vyl = shellQuote(binary ? binary : VYL_BINARY_DIR "/src/vyl");
  std::filesystem::path err = std::filesystem::temp_directory_path() / ("vyl-cli-err-" + std::to_string(::getpid()));
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0555));
  for (const char* args : {" eval -o old.txt a.vyl", " format -w f.vyl"}) {
    std::string command = "cd " + shellQuote(dir.path().string()) + " && " + *prefix + vyl + args + " >/dev/null 2>" +
                          shellQuote(err.string());
    int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << args;
    EXPECT_EQ(readFile(err), "") << args;
  }
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  std::filesystem::remove(err);
  EXPECT_EQ(readFile(dir.path() / "old.txt"), "new\n");
  EXPECT_EQ(readFile(dir.path() / "f.vyl"), "x = 1\n");
}

TEST(EvalOutputTest, MultipleFileOutputStaysInsideItsDirectory) {
  TempDir dir;
  TempDir elsewhere;
  dir.write("m.vyl", "output { files { [\"/x.txt\"] { text = \"X\" } } }\n");
  dir.write("link.vyl", "output { files { [\"l/f.txt\"] { text = \"F\" } } }\n");
  dir.write("dangling.vyl", "output { files { [\"d.txt\"] { text = \"D\" } } }\n");
  ProcessResult rooted = runVyl({"eval", "-m", "out", "m.vyl"}, dir.path());
  EXPECT_EQ(rooted.exitCode, 0) << rooted.err;
  EXPECT_EQ(readFile(dir.path() / "out/x.txt"), "X");
  std::filesystem::create_symlink(elsewhere.path(), dir.path() / "out/l");
  ProcessResult throughLink = runVyl({"eval", "-m", "out", "link.vyl"}, dir.path());
  EXPECT_EQ(throughLink.exitCode, 1);
  EXPECT_NE(throughLink.err.find("which is outside output directory"), std::string::npos) << throughLink.err;
  // A link to a file that does not exist yet leads outside just the same.
  std::filesystem::create_symlink(elsewhere.path() / "new.txt", dir.path() / "out/d.txt");
  ProcessResult dangling = runVyl({"eval", "-m", "out", "dangling.vyl"}, dir.path());
  EXPECT_EQ(dangling.exitCode, 1);
  EXPECT_NE(dangling.err.find("which is outside output directory"), std::string::npos) << dangling.err;
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  // Two modules whose output directories are one through links: the second entry conflicts,
  // also when the first directory does not exist yet when its module is written.
  dir.write("p.vyl", "output { files { [\"same.txt\"] { text = \"P\" } } }\n");
  dir.write("q.vyl", "output { files { [\"same.txt\"] { text = \"Q\" } } }\n");
  std::filesystem::create_directories(dir.path() / "real");
  std::filesystem::create_symlink("real", dir.path() / "p");
  std::filesystem::create_symlink("real", dir.path() / "q");
  ProcessResult viaLink = runVyl({"eval", "-m", "%{moduleName}/sub", "p.vyl", "q.vyl"}, dir.path());
  EXPECT_EQ(viaLink.exitCode, 1);
  EXPECT_NE(viaLink.err.find("resolve to the same file path `" + (dir.path() / "real/sub/same.txt").string() + "`."),
            std::string::npos)
      << viaLink.err;
  EXPECT_EQ(readFile(dir.path() / "real/sub/same.txt"), "P");
}

TEST(EvalOutputTest, ModuleDirectoryPlaceholder) {
  TempDir dir;
  dir.write("top.vyl", "output { text = \"top\" }\n");
  dir.write("sub/inner.vyl", "output { text = \"inner\" }\n");
  ProcessResult r = runVyl({"eval", "-o", "%{moduleDir}/%{moduleName}.out", "top.vyl", "sub/inner.vyl"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.path() / "top.out"), "top");
  EXPECT_EQ(readFile(dir.path() / "sub/inner.out"), "inner");
  // A working directory given with "." or ".." elements: the module's directory is relative to
  // the directory it names, so the files land beside the modules all the same.
  for (const char* workingDir : {"./sub", "sub/deeper/.."}) {
    std::filesystem::create_directories(dir.path() / "sub/deeper");
    dir.write("sub/deeper/d.vyl", "output { text = \"d\" }\n");
    ProcessResult w = runVyl({"eval", "-w", workingDir, "-o", "out/%{moduleDir}/%{moduleName}.txt", "inner.vyl",
                              "deeper/d.vyl"},
                             dir.path());
    EXPECT_EQ(w.exitCode, 0) << w.err;
    EXPECT_EQ(readFile(dir.path() / "sub/out/inner.txt"), "inner") << workingDir;
    EXPECT_EQ(readFile(dir.path() / "sub/out/deeper/d.txt"), "d") << workingDir;
    std::filesystem::remove_all(dir.path() / "sub/out");
  }
  // A module without a file path cannot fill it; nothing is evaluated or written before that.
  ProcessResult remote =
      runVyl({"eval", "-o", "%{moduleDir}/x.out", "top.vyl", "https://example.invalid/m.vyl"}, dir.path());
  EXPECT_EQ(remote.exitCode, 1);
  EXPECT_NE(remote.err.find("Cannot substitute output path placeholder `%{moduleDir}` because module "
                            "`https://example.invalid/m.vyl` does not have a file system path."),
            std::string::npos)
      << remote.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.out"));
}

// A settings module that fails reports its whole error, past a U+0000 in it.
TEST(EvalOutputTest, ASettingsErrorKeepsItsTextPastANulCharacter) {
  TempDir dir;
  dir.write("settings.vyl", "amends \"vyl:settings\"\neditor { urlScheme = throw(\"before\\u{0}after\") }\n");
  dir.write("m.vyl", "x = 1\n");
  ProcessResult r = runVyl({"eval", "--settings", "settings.vyl", "m.vyl"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(std::string("before\0after", 12)), std::string::npos) << r.err;
}

}  // namespace vyl::cli::test
