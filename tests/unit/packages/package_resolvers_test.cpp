// The package resolvers against a local HTTPS server: downloads, verification, the disk cache and its layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/http/http_client_builder.h"
#include "core/packages/package_resolvers.h"
#include "core/security_managers.h"
#include "core/util/io_errors.h"
#include "core/vyl_exception.h"
#include "package_server.h"
#include "package_test_support.h"

namespace vyl::core::packages {
namespace {

namespace fs = std::filesystem;
using test::PackageServer;
using util::Uri;

using test::errorOf;

// Reads packages through a resolver from a local HTTPS server, with a disk cache and without one,
// and checks contents, error text, request counts and cache files. A package is fetched as a
// metadata document and an archive: a pin verifies the document, and the checksum inside the
// document verifies the archive. Tests publish first, then read, then damage or replace one of the
// copies to see which is fetched again. Later resolvers in a test use the same cache directory, so
// the state left by an earlier call matters.
class PackageResolversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(server.port, 0);
    // Only the path is set. The directory is not created here, so tests can check what a resolver
    // makes and what it leaves out.
    cacheDir = server.dir() / "cache";
  }
  // Without a path the resolver works without the disk cache. Several tests run both ways because
  // the results must not depend on that choice.
  std::shared_ptr<PackageResolver> resolver(bool onDisk = true) {
    http::HttpClientBuilder builder;
    // The client has to know the local server's certificate, or the HTTPS connection could not be
    // verified.
    builder.addCertificates(fs::path(server.certificate()));
    return PackageResolver::getInstance(SecurityManagers::defaultManager(), builder.buildLazily(),
                                        onDisk ? std::optional<fs::path>(cacheDir) : std::nullopt);
  }
  PackageUri uri(const std::string& id, const std::string& suffix = "") {
    return PackageUri::parse("package://" + server.authority() + "/" + id + suffix);
  }
  PackageAssetUri asset(const std::string& id, const std::string& path) {
    return parsePackageAssetUri(Uri::parse("package://" + server.authority() + "/" + id + "#" + path));
  }
  std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
  std::string readFile(const fs::path& file) {
    // Binary mode keeps line endings as stored, so a cached document can be compared byte for byte
    // with the served one.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  PackageServer server;
  fs::path cacheDir;
};

TEST_F(PackageResolversTest, ReadsFilesAndDirectoriesOfAPackage) {
  server.publish("lib", "1.0.0", {{"a/b/c.txt", "C"}, {"a/d.vyl", "x = 1\n"}});
  for (bool onDisk : {true, false}) {
    auto r = resolver(onDisk);
    EXPECT_EQ(text(r->getBytes(asset("lib@1.0.0", "/a/b/c.txt"), false, std::nullopt)), "C");
    // Dot segments are resolved before the lookup: `/a/./b/../b/c.txt` is `/a/b/c.txt`.
    EXPECT_EQ(text(r->getBytes(asset("lib@1.0.0", "/a/./b/../b/c.txt"), false, std::nullopt)), "C");
    // With the flag set, a directory is readable and gives the names of its direct children,
    // sorted, one to a line. With it unset, the same path fails as a directory.
    EXPECT_EQ(text(r->getBytes(asset("lib@1.0.0", "/a"), true, std::nullopt)), "b\nd.vyl\n");
    EXPECT_EQ(errorOf([&] { r->getBytes(asset("lib@1.0.0", "/a"), false, std::nullopt); }), "Is a directory");
    EXPECT_THROW(r->getBytes(asset("lib@1.0.0", "/x"), false, std::nullopt), util::FileNotFoundError);
    EXPECT_TRUE(r->hasElement(asset("lib@1.0.0", "/a/b"), std::nullopt));
    // Asking whether a missing path exists gives false, while reading it throws.
    EXPECT_FALSE(r->hasElement(asset("lib@1.0.0", "/x"), std::nullopt));
    auto listed = r->listElements(asset("lib@1.0.0", "/a"), std::nullopt);
    ASSERT_EQ(listed.size(), 2u) << onDisk;
    // Checks the kind of `b` at whichever of the two positions it was returned.
    EXPECT_TRUE(listed[0].name() == "b" ? listed[0].isDirectory() : listed[1].isDirectory());
    r->close();
    // After closing, even a path that was found before is refused, so the state is checked ahead
    // of the lookup.
    EXPECT_EQ(errorOf([&] { r->hasElement(asset("lib@1.0.0", "/a"), std::nullopt); }),
              "Package resolver has already been closed.");
    // Closing a second time must be harmless.
    r->close();
  }
  // A download has only the cache as its destination, so without a directory it is an error and
  // not a silent success.
  EXPECT_EQ(errorOf([&] { resolver(false)->downloadPackage(uri("lib@1.0.0"), std::nullopt, true); }),
            "Downloading packages needs a cache directory.");
}

TEST_F(PackageResolversTest, AnEmptyDirectoryOfAnArchiveIsListedWithAndWithoutTheCache) {
  // archives written by other tools hold entries of their own for directories, empty ones too
  server.publishEntries("lib", "1.0.0", {{"a/", ""}, {"a/x.vyl", "x = 1\n"}, {"empty/", ""}, {"a/none/", ""}});
  for (bool onDisk : {true, false}) {
    auto r = resolver(onDisk);
    EXPECT_EQ(text(r->getBytes(asset("lib@1.0.0", "/"), true, std::nullopt)), "a\nempty\n") << onDisk;
    EXPECT_EQ(text(r->getBytes(asset("lib@1.0.0", "/a"), true, std::nullopt)), "none\nx.vyl\n") << onDisk;
    // An empty directory reads as a single line break and not as an empty text.
    EXPECT_EQ(text(r->getBytes(asset("lib@1.0.0", "/empty"), true, std::nullopt)), "\n") << onDisk;
    std::vector<std::string> names;
    for (const auto& element : r->listElements(asset("lib@1.0.0", "/"), std::nullopt)) {
      names.push_back(element.name() + (element.isDirectory() ? "/" : ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a/", "empty/"})) << onDisk;
    names.clear();
    for (const auto& element : r->listElements(asset("lib@1.0.0", "/a"), std::nullopt)) {
      names.push_back(element.name() + (element.isDirectory() ? "/" : ""));
    }
    // Listed elements keep the order of the archive, where `a/x.vyl` comes before `a/none/`; the
    // text form of the same directory above is sorted and starts with `none`.
    EXPECT_EQ(names, (std::vector<std::string>{"x.vyl", "none/"})) << onDisk;
  }
}

TEST_F(PackageResolversTest, DiskCacheLayoutAndReuseWithoutNetwork) {
  std::string checksum = server.publish("lib", "1.2.3", {{"x.vyl", "x = 1\n"}});
  auto first = resolver();
  // The pin is given twice, in the URI and as an argument, and the document has to satisfy it.
  first->getBytes(asset("lib@1.2.3::sha256:" + checksum, "/x.vyl"), false, Checksums{checksum});
  // The pin is not part of the directory name, so pinned and unpinned requests for one version
  // share a cache entry.
  fs::path dir = cacheDir / "package-2" / ("127.0.0.1(3a)" + std::to_string(server.port)) / "lib@1.2.3";
  EXPECT_TRUE(fs::exists(dir / "lib@1.2.3.json"));
  EXPECT_TRUE(fs::exists(dir / "lib@1.2.3.zip"));
  // `is_empty` throws on a missing path, so this expects that `tmp` exists and that nothing is
  // left in it.
  EXPECT_TRUE(fs::is_empty(cacheDir / "tmp"));
  size_t requests = server.requests().size();
  // One request for the metadata and one for the archive.
  EXPECT_EQ(requests, 2u);
  auto second = resolver();
  // Another resolver reads the same file, this time unpinned. The unchanged request count below
  // shows that both documents came from disk.
  EXPECT_EQ(text(second->getBytes(asset("lib@1.2.3", "/x.vyl"), false, std::nullopt)), "x = 1\n");
  EXPECT_EQ(server.requests().size(), requests);
  // The checksum is computed from the cached document, so it can match only if the cache holds the
  // served bytes unchanged.
  EXPECT_EQ(second->getDependencyMetadataAndComputeChecksum(uri("lib@1.2.3")).second.sha256, checksum);
  EXPECT_EQ(server.requests().size(), requests);
  // a cached document is held to a later pin all the same
  EXPECT_NE(errorOf([&] { resolver()->getDependencyMetadata(uri("lib@1.2.3"), Checksums{"00"}); })
                .find("computed checksum for package metadata does not match"),
            std::string::npos);
}

TEST_F(PackageResolversTest, ACachedArchiveThatNoLongerMatchesItsMetadataIsFetchedAgain) {
  server.publish("lib", "1.0.0", {{"x.vyl", "x = 1\n"}});
  // Fills the cache, so that the copies on disk can be altered afterwards.
  resolver()->getBytes(asset("lib@1.0.0", "/x.vyl"), false, std::nullopt);
  fs::path dir = cacheDir / "package-2" / ("127.0.0.1(3a)" + std::to_string(server.port)) / "lib@1.0.0";
  // damaged on disk
  std::ofstream(dir / "lib@1.0.0.zip", std::ios::binary | std::ios::trunc) << "garbage";
  // The damaged archive no longer has the checksum in the cached metadata, so it is replaced from
  // the server and not reported.
  EXPECT_EQ(text(resolver()->getBytes(asset("lib@1.0.0", "/x.vyl"), false, std::nullopt)), "x = 1\n");
  // published again, and its metadata fetched anew beside the older archive
  server.publish("lib", "1.0.0", {{"x.vyl", "x = 2\n"}});
  // Removing only the metadata brings in the new document, whose archive checksum the old zip with
  // `x = 1` does not meet.
  fs::remove(dir / "lib@1.0.0.json");
  EXPECT_EQ(text(resolver()->getBytes(asset("lib@1.0.0", "/x.vyl"), false, std::nullopt)), "x = 2\n");
  // A repeated read has to find the repaired pair of files consistent.
  EXPECT_EQ(text(resolver()->getBytes(asset("lib@1.0.0", "/x.vyl"), false, std::nullopt)), "x = 2\n");
  // a fresh copy that does not match either is the error, and leaves no archive behind
  server.serve("/lib@1.0.0.zip", "not the archive");
  // Now the cached archive and the server's copy are both wrong, so fetching again cannot help.
  std::ofstream(dir / "lib@1.0.0.zip", std::ios::binary | std::ios::trunc) << "garbage";
  EXPECT_EQ(errorOf([&] { resolver()->getBytes(asset("lib@1.0.0", "/x.vyl"), false, std::nullopt); })
                .rfind("Cannot download package `package://" + server.authority() +
                           "/lib@1.0.0` because the computed checksum does not match the expected checksum.",
                       0),
            0u);
  EXPECT_FALSE(fs::exists(dir / "lib@1.0.0.zip"));
  EXPECT_TRUE(fs::is_empty(cacheDir / "tmp"));
}

TEST_F(PackageResolversTest, ACachedMetadataDocumentThatAPinNoLongerMatchesIsFetchedAgain) {
  server.publish("lib", "1.0.0", {{"x.vyl", "x = 1\n"}});
  // Caches the first publication without a pin.
  resolver()->getBytes(asset("lib@1.0.0", "/x.vyl"), false, std::nullopt);
  fs::path dir = cacheDir / "package-2" / ("127.0.0.1(3a)" + std::to_string(server.port)) / "lib@1.0.0";
  // Kept to show at the end that the cached document really was replaced.
  std::string older = readFile(dir / "lib@1.0.0.json");
  // published again, and pinned by a lock file resolved against the new metadata
  std::string pin = server.publish("lib", "1.0.0", {{"x.vyl", "x = 2\n"}});
  // The pin rejects the cached metadata, so the new document is fetched. Its archive checksum then
  // rejects the cached zip, and the result is `x = 2` and not `x = 1`.
  EXPECT_EQ(text(resolver()->getBytes(asset("lib@1.0.0", "/x.vyl"), false, Checksums{pin})), "x = 2\n");
  EXPECT_EQ(readFile(dir / "lib@1.0.0.json"), server.served("/lib@1.0.0"));
  // The pair now in the cache satisfies the pin in both places it can be given.
  EXPECT_EQ(text(resolver()->getBytes(asset("lib@1.0.0::sha256:" + pin, "/x.vyl"), false, Checksums{pin})), "x = 2\n");
  // a pin that the fresh copy does not match either is the error, and the cached copy stays
  size_t requests = server.requests().size();
  EXPECT_EQ(errorOf([&] { resolver()->getDependencyMetadata(uri("lib@1.0.0"), Checksums{"00"}); })
                .rfind("Cannot download package `package://" + server.authority() +
                           "/lib@1.0.0` because the computed checksum for package metadata does not match",
                       0),
            0u);
  // Exactly one more request: the metadata is tried once again, and neither a further attempt nor
  // the archive follows.
  EXPECT_EQ(server.requests().size(), requests + 1);
  // The fetched document failed the pin, so it may not overwrite the cached one that other callers
  // can still use.
  EXPECT_EQ(readFile(dir / "lib@1.0.0.json"), server.served("/lib@1.0.0"));
  EXPECT_NE(readFile(dir / "lib@1.0.0.json"), older);
  EXPECT_TRUE(fs::is_empty(cacheDir / "tmp"));
}

TEST_F(PackageResolversTest, VerificationFailuresLeaveNothingInTheCache) {
  std::string checksum = server.publish("lib", "1.0.0", {{"x.vyl", "x = 1\n"}});
  std::string metadataUrl = server.base() + "/lib@1.0.0";
  std::string upper = checksum;
  // `toupper` is undefined for negative values, so the character is converted to unsigned first.
  // The result is the right digest in capitals.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string wrong = errorOf([&] { resolver()->getDependencyMetadata(uri("lib@1.0.0"), Checksums{upper}); });
  // The two digests differ only in letter case and are still refused, so pins are compared as
  // exact text.
  EXPECT_EQ(wrong, "Cannot download package `package://" + server.authority() +
                       "/lib@1.0.0` because the computed checksum for package metadata does not match the expected "
                       "checksum.\n\nComputed checksum: \"" + checksum + "\"\nExpected checksum: \"" + upper +
                       "\"\nAsset URL: \"" + metadataUrl + "\"");
  // Metadata is verified before it is stored, so a rejected document does not even create the
  // package directory.
  EXPECT_FALSE(fs::exists(cacheDir / "package-2"));

  server.serve("/lib@1.0.0.zip", "not the archive");
  // No pin is given, so the metadata is accepted and the failure comes from the archive.
  std::string zip = errorOf([&] { resolver()->getBytes(asset("lib@1.0.0", "/x.vyl"), false, std::nullopt); });
  EXPECT_EQ(zip.rfind("Cannot download package `package://" + server.authority() +
                          "/lib@1.0.0` because the computed checksum does not match the expected checksum.",
                      0),
            0u)
      << zip;
  // Only the archive has to be absent; the metadata was valid and is not checked for here.
  EXPECT_FALSE(fs::exists(cacheDir / "package-2" / ("127.0.0.1(3a)" + std::to_string(server.port)) / "lib@1.0.0" /
                          "lib@1.0.0.zip"));
  EXPECT_TRUE(fs::is_empty(cacheDir / "tmp"));

  EXPECT_EQ(errorOf([&] { resolver()->getDependencyMetadata(uri("none@1.0.0"), std::nullopt); }),
            "Received unexpected status code `404` when making request `GET " + server.base() + "/none@1.0.0`.");
  // The last argument makes the metadata name its archive with an `http` URL, while the document
  // itself is still served over HTTPS. Such a document is refused.
  server.publish("plain", "1.0.0", {{"x.vyl", ""}}, {}, "http");
  EXPECT_EQ(errorOf([&] { resolver()->getDependencyMetadata(uri("plain@1.0.0"), std::nullopt); }),
            "Expected the zip asset for package `package://" + server.authority() +
                "/plain@1.0.0` to be an HTTPS URI, but got `http://" + server.authority() + "/plain@1.0.0.zip`.");
  // A lone brace is incomplete JSON. The message starts with the package and the request, and the
  // parser's own text follows.
  server.serve("/bad@1.0.0", "{");
  EXPECT_EQ(errorOf([&] { resolver()->getDependencyMetadata(uri("bad@1.0.0"), std::nullopt); })
                .rfind("Received invalid dependency metadata for package `package://" + server.authority() +
                           "/bad@1.0.0` when making request `GET " + server.base() + "/bad@1.0.0`:\nMalformed JSON",
                       0),
            0u);
}

TEST_F(PackageResolversTest, ArchivesThatNameAnythingOutsideThemAreRefused) {
  server.publish("evil", "1.0.0", {{"../x.vyl", "x = 1\n"}});
  for (bool onDisk : {true, false}) {
    // The requested path is harmless. One entry that climbs out of the archive is enough to refuse
    // the package, whichever file was asked for.
    EXPECT_EQ(errorOf([&] { resolver(onDisk)->getBytes(asset("evil@1.0.0", "/x.vyl"), false, std::nullopt); }),
              "Package archive has an entry that is not allowed: `../x.vyl`");
  }
}

TEST_F(PackageResolversTest, ANameThatAnArchiveHoldsTwiceReadsItsLaterEntry) {
  // as the archive unpacked in order would leave it, with the cache and without
  server.publishEntries("twice", "1.0.0", {{"x.vyl", "x = 1\n"}, {"d/y.vyl", "y = 1\n"}, {"x.vyl", "x = 2\n"}});
  for (bool onDisk : {true, false}) {
    auto r = resolver(onDisk);
    // The entry with `x = 2` comes last in the archive and replaces the one with `x = 1`.
    EXPECT_EQ(text(r->getBytes(asset("twice@1.0.0", "/x.vyl"), false, std::nullopt)), "x = 2\n") << onDisk;
    EXPECT_EQ(text(r->getBytes(asset("twice@1.0.0", "/d/y.vyl"), false, std::nullopt)), "y = 1\n") << onDisk;
    // The name that occurs twice is listed once.
    EXPECT_EQ(text(r->getBytes(asset("twice@1.0.0", "/"), true, std::nullopt)), "d\nx.vyl\n") << onDisk;
  }
}

TEST_F(PackageResolversTest, APathThatAnArchiveNamesAsFileAndAsDirectoryIsWhatItsFirstEntryMakesIt) {
  // `x` and `x/y` cannot both be on a file system, but an archive can name them; the entry that
  // names the path first decides, with the cache as without it
  server.publishEntries("clash", "1.0.0",
                        {{"x", "file x"}, {"x/y", "Y"}, {"d/", ""}, {"d", "file d"}, {"e/f", "F"}, {"e", "file e"}});
  for (bool onDisk : {true, false}) {
    auto r = resolver(onDisk);
    EXPECT_EQ(text(r->getBytes(asset("clash@1.0.0", "/x"), false, std::nullopt)), "file x") << onDisk;
    // `x` appears first as a file, so allowing directories does not turn it into one.
    EXPECT_EQ(text(r->getBytes(asset("clash@1.0.0", "/x"), true, std::nullopt)), "file x") << onDisk;
    // The entry below the file is still readable by its full path, although a file system could
    // not hold both.
    EXPECT_EQ(text(r->getBytes(asset("clash@1.0.0", "/x/y"), false, std::nullopt)), "Y") << onDisk;
    // Here `d/` comes first, so the path is an empty directory and the contents of the later file
    // entry do not appear.
    EXPECT_EQ(text(r->getBytes(asset("clash@1.0.0", "/d"), true, std::nullopt)), "\n") << onDisk;
    // No entry declares `e/`; the earlier `e/f` alone makes `e` a directory.
    EXPECT_EQ(text(r->getBytes(asset("clash@1.0.0", "/e"), true, std::nullopt)), "f\n") << onDisk;
    EXPECT_EQ(errorOf([&] { r->getBytes(asset("clash@1.0.0", "/e"), false, std::nullopt); }), "Is a directory") << onDisk;
  }
}

TEST_F(PackageResolversTest, DownloadsDependenciesOnceEvenInACycle) {
  // a depends on b, b on a: no document can hold the checksum of the other that holds its own,
  // so b pins a with a placeholder. The walk ends where it meets a again, and that wrong pin is
  // what it reports.
  std::string b = server.publish("b", "1.0.0", {{"b.vyl", ""}},
                                 {{"a", "package://" + server.authority() + "/a@1.0.0", "later"}});
  // Published second because it pins b by the checksum just returned.
  std::string a = server.publish("a", "1.0.0", {{"a.vyl", ""}}, {{"b", "package://" + server.authority() + "/b@1.0.0", b}});
  // The last argument is false, so dependencies are followed: a passes its pin, b passes the one
  // in a, then b's entry for a fails on `later`.
  std::string error = errorOf([&] { resolver()->downloadPackage(uri("a@1.0.0"), Checksums{a}, false); });
  EXPECT_NE(error.find("Expected checksum: \"later\""), std::string::npos) << error;
  fs::path host = cacheDir / "package-2" / ("127.0.0.1(3a)" + std::to_string(server.port));
  // b was already downloaded when the wrong pin was met, and its archive stays in the cache.
  EXPECT_TRUE(fs::exists(host / "b@1.0.0" / "b@1.0.0.zip"));
  // Clears what the first walk stored, so that the absence of b below says something about the
  // second call.
  fs::remove_all(cacheDir);
  // With the last argument true, only the named package is fetched, and its dependencies are left
  // alone.
  resolver()->downloadPackage(uri("a@1.0.0"), std::nullopt, true);
  EXPECT_FALSE(fs::exists(host / "b@1.0.0"));
}

TEST_F(PackageResolversTest, APackageReachedTwiceIsHeldToEachPin) {
  std::string lib = server.publish("lib", "1.0.0", {{"x.vyl", ""}});
  std::string libUri = "package://" + server.authority() + "/lib@1.0.0";
  // the wrong pin comes after the right one, in the document and in the walk
  server.publish("two", "1.0.0", {{"t.vyl", ""}}, {{"l1", libUri, lib}, {"l2", libUri, "0000"}});
  // lib is met first with the right pin and then with `0000`. A walk that skipped packages it had
  // seen without checking the second pin would succeed here.
  std::string error = errorOf([&] { resolver()->downloadPackage(uri("two@1.0.0"), std::nullopt, false); });
  EXPECT_NE(error.find("computed checksum for package metadata does not match"), std::string::npos) << error;
  // Naming `0000` proves that the second pin caused the failure and not the first.
  EXPECT_NE(error.find("Expected checksum: \"0000\""), std::string::npos) << error;
  // the same package pinned rightly twice downloads
  server.publish("same", "1.0.0", {{"t.vyl", ""}}, {{"l1", libUri, lib}, {"l2", libUri, lib}});
  // Repetition alone is no error, so the failure above comes from the pin that differs.
  EXPECT_NO_THROW(resolver()->downloadPackage(uri("same@1.0.0"), std::nullopt, false));
}

}  // namespace
}  // namespace vyl::core::packages
