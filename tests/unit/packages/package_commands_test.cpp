// The commands that use packages, through the built program: `package:` imports, `download-package`, `project resolve` and `project package`.
#include <gtest/gtest.h>

#include "../cli/cli_process.h"
#include "core/util/byte_array_utils.h"
#include "package_server.h"

namespace vyl::cli::test {
namespace {

namespace fs = std::filesystem;
using core::packages::test::PackageServer;

// Runs the built program against a local HTTPS package server and checks exit codes, error text
// and the files left behind. A test publishes packages on the server, writes modules or projects
// into a temporary directory, then starts the program there, mostly with arguments that name the
// server's certificate and a cache below that directory. Runs within one test share the server's
// contents and usually that cache, so the order of publishing, running and overwriting matters.
// The packaging test recomputes digests from the written files with the helper here and compares
// them with what the program recorded.
std::string sha256Of(const fs::path& file) {
  std::string bytes = readFile(file);
  return core::util::ByteArrayUtils::sha256(core::util::ByteArrayUtils::of(bytes));
}

// gtest builds a new fixture object for each test, so a test starts with its own server, an empty
// directory and no cache, and package names may repeat between tests.
class PackageCommandsTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp makes gtest skip the test body, so a server that did not start
  // gives one clear failure and not a row of connection errors.
  void SetUp() override { ASSERT_GT(server.port, 0); }
  // Inserts the certificate and cache options right after the command, so `eval --no-project
  // m.vyl` becomes `eval --ca-certificates C --cache-dir D --no-project m.vyl`. The list must hold
  // a command, and for `project` a subcommand too, because both are read by index without a check.
  ProcessResult vyl(std::vector<std::string> args, const fs::path& cwd) {
    std::vector<std::string> all{args[0], "--ca-certificates", server.certificate(), "--cache-dir",
                                 (dir.path() / "cache").string()};
    // `project resolve` is a command of two words, so the options have to follow the second one.
    if (args[0] == "project") all = {"project", args[1], "--ca-certificates", server.certificate(), "--cache-dir",
                                     (dir.path() / "cache").string()};
    // Skips the words already placed in front: two for `project`, one for the other commands.
    all.insert(all.end(), args.begin() + (args[0] == "project" ? 2 : 1), args.end());
    return runVyl(all, cwd);
  }
  std::string pkg(const std::string& id) { return "package://" + server.authority() + "/" + id; }

