// `vyl eval` end to end: error reports and exit codes, module order and separators, output files, path checks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/cli_evaluator.h"
#include "cli/commons/cli_base_options.h"
#include "cli/commons/cli_exception.h"
#include "cli_process.h"

namespace vyl::cli::test {

TEST(EvalRunnerTest, ErrorsAreReportedWithExitCodeOne) {
  TempDir dir;
  dir.write("bad.vyl", "x = \n");
  ProcessResult bad = runVyl({"eval", "--color", "never", "bad.vyl"}, dir.path());
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.err.starts_with("–– Vyl Error ––\n")) << bad.err;
  // The default editor link of the user settings.
  EXPECT_NE(bad.err.find("(file://" + dir.path().string() + "/bad.vyl, line 1)"), std::string::npos) << bad.err;
  EXPECT_TRUE(bad.out.empty());
  ProcessResult missing = runVyl({"eval", "missing.vyl"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Cannot find module `file://" + dir.path().string() + "/missing.vyl`."),
            std::string::npos)
      << missing.err;
  // In test mode, module URIs stay as they are.
  ProcessResult testMode = runVyl({"eval", "--test-mode", "bad.vyl"}, dir.path());
  EXPECT_NE(testMode.err.find("(file://" + dir.path().string() + "/bad.vyl)"), std::string::npos) << testMode.err;
}

TEST(EvalRunnerTest, SourceModulesAreNormalisedAndSorted) {
  TempDir dir;
  commons::CliBaseOptions::Fields fields;
  fields.workingDir = dir.path();
  fields.sourceModules = {core::util::Uri::parse("b.vyl"), core::util::Uri::parse("vyl:base"),
                          core::util::Uri::parse("a.vyl"), core::util::Uri::parse("@dep/x.vyl")};
  commons::CliBaseOptions options(fields);
  std::vector<std::string> texts;
  for (const auto& uri : options.normalizedSourceModules()) texts.push_back(uri.toString());
  std::string w = "file://" + dir.path().string();
  EXPECT_EQ(texts, (std::vector<std::string>{"@dep/x.vyl", w + "/a.vyl", w + "/b.vyl", "vyl:base"}));
  // Under the working directory also when it does not exist, or is no directory: never beside it.
  for (const char* workingDir : {"missing", "a.vyl"}) {
    dir.write("a.vyl", "a = 1\n");
    fields.workingDir = dir.path() / workingDir;
    fields.sourceModules = {core::util::Uri::parse("a.vyl")};
    fields.settings = core::util::Uri::parse("s.vyl");
    commons::CliBaseOptions inside(fields);
    EXPECT_EQ(inside.normalizedSourceModules().at(0).toString(), w + "/" + workingDir + "/a.vyl");
    EXPECT_EQ(inside.normalizedSettingsModule()->toString(), w + "/" + workingDir + "/s.vyl");
  }
  ProcessResult missing = runVyl({"eval", "-w", "missing", "a.vyl"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Cannot find module `" + w + "/missing/a.vyl`."), std::string::npos) << missing.err;
}

TEST(EvalRunnerTest, ProjectFileSearchStopsAtTheRootDirectory) {
  TempDir dir;
  dir.write("VylProject", "amends \"vyl:Project\"\n");
  std::filesystem::create_directories(dir.path() / "a" / "b");
  auto found = commons::CliBaseOptions::getProjectFile(dir.path() / "a" / "b", std::nullopt);
  EXPECT_EQ(found, dir.path() / "VylProject");
  EXPECT_EQ(commons::CliBaseOptions::getProjectFile(dir.path() / "a" / "b", dir.path() / "a"), std::nullopt);
  EXPECT_EQ(commons::CliBaseOptions::getProjectFile(dir.path() / "a" / "b", dir.path()), dir.path() / "VylProject");
  // A relative root directory is no prefix of the directories above: only the first is searched.
  for (const char* relative : {"", ".", "a", ".."}) {
    EXPECT_EQ(commons::CliBaseOptions::getProjectFile(dir.path() / "a" / "b", std::filesystem::path(relative)),
              std::nullopt)
        << '"' << relative << '"';
  }
  dir.write("a/b/m.vyl", "x = 1\n");
  ProcessResult emptyRoot = runVyl({"eval", "--root-dir", "", "m.vyl"}, dir.path() / "a" / "b");
  EXPECT_EQ(emptyRoot.exitCode, 0) << emptyRoot.err;
  EXPECT_EQ(emptyRoot.out, "x = 1\n");
  // Directories given with ".." elements: the search goes up from the directory they name, never
  // into a directory below it, and a root directory named so still holds its project file.
  dir.write("c/d/VylProject", "amends \"vyl:Project\"\n");
  std::filesystem::create_directories(dir.path() / "c" / "e");
  EXPECT_EQ(commons::CliBaseOptions::getProjectFile(dir.path() / "c" / "d" / "..", dir.path() / "c"), std::nullopt);
  EXPECT_EQ(commons::CliBaseOptions::getProjectFile(dir.path() / "a" / "b", dir.path() / "a" / "b" / ".." / ".."),
            dir.path() / "VylProject");
  ProcessResult resolve = runVyl({"project", "resolve", "--root-dir", "../.."}, dir.path() / "a" / "b");
  EXPECT_EQ(resolve.exitCode, 0) << resolve.err;
  EXPECT_EQ(resolve.out, (dir.path() / "VylProject.deps.json").string() + "\n");
}

TEST(EvalRunnerTest, PathSpecs) {
  EXPECT_NO_THROW(OutputUtils::checkPathSpec("a/b c.txt"));
  EXPECT_NO_THROW(OutputUtils::checkPathSpec(""));
  for (const char* bad : {"a\\b", "a:b", "a\nb", "a|b", "a?b"}) {
    EXPECT_THROW(OutputUtils::checkPathSpec(bad), commons::CliException) << bad;
  }
  try {
    OutputUtils::checkPathSpec("x*y");
  } catch (const commons::CliException& e) {
    EXPECT_STREQ(e.what(), "Path spec `x*y` contains illegal character `*`.");
  }
  TempDir dir;
  auto [real, resolved] = CliEvaluator::resolveRealPath(dir.path(), "/x/../y");
  EXPECT_EQ(resolved, dir.path() / "y");
  EXPECT_EQ(real, dir.path() / "y");
  // A spec ending in a separator names a file all the same: the listed path has no trailing slash.
  for (const char* spec : {"sub/", "sub/a/..", "sub//"}) {
    auto [realSub, resolvedSub] = CliEvaluator::resolveRealPath(dir.path(), spec);
    EXPECT_EQ(resolvedSub.string(), (dir.path() / "sub").string()) << spec;
    EXPECT_EQ(realSub.string(), (dir.path() / "sub").string()) << spec;
  }
}

// Colour by default only on a terminal that can show it; the option overrides the convention.
TEST(EvalRunnerTest, ColourFollowsTheTerminal) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "`script` is not installed";
  TempDir dir;
  dir.write("bad.vyl", "x = \n");
  const char* binary = std::getenv("VYL_BINARY");
  std::string vyl = binary ? binary : VYL_BINARY_DIR "/src/vyl";
  // The error report of `vyl eval bad.vyl` with the given environment and options, written
  // to a terminal (`script` runs the program on one) or to a pipe.
  auto report = [&](const std::string& env, const std::string& options, bool terminal) {
    std::string command = "cd " + shellQuote(dir.path().string()) + " && " + env + " ";
    std::string run = shellQuote(vyl) + " eval " + options + " bad.vyl";
    command += terminal ? "script -qec " + shellQuote(run) + " /dev/null" : run + " 2>&1 | cat";
    command += " >" + shellQuote((dir.path() / "out").string());
    std::system(command.c_str());
    return readFile(dir.path() / "out");
  };
  auto coloured = [](const std::string& text) { return text.find("\x1b[") != std::string::npos; };
  EXPECT_TRUE(coloured(report("TERM=xterm", "", true)));
  EXPECT_FALSE(coloured(report("TERM=xterm NO_COLOR=1", "", true)));
  EXPECT_FALSE(coloured(report("TERM=dumb", "", true)));
  EXPECT_FALSE(coloured(report("TERM=xterm", "", false)));
  EXPECT_TRUE(coloured(report("TERM=xterm NO_COLOR=1", "--color always", false)));
  EXPECT_FALSE(coloured(report("TERM=xterm", "--color never", true)));
}

// The path maps of a runner, computed from its options alone.
TEST(EvalRunnerTest, OutputPathsPerModule) {
  TempDir dir;
  dir.write("a.vyl", "");
  dir.write("b.vyl", "");
  auto runner = [&](std::optional<std::string> outputPath, std::optional<std::string> directoryPath) {
    CliEvaluatorOptions options;
    commons::CliBaseOptions::Fields fields;
    fields.workingDir = dir.path();
    fields.sourceModules = {core::util::Uri::parse("b.vyl"), core::util::Uri::parse("a.vyl"),
                            core::util::Uri::parse("a.vyl")};
    options.base = commons::CliBaseOptions(fields);
    options.outputPath = std::move(outputPath);
    options.multipleFileOutputPath = std::move(directoryPath);
    return CliEvaluator(options);
  };
  CliEvaluator perModule = runner("out/%{moduleName}.txt", std::nullopt);
  EXPECT_EQ(perModule.outputFiles(),
            (std::vector<std::filesystem::path>{dir.path() / "out/a.txt", dir.path() / "out/b.txt"}));
  EXPECT_EQ(perModule.outputDirectories(), std::nullopt);
  CliEvaluator shared = runner("all.txt", std::nullopt);
  ASSERT_TRUE(shared.fileOutputPaths());
  EXPECT_EQ(shared.fileOutputPaths()->size(), 2u);
  EXPECT_EQ(shared.outputFiles(), (std::vector<std::filesystem::path>{dir.path() / "all.txt"}));
  // Multiple-file output takes precedence: the output path is not used.
  CliEvaluator both = runner("all.txt", "dirs/%{moduleName}");
  EXPECT_EQ(both.fileOutputPaths(), std::nullopt);
  EXPECT_EQ(both.outputDirectories(),
            (std::vector<std::filesystem::path>{dir.path() / "dirs/a", dir.path() / "dirs/b"}));
  EXPECT_EQ(OutputFile("x.txt", core::util::Uri::parse("file:///m.vyl")).toString(),
            "OutputFile(pathSpec=x.txt, moduleUri=file:///m.vyl)");
}

// What reaches the output stream and the output file is each module's output bytes as they
// are (text beyond ASCII included), modules without output left out, the separator between the
// others; with `-x`, the expression's text.
TEST(EvalRunnerTest, OutputBytesAreWrittenAsTheyAre) {
  TempDir dir;
  dir.write("a.vyl", "output { text = \"grüße 😀\" }\n");
  dir.write("b.vyl", "output { text = \"\" }\n");
  dir.write("c.vyl", "x = 1\n");
  auto evaluate = [&](std::optional<std::string> outputPath, std::optional<std::string> expression) {
    CliEvaluatorOptions options;
    commons::CliBaseOptions::Fields fields;
    fields.workingDir = dir.path();
    fields.sourceModules = {core::util::Uri::parse("a.vyl"), core::util::Uri::parse("b.vyl"),
                            core::util::Uri::parse("c.vyl")};
    options.base = commons::CliBaseOptions(fields);
    options.outputPath = std::move(outputPath);
    options.expression = std::move(expression);
    std::FILE* out = std::tmpfile();
    CliEvaluator(options, stdin, out).run();
    std::string written(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    return written;
  };
  EXPECT_EQ(evaluate(std::nullopt, std::nullopt), "grüße 😀---\nx = 1\n");
  EXPECT_EQ(evaluate(std::nullopt, "output.text.length"), "7---\n0---\n6");
  EXPECT_EQ(evaluate("all.txt", std::nullopt), "");
  EXPECT_EQ(readFile(dir.path() / "all.txt"), "grüße 😀---\nx = 1\n");
}

// Output paths are computed before any module is evaluated, also for modules of packages.
TEST(EvalRunnerTest, OutputPathsOfPackageModules) {
  TempDir dir;
  CliEvaluatorOptions options;
  commons::CliBaseOptions::Fields fields;
  fields.workingDir = dir.path();
  fields.sourceModules = {core::util::Uri::parse("package://example.com/p@1.0.0#/dir/m.vyl"),
                          core::util::Uri::parse("projectpackage://example.com/p@1.0.0#/n.vyl")};
  options.base = commons::CliBaseOptions(fields);
  options.outputPath = "%{moduleName}.txt";
  EXPECT_EQ(CliEvaluator(options).outputFiles(),
            (std::vector<std::filesystem::path>{dir.path() / "m.txt", dir.path() / "n.txt"}));
  ProcessResult moduleDir =
      runVyl({"eval", "-o", "%{moduleDir}/out.txt", "package://example.com/p@1.0.0#/m.vyl"}, dir.path());
  EXPECT_EQ(moduleDir.exitCode, 1);
  EXPECT_EQ(moduleDir.err, "Cannot substitute output path placeholder `%{moduleDir}` because module "
                           "`package://example.com/p@1.0.0#/m.vyl` does not have a file system path.\n");
}

TEST(EvalRunnerTest, OutputPathsOfAModuleInDependencyNotation) {
  TempDir dir;
  dir.write("dep/VylProject",
            "amends \"vyl:Project\"\npackage {\n  name = \"dep\"\n  baseUri = \"package://example.com/dep\"\n"
            "  version = \"1.0.0\"\n  packageZipUrl = \"https://example.com/dep@\\(version).zip\"\n}\n");
  dir.write("dep/m.vyl", "y = 2\n");
  dir.write("VylProject", "amends \"vyl:Project\"\ndependencies { [\"dep\"] = import(\"dep/VylProject\") }\n");
  ASSERT_EQ(runVyl({"project", "resolve"}, dir.path()).exitCode, 0);
  ProcessResult file = runVyl({"eval", "-o", "out/%{moduleName}.txt", "@dep/m.vyl"}, dir.path());
  EXPECT_EQ(file.exitCode, 0) << file.err;
  EXPECT_EQ(readFile(dir.path() / "out/m.txt"), "y = 2\n");
  ProcessResult files = runVyl({"eval", "-m", "%{moduleName}", "@dep/m.vyl"}, dir.path());
  EXPECT_EQ(files.exitCode, 0) << files.err;
  EXPECT_TRUE(files.out.empty()) << files.out;
  // Which file the module comes from is known only once it is resolved against the project.
  ProcessResult moduleDir = runVyl({"eval", "-o", "%{moduleDir}/out.txt", "@dep/m.vyl"}, dir.path());
  EXPECT_EQ(moduleDir.exitCode, 1);
  EXPECT_EQ(moduleDir.err, "Cannot substitute output path placeholder `%{moduleDir}` because module `@dep/m.vyl` "
                           "does not have a file system path.\n");
}

// Output that cannot be written is reported with the system's reason, not as a fault of the program.
// Run from a directory that was removed, a command has no working directory to resolve
// relative paths against, and says so instead of taking the root directory for it.
TEST(EvalRunnerTest, ARemovedWorkingDirectoryIsAnError) {
  TempDir dir;
  dir.write("a.vyl", "output { text = \"a\\n\" }\n");
  const char* binary = std::getenv("VYL_BINARY");
  std::string vyl = shellQuote(binary ? binary : VYL_BINARY_DIR "/src/vyl");
  std::string name = "vyl-removed-cwd-" + std::to_string(::getpid()) + ".txt";
  std::string command = "cd " + shellQuote(dir.path().string()) + " && mkdir gone && cd gone && rmdir ../gone && " + vyl +
                        " eval -o " + name + " " + shellQuote((dir.path() / "a.vyl").string()) + " 2>../err";
  int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(readFile(dir.path() / "err"), "Cannot determine the working directory: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/") / name));
  std::filesystem::remove(std::filesystem::path("/") / name);
}

TEST(EvalRunnerTest, OutputThatCannotBeWrittenIsTheUsersToFix) {
  TempDir dir;
  dir.write("a.vyl", "x = 1\n");
  dir.write("m.vyl", "output { files { [\"f.txt\"] { text = \"t\" } } }\n");
  dir.write("taken", "");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"eval", "-o", "taken/out.txt", "a.vyl"},
                                               {"eval", "-m", "taken/out", "m.vyl"},
                                               {"analyze", "imports", "-o", "taken/out.txt", "a.vyl"}}) {
    ProcessResult result = runVyl(args, dir.path());
    EXPECT_EQ(result.exitCode, 1) << args[1];
    EXPECT_EQ(result.err.find("bug report"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Not a directory"), std::string::npos) << result.err;
  }
  // A link that leads to itself: the message says what could not be done, then the reason.
  std::filesystem::create_symlink("loop", dir.path() / "loop");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"eval", "-o", "loop", "a.vyl"},
                                               {"eval", "-m", "loop", "m.vyl"},
                                               {"analyze", "imports", "-o", "loop", "a.vyl"}}) {
    ProcessResult result = runVyl(args, dir.path());
    EXPECT_EQ(result.exitCode, 1) << args[1];
    EXPECT_EQ(result.err, "Cannot resolve symbolic link: Too many levels of symbolic links [" +
                              (dir.path() / "loop").string() + "]\n")
        << args[1];
  }
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  dir.write("t.vyl", "amends \"vyl:test\"\nfacts { [\"f\"] { true } }\n");
  const char* binary = std::getenv("VYL_BINARY");
  dir.write("cmd.vyl", "extends \"vyl:Command\"\noutput { text = \"hello\\n\" }\n");
  for (const char* args : {" eval a.vyl", " test t.vyl", " run cmd.vyl"}) {
    std::string command = "cd " + shellQuote(dir.path().string()) + " && " +
                          shellQuote(binary ? binary : VYL_BINARY_DIR "/src/vyl") + args + " >/dev/full 2>err";
    int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << args;
    // Only the reason: a test module's report that cannot be written is not an error of the
    // module ("Error evaluating module"), and no host exception's trace goes with it.
    EXPECT_EQ(readFile(dir.path() / "err"), "Cannot write the output: No space left on device\n") << args;
  }
  // The other commands that print: format's texts and path lines, and the artifact paths of
  // project package (the artifacts are written; the user is never told where).
  dir.write("unformatted.vyl", "x   =  1\n");
  dir.write("p/VylProject", "amends \"vyl:Project\"\npackage {\n  name = \"p\"\n  baseUri = \"package://example.com/p\"\n"
                            "  version = \"1.0.0\"\n  packageZipUrl = \"https://example.com/p.zip\"\n}\n");
  for (auto [args, expected] : std::vector<std::pair<const char*, const char*>>{
           {" format --diff-name-only unformatted.vyl",
            "IO error while reading `unformatted.vyl`: No space left on device\nAn error occurred during formatting.\n"},
           {" format unformatted.vyl",
            "IO error while reading `unformatted.vyl`: No space left on device\nAn error occurred during formatting.\n"},
           {" project package --skip-publish-check p", "Cannot write the output: No space left on device\n"}}) {
    std::string command = "cd " + shellQuote(dir.path().string()) + " && " +
                          shellQuote(binary ? binary : VYL_BINARY_DIR "/src/vyl") + args + " >/dev/full 2>err";
    int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << args;
    EXPECT_EQ(readFile(dir.path() / "err"), expected) << args;
  }
  // project resolve writes the lock file, then names it on standard output, which fails there
  // with the system's reason.
  dir.write("r/VylProject", "amends \"vyl:Project\"\n");
  {
    std::string command = "cd " + shellQuote(dir.path().string()) + " && " +
                          shellQuote(binary ? binary : VYL_BINARY_DIR "/src/vyl") + " project resolve r >/dev/full 2>err";
    int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_EQ(readFile(dir.path() / "err"), "Failed to write to " + (dir.path() / "r" / "VylProject.deps.json").string() +
                                                ": No space left on device\n");
  }
}

