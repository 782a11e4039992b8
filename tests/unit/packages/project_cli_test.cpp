// `vyl eval` inside a project, through the built program: project settings, `@name` imports and the lock file checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../cli/cli_process.h"
#include "core/packages/package_zip.h"

namespace vyl::cli::test {
namespace {

// The project file of the package `name`, published under example.com unless `baseUri` says
// otherwise, with `rest` (its dependencies, say) after the package block.
std::string packageProject(const std::string& name, const std::string& rest = "",
                           const std::string& version = "1.0.0", const std::string& baseUri = "") {
  return "amends \"vyl:Project\"\npackage {\n  name = \"" + name + "\"\n  baseUri = \"" +
         (baseUri.empty() ? "package://example.com/" + name : baseUri) + "\"\n  version = \"" + version +
         "\"\n  packageZipUrl = \"https://example.com/" + name + "@\\(version).zip\"\n}\n" + rest;
}

const std::string kLibProject = packageProject("lib");

std::string lockFile(const std::string& version, const std::string& type = "local") {
  return R"({"schemaVersion": 1, "resolvedDependencies": {"package://example.com/lib@1": {"type": ")" + type +
         R"(", "uri": "projectpackage://example.com/lib@)" + version + R"(", "path": "../lib", "checksums": {"sha256": "x"}}}})";
}

class ProjectCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("lib/VylProject", kLibProject);
    dir.write("lib/x.vyl", "name = \"from lib\"\n");
    dir.write("app/VylProject", R"(amends "vyl:Project"
dependencies { ["lib"] = import("../lib/VylProject") }
evaluatorSettings { externalProperties { ["greeting"] = "hi" } }
)");
    dir.write("app/sub/m.vyl", "import \"@lib/x.vyl\" as lib\ngreeting = read(\"prop:greeting\")\nname = lib.name\n");
    dir.write("app/sub/plain.vyl", "greeting = read(\"prop:greeting\")\n");
  }
  ProcessResult eval(const std::vector<std::string>& extra, const std::string& module) {
    std::vector<std::string> args{"eval", "--color", "never"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(module);
    return runVyl(args, dir.path() / "app" / "sub");
  }
  TempDir dir;
};

TEST_F(ProjectCliTest, SettingsOfTheEnclosingProjectApply) {
  ProcessResult r = eval({}, "plain.vyl");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "greeting = \"hi\"\n");
  ProcessResult omitted = eval({"--omit-project-settings"}, "plain.vyl");
  EXPECT_EQ(omitted.exitCode, 1);
  EXPECT_NE(omitted.err.find("prop:greeting"), std::string::npos) << omitted.err;
  ProcessResult given = eval({"-p", "greeting=hello"}, "plain.vyl");
  EXPECT_EQ(given.out, "greeting = \"hello\"\n") << given.err;
  EXPECT_EQ(eval({"--no-project"}, "plain.vyl").exitCode, 1);
}

TEST_F(ProjectCliTest, LocalDependencyThroughTheLockFile) {
  dir.write("app/VylProject.deps.json", lockFile("1.0.0"));
  ProcessResult r = eval({}, "m.vyl");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "greeting = \"hi\"\nname = \"from lib\"\n");
  ProcessResult noProject = eval({"--no-project"}, "m.vyl");
  EXPECT_NE(noProject.err.find("Cannot resolve dependency because there is no project found."), std::string::npos)
      << noProject.err;
}