  PackageServer server;
  TempDir dir;
};

TEST_F(PackageCommandsTest, ImportsFromAPackageAndDownloads) {
  std::string checksum = server.publish("lib", "1.0.0", {{"x.vyl", "name = \"from lib\"\n"}});
  // The pin stands between the version and the fragment. It is the checksum of the metadata
  // document, which in turn records the checksum of the archive.
  dir.write("m.vyl", "import \"" + pkg("lib@1.0.0::sha256:" + checksum) + "#/x.vyl\" as lib\nname = lib.name\n");
  ProcessResult r = vyl({"eval", "--no-project", "m.vyl"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "name = \"from lib\"\n");
  // `00` is shorter than a SHA-256 digest in hex, so it cannot match whatever the package holds.
  // The run uses the same cache directory as the successful one before it.
  dir.write("bad.vyl", "import \"" + pkg("lib@1.0.0::sha256:00") + "#/x.vyl\" as lib\nname = lib.name\n");
  ProcessResult bad = vyl({"eval", "--no-project", "bad.vyl"}, dir.path());
  EXPECT_NE(bad.err.find("computed checksum for package metadata does not match"), std::string::npos) << bad.err;

  // Without this the archive looked for below could be left over from the first evaluation and
  // would prove nothing about `download-package`.
  fs::remove_all(dir.path() / "cache");
  ProcessResult download = vyl({"download-package", pkg("lib@1.0.0")}, dir.path());
  EXPECT_EQ(download.exitCode, 0) << download.err;
  EXPECT_EQ(download.out, "");
  // The colon between host and port appears in the directory name as `(3a)`, its hexadecimal
  // character code.
  EXPECT_TRUE(fs::exists(dir.path() / "cache" / "package-2" / ("127.0.0.1(3a)" + std::to_string(server.port)) /
                         "lib@1.0.0" / "lib@1.0.0.zip"));
  // Two packages fail for different reasons, a missing document and a wrong pin. Both must be
  // reported, so the first failure may not end the command.
  ProcessResult two = vyl({"download-package", pkg("none@1.0.0"), pkg("lib@1.0.0::sha256:00")}, dir.path());
  EXPECT_EQ(two.exitCode, 1);
  // `rfind` with position 0 can match only at the start of the text, which makes this a prefix
  // test. Later tests use the same idiom where the rest of a message is not fixed.
  EXPECT_EQ(two.err.rfind("Failed to download some packages.\n\nFailed to download " + pkg("none@1.0.0") +
                              " because:\nReceived unexpected status code `404`",
                          0),
            0u)
      << two.err;
  EXPECT_NE(two.err.find("\nFailed to download " + pkg("lib@1.0.0::sha256:00") + " because:\n"), std::string::npos);
  // Calls the program directly because the helper would add a cache directory. The whole error
  // text is compared, so no download error may appear beside this message.
  ProcessResult noCache = runVyl({"download-package", "--no-cache", pkg("lib@1.0.0")}, dir.path());
  EXPECT_EQ(noCache.err, "Cannot download packages because no cache directory is specified.\n");
}

TEST_F(PackageCommandsTest, FramesOfAPackageLinkToTheSourcesItsMetadataNames) {
  server.publish("linked", "1.0.0", {{"dir/t.vyl", "x = throw(\"boom\")\n"}});
  std::string metadata = server.served("/linked@1.0.0");
  // The new field goes in before the last closing brace, and its leading comma joins it to the
  // field in front.
  metadata.insert(metadata.rfind('}'), ", \"sourceCodeUrlScheme\": \"https://example.com/linked/v1.0.0%{path}#L%{line}-L%{endLine}\"");
  // Replaces the published document. Its text has changed, so the checksum that `publish` computed
  // no longer fits, and the modules below are named without a pin.
  server.serve("/linked@1.0.0", metadata);
  server.publish("plain", "1.0.0", {{"t.vyl", "x = throw(\"boom\")\n"}});
  // The template has to reach the error frame both when the metadata goes through the disk cache
  // and when it is kept in memory.
  for (bool cached : {true, false}) {
    auto eval = [&](const std::string& module) {
      std::vector<std::string> args{"eval", "--no-project", module};
      // Inserted at index 1 because the helper takes the first word as the command. The flag then
      // comes after the `--cache-dir` that the helper adds, and has to override it.
      if (!cached) args.insert(args.begin() + 1, "--no-cache");
      return vyl(args, dir.path());
    };
    ProcessResult linked = eval(pkg("linked@1.0.0") + "#/dir/t.vyl");
    EXPECT_EQ(linked.exitCode, 1);
    EXPECT_NE(linked.err.find("\nat t#x (https://example.com/linked/v1.0.0/dir/t.vyl#L1-L1)\n"), std::string::npos)
        << linked.err;
    // without a template in the metadata the frame names the module
    ProcessResult plain = eval(pkg("plain@1.0.0") + "#/t.vyl");
    EXPECT_NE(plain.err.find("\nat t#x (" + pkg("plain@1.0.0") + "#/t.vyl)\n"), std::string::npos) << plain.err;
  }
}

TEST_F(PackageCommandsTest, PackageModulesKeepToTheirTrustLevel) {
  // A package module ranks below a local file: it may import its own package and the standard
  // library, but no local file, by import, import*, amends or extends alike.
  dir.write("f.vyl", "v = \"file\"\n");
  std::string file = "file://" + (dir.path() / "f.vyl").string();
  std::string glob = "file://" + (dir.path() / "*.vyl").string();
  std::string checksum = server.publish(
      "lib", "1.0.0",
      {{"ok.vyl", "a = import(\"other.vyl\").v\nb = import(\"vyl:math\").pi > 3\n"},
       {"other.vyl", "v = \"package\"\n"},
       {"imp.vyl", "v = import(\"" + file + "\").v\n"},
       {"glob.vyl", "v = import*(\"" + glob + "\").toMap().values.map((m) -> m.v)\n"},
       {"amends.vyl", "amends \"" + file + "\"\n"}});
  // Ends in `#/`, so a module name can be appended directly. The pin is part of the importing
  // module's URI and therefore shows up in the expected messages too.
  std::string base = pkg("lib@1.0.0::sha256:" + checksum) + "#/";
  // The permitted imports come first: a sibling module by relative path and a standard library
  // module. This shows that the refusals below are not caused by the package itself failing to
  // load.
  ProcessResult ok = vyl({"eval", "--no-project", base + "ok.vyl"}, dir.path());
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, "a = \"package\"\nb = true\n");
  // A glob match is named by its normalised URI, without the empty authority.
  std::string match = "file:" + (dir.path() / "f.vyl").string();
  // Only the first entry spells out `std::pair`; it fixes the element type that the other braced
  // entries convert to. For the glob, the refused name is the matched file and not the pattern.
  for (auto [module, imported] : {std::pair{"imp.vyl", file}, {"glob.vyl", match}, {"amends.vyl", file}}) {
    ProcessResult refused = vyl({"eval", "--no-project", base + module}, dir.path());
    EXPECT_EQ(refused.exitCode, 1) << module;
    EXPECT_NE(refused.err.find("Refusing to import module `" + imported + "` because importing module `" + base + module +
                               "` has an insufficient trust level."),
              std::string::npos)
        << refused.err;
  }
}

TEST_F(PackageCommandsTest, ACacheDirectoryThatCannotBeMadeFailsTheImport) {
  server.publish("lib", "1.0.0", {{"x.vyl", "name = \"from lib\"\n"}});
  dir.write("m.vyl", "import \"" + pkg("lib@1.0.0") + "#/x.vyl\" as lib\nname = lib.name\n");
  // An ordinary file stands where the cache path needs a directory, so creating anything below it
  // fails with the system's `Not a directory` error.
  dir.write("file", "");
  const std::string cache = (dir.path() / "file" / "cache").string();
  // The helper would pass its own usable cache directory, so the options are written out here.
  ProcessResult r = runVyl({"eval", "--no-project", "--ca-certificates", server.certificate(), "--cache-dir", cache, "m.vyl"},
                           dir.path());
  EXPECT_EQ(r.exitCode, 1);
  // The failure is reported against the module being loaded, followed by the path that could not
  // be made, which is `tmp` below the cache root.
  EXPECT_NE(r.err.find("I/O error loading module `" + pkg("lib@1.0.0") + "#/x.vyl`.\nIoError: " + cache +
                       "/tmp: Not a directory"),
            std::string::npos)
      << r.err;
}

TEST_F(PackageCommandsTest, ResolveWritesTheLockFileThatEvaluationUses) {
  // the project asks for dep 1.0.0, lib for 1.1.0: the higher version of major 1 wins
  server.publish("dep", "1.0.0", {{"d.vyl", "value = 1\n"}});
  // Must be published before lib, whose metadata pins this exact document. The checksum of 1.0.0
  // is not kept, since that version should not be chosen.
  std::string dep = server.publish("dep", "1.1.0", {{"d.vyl", "value = 42\n"}});
  std::string lib = server.publish("lib", "1.0.0", {{"x.vyl", "import \"@dep/d.vyl\"\nname = \"lib \\(d.value)\"\n"}},
                                   {{"dep", pkg("dep@1.1.0"), dep}});
  dir.write("app/VylProject", "amends \"vyl:Project\"\ndependencies {\n  [\"lib\"] { uri = \"" + pkg("lib@1.0.0") +
                                  "\" }\n  [\"dep\"] { uri = \"" + pkg("dep@1.0.0") + "\" }\n}\n");
  dir.write("app/sub/m.vyl", "import \"@lib/x.vyl\"\nname = x.name\n");
  // Started in a subdirectory without a project file of its own, so the project has to be found in
  // the parent. The lock file is still written beside `VylProject`.
  ProcessResult resolve = vyl({"project", "resolve"}, dir.path() / "app" / "sub");
  EXPECT_EQ(resolve.exitCode, 0) << resolve.err;
  fs::path lock = dir.path() / "app" / "VylProject.deps.json";
  EXPECT_EQ(resolve.out, lock.string() + "\n");
  std::string text = readFile(lock);
  // The key holds only the major version, so requests for 1.0.0 and 1.1.0 meet in the single entry
  // `dep@1`, which then names 1.1.0.
  EXPECT_NE(text.find("\"" + pkg("dep@1") + "\": {\n      \"type\": \"remote\",\n      \"uri\": \"projectpackage://" +
                      server.authority() + "/dep@1.1.0\",\n      \"checksums\": {\n        \"sha256\": \"" + dep + "\""),
            std::string::npos)
      << text;
  // The project declares no checksum for lib, so this one was computed during resolution.
  EXPECT_NE(text.find(lib), std::string::npos);
  // 42 exists only in dep 1.1.0. Had evaluation followed the project's own declaration of 1.0.0,
  // the result would be `lib 1`.
  ProcessResult r = vyl({"eval", "m.vyl"}, dir.path() / "app" / "sub");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "name = \"lib 42\"\n");