TEST(EvalRunnerTest, GlobReadInAModuleWhoseResourcesCannotBeGlobbed) {
  // The pattern is named as written, not as resolved against the module.
  TempDir dir;
  dir.write("mp/m.vyl", "x = read*(\"*.txt\")\n");
  ProcessResult result = runVyl({"eval", "--color", "never", "--module-path", "mp", "modulepath:/m.vyl"}, dir.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Cannot expand glob pattern `*.txt` because scheme `modulepath` is not globbable."),
            std::string::npos)
      << result.err;
}

TEST(EvalRunnerTest, ArchiveEntryPathsAreNormalised) {
  TempDir dir;
  std::string zip = (dir.path() / "x.zip").string();
  std::string make = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr('m.vyl', 'v = 1'); "
                     "z.writestr('sub/s.vyl', 'w = 2'); z.close()\" '" + zip + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::string jar = "jar:file:" + zip + "!";
  dir.write("main.vyl", "a = import(\"" + jar + "/sub/../m.vyl\").v\nb = import(\"" + jar + "/./sub//s.vyl\").w\n");
  ProcessResult result = runVyl({"eval", "--color", "never", "main.vyl"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "a = 1\nb = 2\n");
  // The allowlist sees the entry that is read, not the spelling that led there.
  ProcessResult refused = runVyl(
      {"eval", "--color", "never", "--allowed-modules", "file:,vyl:," + jar + "/sub/", "main.vyl"}, dir.path());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Refusing to load module `" + jar + "/m.vyl` because it does not match any entry in the "
                             "module allowlist (`--allowed-modules`)."),
            std::string::npos)
      << refused.err;
  // A ".." in the archive's own path leaves the directory the allowlist names.
  dir.write("d/up.vyl", "v = import(\"jar:file://" + dir.path().string() + "/d/../x.zip!/m.vyl\").v\n");
  ProcessResult climbed = runVyl(
      {"eval", "--color", "never", "--allowed-modules", "file:,vyl:,jar:file://" + dir.path().string() + "/d/", "d/up.vyl"},
      dir.path());
  EXPECT_EQ(climbed.exitCode, 1) << climbed.out;
  EXPECT_NE(climbed.err.find("Refusing to load module `" + jar + "/m.vyl` because it does not match any entry in the "
                             "module allowlist (`--allowed-modules`)."),
            std::string::npos)
      << climbed.err;
}