TEST_F(ProjectCliTest, ALongChainOfLocalProjectsResolvesAndEvaluates) {
  // Each project depends on the next; reading and walking the chain nests as deep as it is long.
#ifdef VYL_SANITIZED
  const int length = 300;  // the instrumented build walks a long chain too slowly for a test
#else
  const int length = 5000;
#endif
  const std::string last = "p" + std::to_string(length - 1);
  for (int i = 0; i < length; ++i) {
    std::string next = i + 1 < length ? "dependencies { [\"next\"] = import(\"../p" + std::to_string(i + 1) + "/VylProject\") }\n" : "";
    dir.write("chain/p" + std::to_string(i) + "/VylProject", packageProject("p" + std::to_string(i), next));
  }
  dir.write("chain/p" + std::to_string(length - 1) + "/x.vyl", "name = \"last\"\n");
  dir.write("chain/p0/m.vyl", "name = 1\n");
  ProcessResult resolved = runVyl({"project", "resolve", "--color", "never"}, dir.path() / "chain" / "p0");
  ASSERT_EQ(resolved.exitCode, 0) << resolved.err;
  std::string lock = readFile(dir.path() / "chain" / "p0" / "VylProject.deps.json");
  EXPECT_NE(lock.find("\"package://example.com/" + last + "@1\": {\n      \"type\": \"local\""), std::string::npos);
  EXPECT_NE(lock.find("\"path\": \"../" + last + "\""), std::string::npos);
  ProcessResult evaluated = runVyl({"eval", "--color", "never", "m.vyl"}, dir.path() / "chain" / "p0");
  EXPECT_EQ(evaluated.exitCode, 0) << evaluated.err;
  EXPECT_EQ(evaluated.out, "name = 1\n");
}

TEST_F(ProjectCliTest, LocalDependencyFilesKeepTheEmptyAuthorityOfTheProject) {
  // The project is "file:///...", so its dependency's files are too: that is the form an
  // allow-list for the tree is written in, and the URI a read reports.
  dir.write("app/VylProject.deps.json", lockFile("1.0.0"));
  dir.write("app/sub/i.vyl", "import \"@lib/x.vyl\" as lib\nname = lib.name\n");
  dir.write("app/sub/r.vyl", "uri = read(\"@lib/x.vyl\").uri\n");
  std::string tree = "file://" + dir.path().string() + "/";
  ProcessResult imported = eval({"--allowed-modules", tree + ",vyl:,projectpackage:"}, "i.vyl");
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out, "name = \"from lib\"\n") << imported.err;
  ProcessResult read = eval({"--allowed-resources", tree + ",prop:,projectpackage:"}, "r.vyl");
  EXPECT_EQ(read.out, "uri = \"" + tree + "lib/x.vyl\"\n") << read.err;
}

TEST_F(ProjectCliTest, ALocalProjectInADirectoryWhoseNameHoldsAColon) {
  // Its files are paths below the project, though the first name (`c:d`) reads like a scheme.
  dir.write("app/c:d/VylProject", kLibProject);
  dir.write("app/c:d/x.vyl", "name = \"from c:d\"\n");
  dir.write("app/VylProject", "amends \"vyl:Project\"\ndependencies { [\"lib\"] = import(\"./c:d/VylProject\") }\n");
  dir.write("app/VylProject.deps.json",
            R"({"schemaVersion": 1, "resolvedDependencies": {"package://example.com/lib@1": {"type": "local", )"
            R"("uri": "projectpackage://example.com/lib@1.0.0", "path": "c:d"}}})");
  dir.write("app/sub/i.vyl", "import \"@lib/x.vyl\" as lib\nname = lib.name\n");
  dir.write("app/sub/r.vyl", "name = read(\"@lib/x.vyl\").text\n");
  ProcessResult imported = eval({}, "i.vyl");
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out, "name = \"from c:d\"\n") << imported.err;
  ProcessResult read = eval({}, "r.vyl");
  EXPECT_EQ(read.out, "name = \"\"\"\n  name = \"from c:d\"\n  \n  \"\"\"\n") << read.err;
}