  dir.write("bad/VylProject", "amends \"vyl:Project\"\ndependencies { [\"lib\"] { uri = \"" + pkg("lib@1.0.0") +
                                  "\"; checksums { sha256 = \"00\" } } }\n");
  ProcessResult mismatch = vyl({"project", "resolve", "bad"}, dir.path());
  EXPECT_EQ(mismatch.exitCode, 1);
  EXPECT_EQ(mismatch.err, "Computed checksum did not match declared checksum for dependency `" + pkg("lib@1.0.0") +
                              "`.\n\nComputed: \"" + lib + "\"\nDeclared: \"00\"\n");
  // The mismatch is found before anything is written, so a failed resolution leaves no lock file.
  EXPECT_FALSE(fs::exists(dir.path() / "bad" / "VylProject.deps.json"));
  // the lock file is replaced whole or not at all
  fs::create_directories(dir.path() / "blocked" / "VylProject.deps.json");
  dir.write("blocked/VylProject", "amends \"vyl:Project\"\n");
  // A directory already occupies the lock file's path, so the finished text cannot be put in its
  // place.
  ProcessResult blocked = vyl({"project", "resolve", "blocked"}, dir.path());
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_EQ(blocked.err.rfind("Failed to write to " + (dir.path() / "blocked" / "VylProject.deps.json").string() + ": ", 0), 0u)
      << blocked.err;
  // Two entries are the project file and the blocking directory. A third would be a temporary file
  // left behind by the failed write.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "blocked"), fs::directory_iterator()), 2);
  // Resolving again from another working directory, with the project named as an argument, must
  // give the same bytes as before.
  EXPECT_EQ(vyl({"project", "resolve", "app"}, dir.path()).exitCode, 0);
  EXPECT_EQ(readFile(lock), text);
  ProcessResult missing = vyl({"project", "resolve", "app", "nowhere"}, dir.path());
  EXPECT_EQ(missing.err, "Directory " + (dir.path() / "nowhere").string() + " does not contain a VylProject file.\n");
  // The temporary directory has projects below it but no project file itself, and subdirectories
  // are not searched.
  ProcessResult none = vyl({"project", "resolve"}, dir.path());
  EXPECT_EQ(none.err.rfind("No project visible to the working directory.", 0), 0u) << none.err;
}