// An archive on the module path is the file it is, however the module path writes it: a jar:
// URI of that file, through a link to it or not, names the modules of the module path, before
// and after the module path has opened the archive.
TEST(EvalRunnerTest, AnArchiveOnTheModulePathIsOneArchiveHoweverItIsWritten) {
  TempDir dir;
  std::string root = std::filesystem::canonical(dir.path()).string();
  std::string zip = root + "/lib.zip";
  std::string make = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr('m.vyl', 'class C'); "
                     "z.close()\" '" + zip + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::filesystem::create_symlink("lib.zip", root + "/link.zip");
  std::filesystem::create_directory(root + "/sub");
  // Read as a jar: URI first, then found on the module path: one module, by its real location.
  dir.write("first.vyl", "same = import(\"jar:file://" + zip + "!/m.vyl\").C == import(\"modulepath:/m.vyl\").C\n");
  // Found on the module path first, then named through a link: the module path's module.
  dir.write("then.vyl",
            "import \"vyl:reflect\"\n"
            "same = import(\"modulepath:/m.vyl\").C == import(\"jar:file://" + root + "/link.zip!/m.vyl\").C\n"
            "uri = reflect.Module(import(\"jar:file://" + root + "/sub/../link.zip!/m.vyl\")).uri\n");
  for (const char* modulePath : {"lib.zip", "./lib.zip", "sub/../lib.zip", "link.zip"}) {
    ProcessResult first = runVyl({"eval", "--color", "never", "--module-path", modulePath, "first.vyl"}, root);
    EXPECT_EQ(first.exitCode, 0) << modulePath << "\n" << first.err;
    EXPECT_EQ(first.out, "same = true\n") << modulePath;
    ProcessResult then = runVyl({"eval", "--color", "never", "--module-path", modulePath, "then.vyl"}, root);
    EXPECT_EQ(then.exitCode, 0) << modulePath << "\n" << then.err;
    EXPECT_EQ(then.out, "same = true\nuri = \"modulepath:/m.vyl\"\n") << modulePath;
  }
}