TEST_F(ProjectCliTest, ImportAnalysisExpandsAGlobInDependencyNotation) {
  // as the evaluation of the same import does: through the dependency, not the importing file's scheme
  dir.write("app/VylProject.deps.json", lockFile("1.0.0"));
  dir.write("app/sub/g.vyl", "lib = import*(\"@lib/*.vyl\")\n");
  ProcessResult evaluated = eval({}, "g.vyl");
  EXPECT_EQ(evaluated.out, "lib {\n  [\"@lib/x.vyl\"] {\n    name = \"from lib\"\n  }\n}\n") << evaluated.err;
  ProcessResult r = runVyl({"analyze", "imports", "-f", "json", "g.vyl"}, dir.path() / "app" / "sub");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"projectpackage://example.com/lib@1.0.0#/x.vyl\": \"file://" + (dir.path() / "lib" / "x.vyl").string() +
                       "\""),
            std::string::npos)
      << r.out;
}

TEST_F(ProjectCliTest, AGlobInDependencyNotationWithoutWildcardsNamesTheDependencysFile) {
  dir.write("app/VylProject.deps.json", lockFile("1.0.0"));
  dir.write("app/sub/g.vyl",
            "imported = import*(\"@lib/x.vyl\").toMap().values.map((m) -> m.name)\n"
            "listed = read*(\"@lib/x.vyl\").keys.toList()\n"
            "missing = read*(\"@lib/none.vyl\").keys.toList()\n");
  ProcessResult r = eval({}, "g.vyl");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "imported = List(\"from lib\")\nlisted = List(\"@lib/x.vyl\")\nmissing = List()\n");
  ProcessResult analyzed = runVyl({"analyze", "imports", "-f", "json", "g.vyl"}, dir.path() / "app" / "sub");
  EXPECT_EQ(analyzed.exitCode, 0) << analyzed.err;
  EXPECT_NE(analyzed.out.find("\"projectpackage://example.com/lib@1.0.0#/x.vyl\": \"file://" +
                              (dir.path() / "lib" / "x.vyl").string() + "\""),
            std::string::npos)
      << analyzed.out;
}

TEST_F(ProjectCliTest, LockFileProblemsTellTheUserToResolve) {
  std::string lockUri = "file://" + (dir.path() / "app" / "VylProject.deps.json").string();
  struct Case {
    std::optional<std::string> lock;
    std::string message;
  };
  const Case cases[] = {
      {std::nullopt, "Encountered an error when attempting to load `VylProject.deps.json` at `" + lockUri + "`."},
      {"{", "Cannot resolve dependency because file `" + lockUri + "` is malformed."},
      {R"({"schemaVersion": 3, "resolvedDependencies": {}})", "Unsupported schemaVersion for `VylProject.deps.json`: 3."},
      {R"({"schemaVersion": 1, "resolvedDependencies": {}})",
       "Did not find a resolved dependency for package `package://example.com/lib@1.0.0`."},
      {lockFile("1.0.1"), "Project `file://" + (dir.path() / "app" / "VylProject").string() +
                              "` declares a dependency on a local package whose version doesn't match"},
      {lockFile("0.9.0", "remote"), "declares a dependency on a package that is newer than what is declared"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.path() / "app" / "VylProject.deps.json");
    if (c.lock) dir.write("app/VylProject.deps.json", *c.lock);
    ProcessResult r = eval({}, "m.vyl");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
  }
  // A missing lock file: what failed, then what to do about it.
  std::filesystem::remove(dir.path() / "app" / "VylProject.deps.json");
  ProcessResult missing = eval({}, "m.vyl");
  EXPECT_NE(missing.err.find("`.\nNoSuchFileError: " + (dir.path() / "app" / "VylProject.deps.json").string() + "\n"),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("\nTry running `vyl project resolve` within the project directory"), std::string::npos)
      << missing.err;
}