TEST_F(PackageCommandsTest, PackagesAProjectReproducibly) {
  dir.write("proj/VylProject", "amends \"vyl:Project\"\npackage {\n  name = \"mylib\"\n  baseUri = \"" + pkg("mylib") +
                                   "\"\n  version = \"1.2.0\"\n  packageZipUrl = \"" + server.base() +
                                   "/mylib@\\(version).zip\"\n}\n");
  dir.write("proj/a.vyl", "import \"sub/b.vyl\"\nx = 1\n");
  // The path climbs out of `sub` but stays inside the project, so packaging has to accept it,
  // unlike the import added further down.
  dir.write("proj/sub/b.vyl", "y = read(\"../data.txt\")\n");
  dir.write("proj/data.txt", "data");
  // Stands for files that must not end up in the archive.
  dir.write("proj/.git/config", "secret");
  ProcessResult first = vyl({"project", "package", "--skip-publish-check"}, dir.path() / "proj");
  EXPECT_EQ(first.exitCode, 0) << first.err;
  // The paths are relative to the working directory and come in a fixed order: archive, its
  // checksum, metadata, its checksum.
  EXPECT_EQ(first.out,
            ".out/mylib@1.2.0/mylib@1.2.0.zip\n.out/mylib@1.2.0/mylib@1.2.0.zip.sha256\n.out/mylib@1.2.0/mylib@1.2.0\n"
            ".out/mylib@1.2.0/mylib@1.2.0.sha256\n");
  fs::path out = dir.path() / "proj" / ".out" / "mylib@1.2.0";
  // A checksum file holds the digest alone; even a trailing line break would make this comparison
  // fail.
  EXPECT_EQ(readFile(out / "mylib@1.2.0.zip.sha256"), sha256Of(out / "mylib@1.2.0.zip"));
  EXPECT_EQ(readFile(out / "mylib@1.2.0.sha256"), sha256Of(out / "mylib@1.2.0"));
  std::string metadata = readFile(out / "mylib@1.2.0");
  // The metadata contains the archive's digest, so a checksum of the metadata covers the archive
  // as well.
  EXPECT_NE(metadata.find("\"packageZipChecksums\": {\n    \"sha256\": \"" + readFile(out / "mylib@1.2.0.zip.sha256")),
            std::string::npos)
      << metadata;
  // Saved now because the next run writes to the same path.
  std::string zipChecksum = readFile(out / "mylib@1.2.0.zip.sha256");
  std::string zipBytes = readFile(out / "mylib@1.2.0.zip");
  // A zip stores entry names uncompressed, so a plain search through the bytes finds them.
  EXPECT_NE(zipBytes.find("sub/b.vyl"), std::string::npos);
  EXPECT_EQ(zipBytes.find(".git"), std::string::npos);
  EXPECT_EQ(zipBytes.find("VylProject"), std::string::npos);

  // published with the same contents: accepted; with other contents: refused
  server.serve("/mylib@1.2.0", metadata);
  // Runs with the publish check on, against the metadata now being served.
  ProcessResult again = vyl({"project", "package"}, dir.path() / "proj");
  EXPECT_EQ(again.exitCode, 0) << again.err;
  // Equal digests mean equal archive bytes, so nothing that differs between two runs, such as the
  // current time, may enter the archive.
  EXPECT_EQ(readFile(out / "mylib@1.2.0.zip.sha256"), zipChecksum);
  // `data.txt` is part of the package, so its new text changes the archive's digest and with it
  // the metadata, while the version stays 1.2.0.
  dir.write("proj/data.txt", "changed");
  ProcessResult changed = vyl({"project", "package"}, dir.path() / "proj");
  EXPECT_EQ(changed.exitCode, 1);
  EXPECT_EQ(changed.err.rfind("Package `" + pkg("mylib@1.2.0") + "` was already published with different contents.", 0),
            0u)
      << changed.err;

  // From `proj/sub` the first `..` reaches the project root and the second leaves it. The target
  // does not exist, so the error has to come from the path and not from a failed read.
  dir.write("proj/sub/c.vyl", "z = import(\"../../outside.vyl\")\n");
  // The contents still differ from the published ones, so the publish check is skipped to keep its
  // refusal from hiding the path error.
  ProcessResult outside = vyl({"project", "package", "--skip-publish-check"}, dir.path() / "proj");
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_NE(outside.err.find("Path `../../outside.vyl` includes path segments that are outside the project root directory."),
            std::string::npos)
      << outside.err;
  dir.write("plain/VylProject", "amends \"vyl:Project\"\n");
  ProcessResult noPackage = vyl({"project", "package", "plain"}, dir.path());
  EXPECT_EQ(noPackage.err, "No package was declared in project `file://" + (dir.path() / "plain" / "VylProject").string() +
                               "`.\n\nAdd a `package` section to the VylProject file.\n");
}