TEST(EvalRunnerTest, LibraryModulesLoadFromSourceWhateverTheSchemesCase) {
  // Scheme case does not change which module a URI names: a library module that is read from
  // its source may define external members under "VYL:" too, and is the very module of "vyl:".
  TempDir dir;
  dir.write("main.vyl",
            "a = import(\"VYL:json\") == import(\"vyl:json\")\n"
            "b = import(\"Vyl:yaml\").getClass() == import(\"vyl:yaml\").getClass()\n");
  ProcessResult result =
      runVyl({"eval", "--color", "never", "--allowed-modules", "VYL:,Vyl:,vyl:,file:", "main.vyl"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "a = true\nb = true\n");
}

TEST(EvalRunnerTest, EscapedDotSegmentsStayInsideTheAllowLists) {
  // "%2E%2E" names the parent as ".." does, so the allowlists see where it leads.
  TempDir dir;
  dir.write("secret.txt", "secret");
  dir.write("secret.vyl", "v = \"secret\"\n");
  std::string d = "file://" + (dir.path() / "d").string() + "/";
  dir.write("d/read.vyl", "v = read(\"" + d + "%2E%2E/secret.txt\").text\n");
  dir.write("d/import.vyl", "v = import(\"" + d + "%2e%2E/secret.vyl\").v\n");
  std::string up = "file:" + dir.path().string() + "/secret.";
  for (auto [module, refusal] :
       {std::pair{"read", "Refusing to read resource `" + up + "txt` because it does not match any entry in the resource allowlist"},
        {"import", "Refusing to load module `" + up + "vyl` because it does not match any entry in the module allowlist"}}) {
    ProcessResult r = runVyl({"eval", "--color", "never", "--allowed-modules", "vyl:," + d, "--allowed-resources", "prop:," + d,
                              std::string("d/") + module + ".vyl"},
                             dir.path());
    EXPECT_EQ(r.exitCode, 1) << module << r.out;
    EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
  }
}

TEST(EvalRunnerTest, EscapedSlashesDoNotClimbOutOfTheAllowLists) {
  // "..%2F" is one segment of the URI, which the allowlist prefix covers, but the decoded path
  // would climb to the parent; the read fails instead of reaching the file outside.
  TempDir dir;
  dir.write("secret.txt", "secret");
  dir.write("d/inside.txt", "inside");
  std::string d = "file://" + (dir.path() / "d").string() + "/";
  for (std::string escaped : {"..%2Fsecret.txt", "%2E%2E%2fsecret.txt", "x%2F..%2F..%2Fsecret.txt"}) {
    dir.write("d/read.vyl", "v = read(\"" + d + escaped + "\").text\n");
    ProcessResult r =
        runVyl({"eval", "--color", "never", "--allowed-resources", "prop:," + d, "d/read.vyl"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << escaped << r.out;
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("I/O error reading resource `" + d + escaped + "`."), std::string::npos) << r.err;
  }
  // An escaped slash between plain names still names the file it spells.
  dir.write("d/sub/inner.txt", "inner");
  dir.write("d/read.vyl", "v = read(\"" + d + "sub%2Finner.txt\").text\n");
  ProcessResult r = runVyl({"eval", "--color", "never", "--allowed-resources", "prop:," + d, "d/read.vyl"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "v = \"inner\"\n");
}

TEST(EvalRunnerTest, DotSegmentsOfAGlobStayInsideTheAllowLists) {
  // A glob written as a URI climbs out of the allowed directory with "..": neither its listing
  // nor the test of a name without wildcards may reach the directory the allowlists refuse.
  TempDir dir;
  dir.write("out/secret.txt", "secret");
  dir.write("out/secret.vyl", "v = 1\n");
  dir.write("d/inside.txt", "inside");
  std::string d = "file:" + (dir.path() / "d").string() + "/";
  std::string out = "file:" + (dir.path() / "out").string() + "/";
  // The module itself is named with an empty authority, "file:///".
  std::string modules = "vyl:,file://" + (dir.path() / "d").string() + "/," + d;
  for (auto [glob, refused] :
       {std::pair{"read*(\"" + d + "../out/*\").keys", "Refusing to read resource `" + out + "` because"},
        {"read*(\"file://" + (dir.path() / "d").string() + "/sub/../../out/*\").keys",
         "Refusing to read resource `" + out + "` because"},
        {"read*(\"" + d + "../out/secret.txt\").keys", "Refusing to read resource `" + out + "secret.txt` because"},
        {"import*(\"" + d + "../out/*.vyl\").keys", "Refusing to load module `" + out + "` because"}}) {
    dir.write("d/glob.vyl", "v = " + glob + "\n");
    ProcessResult r = runVyl({"eval", "--color", "never", "--allowed-modules", modules, "--allowed-resources",
                              "prop:," + d, "d/glob.vyl"},
                             dir.path());
    EXPECT_EQ(r.exitCode, 1) << glob << r.out;
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(refused), std::string::npos) << r.err;
  }
  // Segments that stay inside still list what they name.
  dir.write("d/glob.vyl", "v = read*(\"" + d + "sub/../*.txt\").keys.length\n");
  ProcessResult r = runVyl({"eval", "--color", "never", "--allowed-modules", modules, "--allowed-resources",
                            "prop:," + d, "d/glob.vyl"},
                           dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "v = 1\n");
}

TEST(EvalRunnerTest, LogLinesThatCannotBeWrittenDoNotStopTheEvaluation) {
  // Standard error is a pipe whose reader is gone before the first trace line: the lines are
  // lost, but the module's output is still written and the command succeeds.
  TempDir dir;
  dir.write("trace.vyl", "a = trace(1)\nb = trace(\"two\")\n");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const char* binary = std::getenv("VYL_BINARY");
  std::string vyl = binary ? binary : VYL_BINARY_DIR "/src/vyl";
  std::string module = (dir.path() / "trace.vyl").string();
  std::string out = (dir.path() / "out").string();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(fds[1], 2);
    int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 1);
    ::execl(vyl.c_str(), vyl.c_str(), "eval", module.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(dir.path() / "out"), "a = 1\nb = \"two\"\n");
}

TEST(EvalRunnerTest, FileNamesKeepTheirUnicodeForm) {
  // "é" decomposed (e, U+0301) and composed: two files, each read under the name it has.
  TempDir dir;
  dir.write("d/e\xCC\x81.txt", "decomposed");
  dir.write("d/\xC3\xA9.txt", "composed");
  dir.write("main.vyl",
            "globbed = read*(\"d/*.txt\").toMap().values.map((r) -> r.text)\n"
            "decomposed = read(\"d/e\xCC\x81.txt\").text\n"
            "composed = read(\"d/\xC3\xA9.txt\").text\n");
  ProcessResult result = runVyl({"eval", "--color", "never", "main.vyl"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "globbed = List(\"decomposed\", \"composed\")\ndecomposed = \"decomposed\"\ncomposed = \"composed\"\n");
}

// A module path given with a final or doubled separator names the file without it: the module's
// URI is the file's, its relative imports find its siblings, and its name is the file's.
TEST(EvalRunnerTest, ModulePathsWithExtraSeparatorsNameTheFile) {
  TempDir dir;
  dir.write("d/sib.vyl", "w = \"sibling\"\n");
  dir.write("d/m.vyl",
            "import \"vyl:reflect\"\nimport \"sib.vyl\"\n"
            "uri = reflect.Module(module).uri\nname = reflect.Module(module).name\nw = sib.w\n");
  std::string expected = "uri = \"file://" + dir.path().string() + "/d/m.vyl\"\nname = \"m\"\nw = \"sibling\"\n";
  for (const std::string& arg :
       std::vector<std::string>{"d/m.vyl/", "d//m.vyl", "./d///m.vyl//", dir.path().string() + "/d//m.vyl/"}) {
    ProcessResult result = runVyl({"eval", "--color", "never", arg}, dir.path());
    EXPECT_EQ(result.exitCode, 0) << arg << "\n" << result.err;
    EXPECT_EQ(result.out, expected) << arg;
  }
}

// Texts that the command line itself prints and then ends with success: the version, help pages
// (asked for, or shown for a group without its subcommand) and completion scripts. Standard
// output that cannot take them is a failure, as it is for every command's own output.
TEST(EvalRunnerTest, HelpAndVersionThatCannotBeWrittenAreFailures) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const char* binary = std::getenv("VYL_BINARY");
  for (const char* args : {" --version", " --help", "", " eval --help", " project", " shell-completion bash",
                           " run --help"}) {
    std::string command = "cd " + shellQuote(dir.path().string()) + " && " +
                          shellQuote(binary ? binary : VYL_BINARY_DIR "/src/vyl") + args + " >/dev/full 2>err";
    int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << args;
    EXPECT_EQ(readFile(dir.path() / "err"), "Cannot write the output: No space left on device\n") << args;
  }
}

// A socket, which cannot be opened as a file, is an I/O error with the system's reason, for a
// module and for a resource.
TEST(EvalRunnerTest, SocketsAmongModulesAndResources) {
  TempDir dir;
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir.path() / "sock.vyl").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string reason = "IoError: " + socketPath + " (" + std::strerror(ENXIO) + ")";
  for (const auto& [expression, message] :
       std::vector<std::pair<std::string, std::string>>{{"import(\"sock.vyl\")", "I/O error loading module `file://"},
                                                        {"read(\"sock.vyl\")", "I/O error reading resource `file://"}}) {
    dir.write("socket.vyl", "x = " + expression + "\n");
    ProcessResult socketRead = runVyl({"eval", "--color", "never", "socket.vyl"}, dir.path());
    EXPECT_EQ(socketRead.exitCode, 1);
    EXPECT_NE(socketRead.err.find(message + socketPath + "`.\n" + reason + "\n"), std::string::npos) << socketRead.err;
  }
  ::close(sock);
}