TEST_F(ProjectCliTest, APackageWithNoMetadataAddressIsTheUsersError) {
  // The metadata address is the package URI's decoded path under https:, and a space or U+0000
  // written with `%` makes none: the commands say so, with the whole address, before any download.
  dir.write("odd/VylProject", "amends \"vyl:Project\"\ndependencies { [\"x\"] { uri = \"package://example.com/my%20lib@1.0.0\" } }\n");
  ProcessResult resolve = runVyl({"project", "resolve", "odd"}, dir.path());
  EXPECT_EQ(resolve.exitCode, 1);
  EXPECT_EQ(resolve.err, "Illegal character in path at index 22: https://example.com/my lib@1.0.0\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "odd" / "VylProject.deps.json"));
  ProcessResult download = runVyl({"download-package", "--cache-dir", (dir.path() / "cache").string(),
                                   "package://example.com/lib%00@1.0.0"},
                                  dir.path());
  EXPECT_EQ(download.exitCode, 1);
  EXPECT_EQ(download.err, std::string("Illegal character in path at index 23: https://example.com/lib\0@1.0.0\n", 70));
  // the check that the version is not yet published asks the same address, after the artifacts
  dir.write("spaced/VylProject", packageProject("spaced", "", "1.0.0", "package://example.com/my%20lib"));
  ProcessResult package = runVyl({"project", "package", "spaced"}, dir.path());
  EXPECT_EQ(package.exitCode, 1);
  EXPECT_EQ(package.err, "Illegal character in path at index 22: https://example.com/my lib@1.0.0\n");
}

TEST_F(ProjectCliTest, ACaCertificateFileThatCannotBeReadIsTheUsersError) {
  // The HTTP client reads its certificates before its first request, so nothing is sent.
  dir.write("odd/VylProject", "amends \"vyl:Project\"\ndependencies { [\"x\"] { uri = \"package://example.com/x@1.0.0\" } }\n");
  dir.write("bad.pem", "no certificate here\n");
  std::string missing = (dir.path() / "missing.pem").string();
  ProcessResult resolve = runVyl({"project", "resolve", "--ca-certificates", missing, "odd"}, dir.path());
  EXPECT_EQ(resolve.exitCode, 1);
  EXPECT_EQ(resolve.err, "Cannot find CA certificate file `" + missing + "`.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "odd" / "VylProject.deps.json"));
  ProcessResult package = runVyl({"project", "package", "--ca-certificates", (dir.path() / "bad.pem").string(), "lib"},
                                 dir.path());
  EXPECT_EQ(package.exitCode, 1);
  EXPECT_EQ(package.err.rfind("Error parsing CA certificate file `" + (dir.path() / "bad.pem").string() + "`", 0), 0u)
      << package.err;
}

TEST_F(ProjectCliTest, PackagingShipsTheFilesThatLinksLeadTo) {
  // A link to a file of the project ships that file under the link's name; a link that leads
  // nowhere (to nothing, or round in a loop) names no file, and neither does one out of the project.
  namespace fs = std::filesystem;
  dir.write("lib/sub/b.vyl", "y = 2\n");
  dir.write("secret.txt", "secret");
  fs::create_symlink("sub/b.vyl", dir.path() / "lib" / "alias.vyl");
  fs::create_symlink("missing.vyl", dir.path() / "lib" / "dangling.vyl");
  fs::create_symlink("loop.vyl", dir.path() / "lib" / "loop.vyl");
  fs::create_symlink("../secret.txt", dir.path() / "lib" / "out.txt");
  ProcessResult r = runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string zip = readFile(dir.path() / ".out" / "lib@1.0.0" / "lib@1.0.0.zip");
  for (const char* shipped : {"alias.vyl", "sub/b.vyl", "x.vyl"}) EXPECT_NE(zip.find(shipped), std::string::npos) << shipped;
  for (const char* left : {"dangling.vyl", "loop.vyl", "out.txt"}) EXPECT_EQ(zip.find(left), std::string::npos) << left;
}

TEST_F(ProjectCliTest, PackagingWithALockFileOlderThanTheDeclarationsIsRefused) {
  // The metadata would name the older version that the lock file holds, which evaluating the
  // project itself refuses.
  dir.write("rem/VylProject",
            packageProject("rem", "dependencies { [\"lib\"] { uri = \"package://example.com/lib@1.2.0\" } }\n"));
  std::string projectFile = "file://" + (dir.path() / "rem" / "VylProject").string();
  dir.write("rem/VylProject.deps.json", lockFile("1.1.0", "remote"));
  ProcessResult stale = runVyl({"project", "package", "rem", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(stale.exitCode, 1);
  EXPECT_EQ(stale.err, "Unexpected error resolving packages for project " + projectFile + ".\n\nProject `" + projectFile +
                           "` declares a dependency on a package that is newer than what is declared in "
                           "`VylProject.deps.json`.\n\nDeclared: `package://example.com/lib@1.2.0`\nResolved: "
                           "`package://example.com/lib@1.1.0`\n\nRun `vyl project resolve` to update resolved dependencies.\n")
      << stale.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".out" / "rem@1.0.0" / "rem@1.0.0"));
  // a newer version in the lock file is what resolution chose: it is published
  dir.write("rem/VylProject.deps.json", lockFile("1.3.0", "remote"));
  ProcessResult newer = runVyl({"project", "package", "rem", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(newer.exitCode, 0) << newer.err;
  EXPECT_NE(readFile(dir.path() / ".out" / "rem@1.0.0" / "rem@1.0.0").find("\"uri\": \"package://example.com/lib@1.3.0\""),
            std::string::npos);
  // a local project that the lock file holds as an older published version
  dir.write("lib/VylProject", packageProject("lib", "", "1.2.0"));
  dir.write("app/VylProject", packageProject("app", "dependencies { [\"lib\"] = import(\"../lib/VylProject\") }\n"));
  dir.write("app/VylProject.deps.json", lockFile("1.1.0", "remote"));
  ProcessResult local = runVyl({"project", "package", "app", "lib", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(local.exitCode, 1);
  EXPECT_NE(local.err.find("Declared: `package://example.com/lib@1.2.0`\nResolved: `package://example.com/lib@1.1.0`"),
            std::string::npos)
      << local.err;
}

TEST_F(ProjectCliTest, AFileNameThatIsNotUtf8IsNotPackaged) {
  // The archive would claim UTF-8 for the name and could then not be opened at all.
  namespace fs = std::filesystem;
  dir.write("lib/caf\xc3\xa9.vyl", "x = 1\n");
  dir.write("lib/bad\xff.txt", "x");
  ProcessResult r = runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Cannot package file `" + (dir.path() / "lib").string() +
                       "/bad\xef\xbf\xbd.txt`, because its name is not valid UTF-8.\n");
  EXPECT_FALSE(fs::exists(dir.path() / ".out"));
  // left out, it is no matter
  dir.write("lib/VylProject", std::string(kLibProject).replace(kLibProject.rfind('}'), 1, "  exclude { \"bad*\" }\n}"));
  ProcessResult excluded = runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(excluded.exitCode, 0) << excluded.err;
  EXPECT_NE(readFile(dir.path() / ".out" / "lib@1.0.0" / "lib@1.0.0.zip").find("caf\xc3\xa9.vyl"), std::string::npos);
}

TEST_F(ProjectCliTest, AModuleThatIsNotUtf8IsNotPackaged) {
  // Importing it fails, so the package would ship a module that no one can load.
  namespace fs = std::filesystem;
  dir.write("lib/bad.vyl", "x = \"caf\xe9\"\n");
  dir.write("lib/data.txt", "caf\xe9");  // a resource is shipped as the bytes it is
  ProcessResult eval = runVyl({"eval", "--no-project", "lib/bad.vyl"}, dir.path());
  EXPECT_NE(eval.err.find("Malformed UTF-8 input at byte offset 8"), std::string::npos) << eval.err;
  ProcessResult r = runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, (dir.path() / "lib" / "bad.vyl").string() + " (Malformed UTF-8 input at byte offset 8)\n");
  EXPECT_FALSE(fs::exists(dir.path() / ".out"));
  fs::remove(dir.path() / "lib" / "bad.vyl");
  EXPECT_EQ(runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path()).exitCode, 0);
}

TEST_F(ProjectCliTest, ImportsWithASchemeOrInDependencyNotationAreNotCheckedForThePackage) {
  // Any URI with a scheme is left to the checks made when the package is used, however long it
  // is; a relative one is still held to the project directory.
  std::string longUri = "https://example.com/" + std::string(100000, 'a') + ".vyl";
  dir.write("lib/m.vyl", "import \"vyl:base\"\nimport \"" + longUri + "\"\nimport \"C:/x.vyl\"\n"
                         "import \"@dep/x.vyl\"\nx = read?(\"env:HOME\")\n");
  ProcessResult r = runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 500);
  dir.write("lib/m.vyl", "import \"" + longUri + "\"\nimport \"../x.vyl\"\n");
  r = runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Path `../x.vyl` includes path segments that are outside the project root directory."),
            std::string::npos)
      << r.err.substr(0, 500);
}

TEST_F(ProjectCliTest, AFileWhoseArchivePathNamesAnotherPathIsNotPackaged) {
  // A backslash is written as "/" in the archive: out of the package (readers then refuse the whole
  // package), a directory, or a path that no reader finds.
  namespace fs = std::filesystem;
  std::string project = kLibProject;
  dir.write("lib/VylProject", project.replace(project.rfind('}'), 1, "  exclude = new Listing { \"VylProject\" }\n}"));
  for (auto [name, entry] : {std::pair<std::string, std::string>{"..\\..\\x.txt", "sub/../../x.txt"},
                             {"x\\", "sub/x/"},
                             {"a\\\\b", "sub/a//b"},
                             {".\\y", "sub/./y"}}) {
    fs::remove_all(dir.path() / "lib" / "sub");
    dir.write("lib/sub/" + name, "x");
    ProcessResult r = runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << name;
    EXPECT_EQ(r.err, "Cannot package file `" + (dir.path() / "lib" / "sub").string() + "/" + name +
                         "`, because its path in the archive, `" + entry + "`, names another path.\n");
    EXPECT_FALSE(fs::exists(dir.path() / ".out")) << name;
  }
  // or the entry of another file, which readers would then find in its place
  fs::remove_all(dir.path() / "lib" / "sub");
  dir.write("lib/sub/a\\b.txt", "one");
  dir.write("lib/sub/a/b.txt", "two");
  std::string sub = (dir.path() / "lib" / "sub").string();
  ProcessResult twice = runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_EQ(twice.err, "Cannot package files `" + sub + "/a/b.txt` and `" + sub +
                           "/a\\b.txt`, because both would be the entry `sub/a/b.txt` of the archive.\n");
  EXPECT_FALSE(fs::exists(dir.path() / ".out"));
}

TEST_F(ProjectCliTest, ArtifactNamesHoldingNulAreRefused) {
  // The system takes a file name only up to a NUL: all four artifacts would be one other file.
  namespace fs = std::filesystem;
  struct Case {
    std::string written, instead, path;
  };
  std::string out = (dir.path() / ".out").string();
  for (const Case& c : {Case{"example.com/lib\"", "example.com/li%00b\"", out + "/lib@1.0.0/li\\0b@1.0.0"},
                        Case{"name = \"lib\"", "name = \"li\\u{0}b\"", out + "/li\\0b@1.0.0/lib@1.0.0"}}) {
    std::string project = kLibProject;
    project.replace(project.find(c.written), c.written.size(), c.instead);
    dir.write("lib/VylProject", project);
    fs::remove_all(dir.path() / ".out");
    ProcessResult r = runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << c.instead;
    EXPECT_EQ(r.out, "") << c.instead;
    EXPECT_EQ(r.err, "Nul character not allowed: " + c.path + "\n") << c.instead;
    EXPECT_FALSE(fs::exists(dir.path() / ".out")) << c.instead;
  }
}

TEST_F(ProjectCliTest, TheLockFileIsWrittenAsAnyFileForTheUserIs) {
  // with the permissions a new file gets, or those the old one had, and through a link
  namespace fs = std::filesystem;
  fs::path lock = dir.path() / "app" / "VylProject.deps.json";
  mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(runVyl({"project", "resolve", "app"}, dir.path()).exitCode, 0);
  EXPECT_EQ(static_cast<mode_t>(fs::status(lock).permissions()), 0666 & ~mask);
  fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(runVyl({"project", "resolve", "app"}, dir.path()).exitCode, 0);
  EXPECT_EQ(static_cast<mode_t>(fs::status(lock).permissions()), 0640u);
  fs::remove(lock);
  dir.write("shared/deps.json", "old");
  fs::create_symlink("../shared/deps.json", lock);
  ASSERT_EQ(runVyl({"project", "resolve", "app"}, dir.path()).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(lock));
  EXPECT_EQ(readFile(dir.path() / "shared" / "deps.json").rfind("{\n  \"schemaVersion\": 1,", 0), 0u);
}

TEST_F(ProjectCliTest, APackageTheCacheCannotNameIsAnIoError) {
  // a path segment longer than a file name may be: told for the module, before any download
  std::string uri = "package://example.com/" + std::string(300, 'a') + "@1.0.0";
  std::string cache = (dir.path() / "cache").string();
  std::filesystem::create_directories(dir.path() / "cache" / "package-2" / "example.com");
  ProcessResult r = runVyl({"eval", "--no-project", "--cache-dir", cache, uri + "#/x.vyl"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("I/O error loading module `" + uri + "#/x.vyl`.\nIoError: " + cache), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": File name too long\n"), std::string::npos) << r.err;
  ProcessResult download = runVyl({"download-package", "--cache-dir", cache, uri}, dir.path());
  EXPECT_EQ(download.exitCode, 1);
  EXPECT_EQ(download.err.rfind(cache + "/package-2/example.com/", 0), 0u) << download.err;
}

TEST_F(ProjectCliTest, ProjectFileErrors) {
  dir.write("app/VylProject", "foo = 1\n");
  ProcessResult r = eval({}, "plain.vyl");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("amends \"vyl:Project\""), std::string::npos) << r.err;

  // A module that only takes the project module's name is checked property by property.
  std::string appFile = "file://" + (dir.path() / "app" / "VylProject").string();
  for (const auto& [text, property] :
       {std::pair<std::string, std::string>{"module vyl.Project\n", "projectFileUri"},
        {"module vyl.Project\nprojectFileUri = 5\n", "projectFileUri"},
        {"module vyl.Project\nprojectFileUri = \"file:///p/VylProject\"\n", "dependencies"},
        {"module vyl.Project\nprojectFileUri = \"file:///p/VylProject\"\ndependencies = Map()\ntests = List()\n",
         "evaluatorSettings"}}) {
    dir.write("app/VylProject", text);
    ProcessResult fake = eval({}, "plain.vyl");
    EXPECT_EQ(fake.exitCode, 1) << text;
    EXPECT_NE(fake.err.find("Project file `" + appFile + "` is invalid: its property `" + property +
                            "` is missing or not of the type that `vyl:Project` declares."),
              std::string::npos)
        << fake.err;
  }

  // A local project that names itself by a URI that is none is the user's error.
  dir.write("lib/VylProject", kLibProject + "projectFileUri = \"file:///x y/VylProject\"\n");
  dir.write("app/VylProject", "amends \"vyl:Project\"\ndependencies { [\"lib\"] = import(\"../lib/VylProject\") }\n");
  ProcessResult badUri = eval({}, "plain.vyl");
  EXPECT_EQ(badUri.exitCode, 1);
  EXPECT_EQ(badUri.err, "Illegal character in path at index 9: file:///x y/VylProject\n") << badUri.err;
  dir.write("lib/VylProject", kLibProject);

  // Two local projects that depend on each other.
  dir.write("a/VylProject", kLibProject + "dependencies { [\"b\"] = import(\"../b/VylProject\") }\n");
  dir.write("b/VylProject", packageProject("b", "dependencies { [\"a\"] = import(\"../a/VylProject\") }\n"));
  dir.write("a/m.vyl", "x = 1\n");
  ProcessResult cycle = runVyl({"eval", "--color", "never", "m.vyl"}, dir.path() / "a");
  EXPECT_EQ(cycle.exitCode, 1);
  std::string a = "file://" + (dir.path() / "a" / "VylProject").string();
  std::string b = "file://" + (dir.path() / "b" / "VylProject").string();
  EXPECT_NE(cycle.err.find("Local project dependencies cannot be circular.\n\nCycle:\n┌─>\n│  " + a + "\n│\n│  " + b +
                           "\n└─"),
            std::string::npos)
      << cycle.err;
}

TEST_F(ProjectCliTest, TestModulesThatNameNoFileAreTheUsersError) {
  std::string projectFile = "file://" + (dir.path() / "app" / "VylProject").string();
  for (const auto& [test, reason] : {std::pair<std::string, std::string>{"file://host/t.vyl", "URI has an authority component"},
                                     {"file:t.vyl", "URI is not hierarchical"}}) {
    dir.write("app/VylProject", "amends \"vyl:Project\"\ntests { \"" + test + "\" }\n");
    ProcessResult r = runVyl({"test", "--color", "never"}, dir.path() / "app");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Test module `" + test + "` of project `" + projectFile + "` is not a file path: " + reason + ".\n");
  }
}

TEST_F(ProjectCliTest, ProjectFilesThatNameNoFileCannotBeResolvedOrPackaged) {
  // A project that sets its `projectFileUri` to a URI of another host names no directory to
  // resolve or package in.
  std::string elsewhere = "projectFileUri = \"file://host/lib/VylProject\"\n";
  std::string message = "Project file `file://host/lib/VylProject` is not a file path: URI has an authority component.\n";
  dir.write("lib/VylProject", kLibProject + elsewhere);
  ProcessResult resolve = runVyl({"project", "resolve", "app"}, dir.path());
  EXPECT_EQ(resolve.exitCode, 1);
  EXPECT_EQ(resolve.err, message);
  ProcessResult package = runVyl({"project", "package", "lib", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(package.exitCode, 1);
  EXPECT_EQ(package.err, message);
}

TEST_F(ProjectCliTest, TestsOfAProjectThatIsNoFileAreRefusedAsTheUsersError) {
  // The project file hands over a project read from a package (already in the default cache, so
  // nothing is fetched): its test modules are no files that `vyl test` could run.
  std::filesystem::path staged = dir.write("staged/VylProject", "amends \"vyl:Project\"\ntests { \"t.vyl\" }\n");
  std::filesystem::path cached = dir.path() / "home/.vyl/cache/package-2/example.com/pp@1.0.0";
  std::filesystem::create_directories(cached);
  std::string zipChecksum = core::packages::PackageZip::writeArchive(cached / "pp@1.0.0.zip", {{"p/VylProject", staged}});
  dir.write("home/.vyl/cache/package-2/example.com/pp@1.0.0/pp@1.0.0.json",
            R"({"name": "pp", "packageUri": "package://example.com/pp@1.0.0", "version": "1.0.0", "packageZipUrl": )"
            R"("https://example.com/pp@1.0.0.zip", "packageZipChecksums": {"sha256": ")" + zipChecksum +
                R"("}, "dependencies": {}})");
  dir.write("np/VylProject", "import \"package://example.com/pp@1.0.0#/p/VylProject\" as p\noutput { value = p }\n");
  const char* home = std::getenv("HOME");
  std::string savedHome = home ? home : "";
  ::setenv("HOME", (dir.path() / "home").c_str(), 1);
  ProcessResult r = runVyl({"test", "--color", "never"}, dir.path() / "np");
  if (home) ::setenv("HOME", savedHome.c_str(), 1);
  else ::unsetenv("HOME");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "Invalid usage of project `package://example.com/pp@1.0.0#/p/VylProject`\n\n"
            "This action can only be performed with VylProject files loaded from `file:` URIs.\n")
      << r.err;
}

}  // namespace
}  // namespace vyl::cli::test