TEST_F(PackageCommandsTest, LocalProjectsInResolutionAndPackaging) {
  std::string remote = server.publish("b", "1.0.0", {{"b.vyl", ""}});
  // Writes the project file of a package, replacing an earlier one of the same name; the test uses
  // this to raise the local version of b.
  auto project = [&](const std::string& name, const std::string& version, const std::string& dependencies) {
    dir.write(name + "/VylProject", "amends \"vyl:Project\"\npackage {\n  name = \"" + name + "\"\n  baseUri = \"" +
                                        pkg(name) + "\"\n  version = \"" + version + "\"\n  packageZipUrl = \"" +
                                        server.base() + "/" + name + ".zip\"\n}\ndependencies {" + dependencies + "}\n");
  };
  project("b", "1.0.0", "");
  // The project declares b twice, as a local project under `b` and as a published package under
  // `b1`, so resolution has to settle on one of them.
  project("a", "1.0.0", "[\"b\"] = import(\"../b/VylProject\")\n[\"b1\"] { uri = \"" + pkg("b@1.0.0") + "\" }");
  // the same version published and local: the remote one wins, and the user is told
  ProcessResult overridden = vyl({"project", "resolve", "a"}, dir.path());
  EXPECT_EQ(overridden.exitCode, 0) << overridden.err;
  EXPECT_EQ(overridden.err, "WARN: local dependency `" + pkg("b@1.0.0") + "` was overridden to remote dependency `" +
                                pkg("b@1.0.0") + "`.\n");
  // The published package's checksum in the lock file confirms that the remote copy was taken.
  EXPECT_NE(readFile(dir.path() / "a" / "VylProject.deps.json").find(remote), std::string::npos);

  // The local project is now 1.1.0 against the published 1.0.0, so the higher version wins without
  // a warning.
  project("b", "1.1.0", "");
  ProcessResult local = vyl({"project", "resolve", "a"}, dir.path());
  EXPECT_EQ(local.err, "");
  EXPECT_NE(readFile(dir.path() / "a" / "VylProject.deps.json").find("\"path\": \"../b\""), std::string::npos);

  // The metadata of a must hold the checksum of b's metadata, which exists only once b has been
  // packaged too.
  ProcessResult alone = vyl({"project", "package", "a", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(alone.exitCode, 1);
  EXPECT_EQ(alone.err.rfind("Cannot package project `" + (dir.path() / "a").string() + "` because it depends on local project `" +
                                (dir.path() / "b").string() + "`, which is not included for packaging.",
                            0),
            0u)
      << alone.err;
  // The dependent project is named first, so the order of arguments must not decide whether b's
  // checksum is ready when a's metadata is written.
  ProcessResult both = vyl({"project", "package", "a", "b", "--skip-publish-check"}, dir.path());
  EXPECT_EQ(both.exitCode, 0) << both.err;
  std::string metadata = readFile(dir.path() / ".out" / "a@1.0.0" / "a@1.0.0");
  // This is the digest of b's metadata, the value a dependency is pinned by; the archive's digest
  // is in the `.zip.sha256` file.
  std::string bChecksum = readFile(dir.path() / ".out" / "b@1.1.0" / "b@1.1.0.sha256");
  EXPECT_NE(metadata.find("\"b\": {\n      \"uri\": \"" + pkg("b@1.1.0") + "\",\n      \"checksums\": {\n        \"sha256\": \"" +
                          bChecksum + "\""),
            std::string::npos)
      << metadata;
  // the published declaration that the lock file resolved to the local project names it too
  EXPECT_NE(metadata.find("\"b1\": {\n      \"uri\": \"" + pkg("b@1.1.0") + "\",\n      \"checksums\": {\n        \"sha256\": \"" +
                          bChecksum + "\""),
            std::string::npos)
      << metadata;
}

}  // namespace
}  // namespace vyl::cli::test