// Under a root directory, only a file that is not there reads as missing: a loop of links is a
// failure to read, for `read?` as for an import. A path through a plain file stays missing.
TEST(EvalRunnerTest, RootDirectoryTellsAFailedReadFromAMissingFile) {
  TempDir dir;
  std::filesystem::create_symlink("loop2", dir.path() / "loop1");
  std::filesystem::create_symlink("loop1", dir.path() / "loop2");
  dir.write("plain.txt", "x");
  const std::string root = std::filesystem::canonical(dir.path()).string();
  const std::string loop = root + "/loop1";
  const std::string reason = "IoError: " + loop + ": " + std::strerror(ELOOP) + "\n";
  struct Case {
    std::string expression, expected;
  };
  for (const Case& c : {Case{"read?(\"loop1\")", "I/O error reading resource `file://" + loop + "`.\n" + reason},
                        Case{"import(\"loop1\")", "I/O error loading module `file://" + loop + "`.\n" + reason},
                        Case{"read?(\"none.txt\")", ""}, Case{"read?(\"plain.txt/x\")", ""}}) {
    dir.write("m.vyl", "x = " + c.expression + "\n");
    ProcessResult r = runVyl({"eval", "--color", "never", "--root-dir", root, "m.vyl"}, dir.path());
    if (c.expected.empty()) {
      EXPECT_EQ(r.exitCode, 0) << c.expression << r.err;
      EXPECT_EQ(r.out, "x = null\n") << c.expression;
    } else {
      EXPECT_EQ(r.exitCode, 1) << c.expression;
      EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.expression << r.err;
    }
  }
}

}  // namespace vyl::cli::test
