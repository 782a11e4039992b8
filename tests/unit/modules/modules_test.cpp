// Module keys, factories, the module path, globbing and resource readers over a temporary tree, a zip archive and a local HTTP(S) server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "core/http/http_client_builder.h"
#include "core/http/platform_http_client.h"
#include "core/module/evaluation_services.h"
#include "core/module/file_resolver.h"
#include "core/module/module_key_factories.h"
#include "core/module/module_keys.h"
#include "core/module/module_path_resolver.h"
#include "core/module/resolved_module_keys.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/vm_exception.h"
#include "core/process_environment.h"
#include "core/resource/resource_readers.h"
#include "core/security_managers.h"
#include "core/util/glob_resolver.h"
#include "core/util/host_errors.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"

using namespace vyl::core;
using util::Uri;
namespace fs = std::filesystem;

namespace {

class TestSecurityManager : public SecurityManager {
 public:
  std::string refusedPrefix = "\x01";  // refuses URIs starting with this text
  void checkResolveModule(const Uri& uri) override {
    if (uri.toString().starts_with(refusedPrefix))
      throw SecurityManagerException("Refusing to load module `" + uri.toString() + "` because it does not match any entry in the module allowlist (`--allowed-modules`).");
  }
  void checkReadResource(const Uri& uri) override {
    if (uri.toString().starts_with(refusedPrefix))
      throw SecurityManagerException("Refusing to read resource `" + uri.toString() + "` because it does not match any entry in the resource allowlist (`--allowed-resources`).");
  }
  std::optional<fs::path> resolveSecurePath(const Uri&, bool) override { return std::nullopt; }
};

class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("vyl-modules-" + std::to_string(std::random_device()()));
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  void write(const std::string& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << text;
  }
  Uri uri(const std::string& relative) { return Uri::fromComponents("file", std::nullopt, "", -1, (root / relative).string(), std::nullopt, std::nullopt); }
  std::shared_ptr<module::ModuleKey> key(const Uri& u) { return *module::ModuleKeyFactories::file()->create(u); }

  fs::path root;
  TestSecurityManager sm;
};

TEST_F(TempTree, FileKeysResolveLoadAndFail) {
  write("a/m.vyl", "x = 1");
  auto k = key(uri("a/m.vyl"));
  auto resolved = k->resolve(sm);
  EXPECT_EQ(resolved->loadSource(), "x = 1");
  EXPECT_EQ(resolved->getOriginal(), k);
  EXPECT_THROW(key(uri("a/none.vyl"))->resolve(sm), util::NoSuchFileError);
  EXPECT_THROW(key(Uri::parse("file:" + root.string() + "/a%5Cm.vyl"))->resolve(sm), util::FileNotFoundError);
  write("bad.vyl", "\xFF");
  try {
    key(uri("bad.vyl"))->resolve(sm)->loadSource();
    FAIL();
  } catch (const util::IoError& e) {
    EXPECT_STREQ(e.what(), "Malformed UTF-8 input at byte offset 0");
  }
  sm.refusedPrefix = "file:";
  EXPECT_THROW(key(uri("a/m.vyl"))->resolve(sm), SecurityManagerException);
}

// A module read through the root directory's checked path gives way to a time-out between
// blocks, as every other file read does: a device or a pipe fed for ever must not outlast it.
TEST_F(TempTree, SecurePathReadStopsWhenCancelled) {
  write("big.vyl", std::string(1 << 20, 'x'));
  module::FileKey secure(key(uri("big.vyl")), uri("big.vyl"), root / "big.vyl", true);
  EXPECT_EQ(secure.loadSource().size(), size_t{1} << 20);
  std::atomic<bool> cancelled{true};
  runtime::Cancellation::Scope scope(&cancelled);
  EXPECT_THROW(secure.loadSource(), runtime::VmCancelledException);
}

TEST_F(TempTree, FactoriesClaimByScheme) {
  namespace F = module::ModuleKeyFactories;
  EXPECT_TRUE(F::file()->create(Uri::parse("FILE:/x")).has_value());
  try {
    F::file()->create(Uri::parse("file:relative.vyl"));
    FAIL();
  } catch (const util::UriSyntaxException& e) {
    EXPECT_EQ(e.reason().substr(0, 40), "File URIs must have a path that starts w");
  }
  EXPECT_FALSE(F::file()->create(Uri::parse("jar:file:/a.zip!/x")).has_value());
  EXPECT_TRUE(F::standardLibrary()->create(Uri::parse("VYL:base")).has_value());
  EXPECT_TRUE(module::ModuleKeys::isBaseModule(F::standardLibrary()->create(Uri::parse("vyl:base"))->get()));
  EXPECT_FALSE(module::ModuleKeys::isBaseModule(F::standardLibrary()->create(Uri::parse("vyl:Base"))->get()));
  EXPECT_FALSE(module::ModuleKeys::isBaseModule(key(uri("base.vyl")).get()));
  EXPECT_TRUE(F::http()->create(Uri::parse("HTTPS://h/x")).has_value());
  EXPECT_FALSE(F::genericUrl()->create(Uri::parse("foo:bar")).has_value());
  EXPECT_TRUE(F::genericUrl()->create(Uri::parse("foo:/bar")).has_value());
  auto modulePath = F::modulePath(std::make_shared<module::ModulePathResolver>(std::vector<fs::path>{}));
  try {
    modulePath->create(Uri::parse("modulepath:foo"));
    FAIL();
  } catch (const util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Module URI `modulepath:foo` is missing a `/` after `modulepath:`.");
  }
  auto stdlibKey = *F::standardLibrary()->create(Uri::parse("vyl:json"));
  EXPECT_NE(stdlibKey->resolve(sm)->loadSource().find("module"), std::string::npos);
  auto missing = *F::standardLibrary()->create(Uri::parse("vyl:nope"));
  EXPECT_THROW(missing->resolve(sm)->loadSource(), util::IoError);
}

TEST_F(TempTree, CachedAndSyntheticKeys) {
  auto cached = std::make_shared<module::ModuleKeys::CachedModuleKey>(key(uri("none.vyl")), "given");
  auto resolved = cached->resolve(sm);
  EXPECT_EQ(resolved->loadSource(), "given");
  EXPECT_EQ(resolved->getUri(), uri("none.vyl"));
  auto synthetic = std::make_shared<module::ModuleKeys::Synthetic>(Uri::parse("repl:text"), "t");
  EXPECT_FALSE(synthetic->isCached());
  EXPECT_EQ(synthetic->resolve(sm)->loadSource(), "t");
}

TEST_F(TempTree, TripleDotSearchesAboveTheModulesDirectory) {
  write("a/b/c/m.vyl", "");
  write("a/b/x.vyl", "");
  write("a/x.vyl", "");
  // The search starts above the module's own directory and goes on up past the temporary root,
  // so the name that must not be found is one no directory above it holds.
  write("a/b/c/vyl-only-beside-the-module.vyl", "");
  auto k = key(uri("a/b/c/m.vyl"));
  EXPECT_EQ(util::IoUtils::resolve(sm, *k, Uri::parse(".../x.vyl")), uri("a/b/x.vyl"));
  EXPECT_THROW(util::IoUtils::resolve(sm, *k, Uri::parse(".../vyl-only-beside-the-module.vyl")),
               util::FileNotFoundError);
  write("a/m.vyl", "");
  EXPECT_EQ(util::IoUtils::resolve(sm, *k, Uri::parse("...")), uri("a/m.vyl"));
  // A base written with three slashes keeps them.
  auto triple = key(Uri::parse("file://" + root.string() + "/a/b/c/m.vyl"));
  EXPECT_EQ(util::IoUtils::resolve(sm, *triple, Uri::parse(".../x.vyl")).toString(), "file://" + root.string() + "/a/b/x.vyl");
  auto stdlibKey = *module::ModuleKeyFactories::standardLibrary()->create(Uri::parse("vyl:base"));
  try {
    util::IoUtils::resolve(sm, *stdlibKey, Uri::parse(".../x.vyl"));
    FAIL();
  } catch (const runtime::VmException& e) {
    EXPECT_EQ(e.message(), "cannotResolveTripleDotImports");
  }
}

TEST_F(TempTree, GlobsOverDirectories) {
  write("b.vyl", "");
  write("a.vyl", "");
  write("c.vyl/inner.vyl", "");
  write("d/x.vyl", "");
  write("d/e/x.vyl", "");
  write("x.vyl", "");
  write("sp ace/n m.vyl", "");
  auto k = key(uri("m.vyl"));
  auto glob = [&](const std::string& pattern) {
    std::vector<std::string> out;
    auto result = util::GlobResolver::resolveGlob(sm, *k, k.get(), k->getUri(), pattern);
    for (const auto& e : result.elements()) out.push_back(e.path);
    return out;
  };
  EXPECT_EQ(glob("*.vyl"), (std::vector<std::string>{"a.vyl", "b.vyl", "x.vyl", "c.vyl"}));
  EXPECT_EQ(glob("**/x.vyl"), (std::vector<std::string>{"d/x.vyl", "d/e/x.vyl"}));
  EXPECT_EQ(glob("*/x.vyl"), (std::vector<std::string>{"d/x.vyl"}));
  EXPECT_EQ(glob("a.vyl"), (std::vector<std::string>{"a.vyl"}));
  EXPECT_TRUE(glob("none.vyl").empty());
  EXPECT_EQ(glob("sp ace/*.vyl"), (std::vector<std::string>{"sp ace/n m.vyl"}));
  EXPECT_EQ(glob("file://" + root.string() + "/sp%20ace/*.vyl"),
            (std::vector<std::string>{"file:" + root.string() + "/sp%20ace/n%20m.vyl"}));
  // A wildcard part is compiled only when the walk reaches it.
  write("only/f", "");
  auto onlyKey = key(uri("only/m.vyl"));
  EXPECT_TRUE(util::GlobResolver::resolveGlob(sm, *onlyKey, onlyKey.get(), onlyKey->getUri(), "*/[").empty());
  EXPECT_THROW(glob("*/["), util::InvalidGlobPatternException);
  try {
    util::GlobResolver::resolveGlob(sm, *k, nullptr, std::nullopt, "vyl:*");
    FAIL();
  } catch (const util::InvalidGlobPatternException& e) {
    EXPECT_STREQ(e.what(), "Scheme `vyl` requires a hierarchical path (there must be a `/` after the first colon).");
  }
}

// Each listing of a glob's walk gives way to the evaluation's time-out.
TEST_F(TempTree, GlobListingGivesWayToCancellation) {
  write("d/x.vyl", "");
  auto k = key(uri("m.vyl"));
  std::atomic<bool> cancelled{true};
  runtime::Cancellation::Scope scope(&cancelled);
  EXPECT_THROW(util::GlobResolver::resolveGlob(sm, *k, k.get(), k->getUri(), "**.vyl"), runtime::VmCancelledException);
}

// A file name that is no UTF-8 is listed as text with replacement characters. The raw bytes had
// made a `read*` entry whose key (a string, so decoded) no longer found its match: a bug report
// instead of the missing resource.
TEST_F(TempTree, GlobOverNamesThatAreNoUtf8) {
  write("g/m.vyl", "");
  write("g/a\xff", "1");
  write("g/\xfe\x41", "2");
  auto k = key(uri("g/m.vyl"));
  auto names = module::FileResolver::listElements(root / "g");
  std::vector<std::string> listed;
  for (const auto& e : names) listed.push_back(e.name());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"a\uFFFD", "m.vyl", "\uFFFDA"}));
  auto found = util::GlobResolver::resolveGlob(sm, *k, k.get(), k->getUri(), "a*");
  ASSERT_EQ(found.elements().size(), 1u);
  EXPECT_EQ(found.elements()[0].path, "a\uFFFD");
}

TEST_F(TempTree, GlobListingLimitInTestMode) {
  for (int i = 0; i < 520; ++i) fs::create_directories(root / "t" / ("d" + std::to_string(i)));
  auto k = key(uri("t/m.vyl"));
  util::IoUtils::setTestMode();
  try {
    util::GlobResolver::resolveGlob(sm, *k, k.get(), k->getUri(), "**/x");
    FAIL();
  } catch (const util::InvalidGlobPatternException& e) {
    EXPECT_STREQ(e.what(), "The glob pattern is too complex.");
  }
}

void makeZip(const fs::path& zip, const std::string& entry, const std::string& text) {
  std::string command = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr(sys.argv[2], sys.argv[3]); z.close()\" '" +
                        zip.string() + "' '" + entry + "' '" + text + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST_F(TempTree, ModulePathDirectoriesAndArchives) {
  write("one/a/b.vyl", "first");
  write("two/a/b.vyl", "second");
  write("one/x.class", "");
  write("one/x.vyl", "x");
  write("notes.txt", "text");
  makeZip(root / "lib.bin", "lib/util.vyl", "zipped");
  auto resolver = std::make_shared<module::ModulePathResolver>(
      std::vector<fs::path>{root / "missing", root / "notes.txt", root / "one", root / "two", root / "lib.bin"});
  auto factory = module::ModuleKeyFactories::modulePath(resolver);
  auto load = [&](const std::string& u) { return (*factory->create(Uri::parse(u)))->resolve(sm)->loadSource(); };
  EXPECT_EQ(load("modulepath:/a/b.vyl"), "first");
  EXPECT_EQ(load("modulepath:/lib/util.vyl"), "zipped");
  EXPECT_THROW(load("modulepath:/x.class"), util::FileNotFoundError);
  EXPECT_FALSE(resolver->hasElement(Uri::parse("modulepath:/a")));
  EXPECT_FALSE(resolver->hasElement(Uri::parse("modulepath:/")));
  // The archive entry's URI is a `jar:` URI, which the factory maps back to the module path.
  auto archived = (*factory->create(Uri::parse("modulepath:/lib/util.vyl")))->resolve(sm);
  EXPECT_TRUE(archived->getUri().hasScheme("jar"));
  auto back = factory->create(util::IoUtils::resolve(archived->getUri(), std::string_view("other.vyl")));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ((*back)->getUri().toString(), "modulepath:/lib/other.vyl");
  // The same entry read as a URL.
  EXPECT_EQ(util::IoUtils::readString(archived->getUri()), "zipped");
  factory->close();
  try {
    resolver->resolve(Uri::parse("modulepath:/a/b.vyl"));
    FAIL();
  } catch (const util::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Module path loader has already been closed.");
  }
}

// A time-out during the scan of the module path ends the scan, and nothing of it is kept: the
// next lookup scans again.
TEST_F(TempTree, ModulePathScanGivesWayToCancellation) {
  write("dir/a.vyl", "a");
  makeZip(root / "lib.zip", "lib/z.vyl", "z");
  for (const fs::path& entry : {root / "dir", root / "lib.zip"}) {
    auto resolver = std::make_shared<module::ModulePathResolver>(std::vector<fs::path>{entry});
    std::atomic<bool> cancelled{true};
    {
      runtime::Cancellation::Scope scope(&cancelled);
      EXPECT_THROW(resolver->resolve(Uri::parse("modulepath:/a.vyl")), runtime::VmCancelledException) << entry;
    }
    EXPECT_TRUE(resolver->hasElement(Uri::parse(entry == root / "dir" ? "modulepath:/a.vyl" : "modulepath:/lib/z.vyl")))
        << entry;
  }
}

// An archive entry is read in blocks that give way to a time-out: a small archive can inflate to
// gigabytes, which must not outlast the evaluation's time-out.
TEST_F(TempTree, ArchiveEntryReadGivesWayToCancellation) {
  std::string command = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
                        "z.writestr('big.vyl', ' '*(1<<20)); z.close()\" '" + (root / "big.zip").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Uri entry = Uri::parse("jar:" + uri("big.zip").toString() + "!/big.vyl");
  EXPECT_EQ(util::IoUtils::readBytes(entry).size(), size_t{1} << 20);
  std::atomic<bool> cancelled{true};
  runtime::Cancellation::Scope scope(&cancelled);
  EXPECT_THROW(util::IoUtils::readBytes(entry), runtime::VmCancelledException);
}

// A self-executing archive: the launcher script written in front of a zip archive whose
// offsets still count from the archive's own start, as concatenating the two leaves them.
TEST_F(TempTree, ModulePathArchiveBehindLauncherScript) {
  makeZip(root / "plain.zip", "lib/run.vyl", "launched");
  std::ifstream zipped(root / "plain.zip", std::ios::binary);
  std::string archive((std::istreambuf_iterator<char>(zipped)), std::istreambuf_iterator<char>());
  write("app", std::string("#!/bin/sh\n      exec java  -jar $0 \"$@\"") + archive);
  write("empty.bin", "");
  write("one.bin", "P");
  auto resolver = std::make_shared<module::ModulePathResolver>(
      std::vector<fs::path>{root / "empty.bin", root / "one.bin", root / "app"});
  auto factory = module::ModuleKeyFactories::modulePath(resolver);
  auto key = (*factory->create(Uri::parse("modulepath:/lib/run.vyl")))->resolve(sm);
  EXPECT_EQ(key->loadSource(), "launched");
  EXPECT_TRUE(resolver->hasElement(Uri::parse("modulepath:/lib/run.vyl")));
  // The entry's `jar:` URI reads the same bytes.
  EXPECT_EQ(util::IoUtils::readString(key->getUri()), "launched");
  factory->close();
}

// Archives made on some hosts separate entry names with backslashes. Such an entry is found under
// the forward-slash path, as a file named so in a directory entry is, and still reads its bytes.
TEST_F(TempTree, ModulePathArchiveEntryWithBackslashes) {
  makeZip(root / "win.zip", "lib\\w.vyl", "backslashed");
  write("dir/lib\\d.vyl", "in directory");
  auto resolver = std::make_shared<module::ModulePathResolver>(std::vector<fs::path>{root / "win.zip", root / "dir"});
  auto factory = module::ModuleKeyFactories::modulePath(resolver);
  auto load = [&](const std::string& u) { return (*factory->create(Uri::parse(u)))->resolve(sm)->loadSource(); };
  EXPECT_EQ(load("modulepath:/lib/w.vyl"), "backslashed");
  EXPECT_EQ(load("modulepath:/lib/d.vyl"), "in directory");
  EXPECT_TRUE(resolver->hasElement(Uri::parse("modulepath:/lib/w.vyl")));
  factory->close();
}

// A variable whose name is no UTF-8 is listed by `env:*` under its decoded name, and that entry
// reads the variable.
TEST_F(TempTree, EnvironmentNameThatIsNoUtf8) {
  ASSERT_EQ(setenv("VYL_TEST_\xff", "raw", 1), 0);
  std::map<std::string, std::string> env = processEnvironment();
  unsetenv("VYL_TEST_\xff");
  module::EvaluationServices services;
  services.securityManager = &sm;
  services.environmentVariables = &env;
  module::EvaluationServices::Scope scope(services);
  auto reader = resource::ResourceReaders::environmentVariable();
  auto found = util::GlobResolver::resolveGlob(sm, *reader, nullptr, std::nullopt, "env:VYL_TEST_*");
  ASSERT_EQ(found.elements().size(), 1u);
  EXPECT_EQ(found.elements()[0].path, "env:VYL_TEST_\uFFFD");
  auto read = reader->read(found.elements()[0].uri);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(std::get<std::string>(*read), "raw");
}

// A host's map (command-line `--property`/`--env-var`, a server request) may hold a name that is
// no UTF-8: it is listed under its decoded name, and that name reads it back.
TEST_F(TempTree, HostGivenNameThatIsNoUtf8) {
  std::map<std::string, std::string> env{{"E_\xff", "e"}}, props{{"p\xfe" "x", "p"}, {"plain", "q"}};
  module::EvaluationServices services;
  services.securityManager = &sm;
  services.environmentVariables = &env;
  services.externalProperties = &props;
  module::EvaluationServices::Scope scope(services);
  struct Case {
    std::shared_ptr<resource::ResourceReader> reader;
    std::string pattern, key, value;
  };
  for (const Case& c : {Case{resource::ResourceReaders::environmentVariable(), "env:E_*", "env:E_\uFFFD", "e"},
                        Case{resource::ResourceReaders::externalProperty(), "prop:p?x", "prop:p\uFFFDx", "p"}}) {
    auto found = util::GlobResolver::resolveGlob(sm, *c.reader, nullptr, std::nullopt, c.pattern);
    ASSERT_EQ(found.elements().size(), 1u) << c.pattern;
    EXPECT_EQ(found.elements()[0].path, c.key);
    auto read = c.reader->read(found.elements()[0].uri);
    ASSERT_TRUE(read.has_value()) << c.key;
    EXPECT_EQ(std::get<std::string>(*read), c.value);
  }
}

TEST_F(TempTree, ResourceReaders) {
  std::map<std::string, std::string> env{{"B", "2"}, {"A", "1"}}, props{{"a b", "x"}};
  module::EvaluationServices services;
  services.securityManager = &sm;
  services.environmentVariables = &env;
  services.externalProperties = &props;
  module::EvaluationServices::Scope scope(services);
  namespace R = resource::ResourceReaders;
  EXPECT_EQ(std::get<std::string>(*R::environmentVariable()->read(Uri::parse("env:A"))), "1");
  EXPECT_FALSE(R::environmentVariable()->read(Uri::parse("env:UNSET")).has_value());
  EXPECT_EQ(std::get<std::string>(*R::externalProperty()->read(Uri::parse("prop:a%20b"))), "x");
  EXPECT_EQ(R::environmentVariable()->listElements(sm, Uri::parse("env:x")).size(), 2u);
  write("r.txt", "bytes");
  auto read = R::file()->read(uri("r.txt"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(std::get<resource::Resource>(*read).bytes->size(), 5u);
  EXPECT_FALSE(R::file()->read(uri("none.txt")).has_value());
  auto again = R::file()->read(uri("r.txt"));
  EXPECT_FALSE(std::get<resource::Resource>(*read) == std::get<resource::Resource>(*again));  // other buffer
  auto mp = R::modulePath(std::make_shared<module::ModulePathResolver>(std::vector<fs::path>{root}));
  EXPECT_TRUE(mp->read(Uri::parse("modulepath:/r.txt")).has_value());
  EXPECT_FALSE(mp->read(Uri::parse("modulepath:/none")).has_value());
  try {
    mp->read(Uri::parse("modulepath:foo"));
    FAIL();
  } catch (const util::UriSyntaxException& e) {
    EXPECT_EQ(e.reason(), "Module URI `modulepath:foo` is missing a `/` after `modulepath:`.");
  }
  auto envGlob = util::GlobResolver::resolveGlob(sm, *R::environmentVariable(), nullptr, std::nullopt, "env:*");
  EXPECT_EQ(envGlob.elements()[0].path, "env:A");
}

// With a root directory, a file resource is opened without following a link at its last name:
// a file swapped for a link to a file outside the root directory after the check must not be
// read through the link. Another thread keeps swapping the file and the link while it is read.
TEST_F(TempTree, CheckedFileReadDoesNotFollowALinkSwappedInAfterTheCheck) {
  write("inside/f.txt", "INSIDE");
  write("outside.txt", "OUTSIDE");
  auto manager = SecurityManagers::standard(SecurityManagers::defaultAllowedModules(),
                                            SecurityManagers::defaultAllowedResources(),
                                            SecurityManagers::getDefaultTrustLevel, root / "inside");
  module::EvaluationServices services;
  services.securityManager = manager.get();
  module::EvaluationServices::Scope scope(services);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const fs::path file = root / "inside" / "f.txt", link = root / "inside" / "l.tmp", copy = root / "inside" / "c.tmp";
    while (!stop) {
      std::error_code ec;
      fs::create_symlink(root / "outside.txt", link, ec);
      fs::rename(link, file, ec);
      std::ofstream(copy) << "INSIDE";
      fs::rename(copy, file, ec);
    }
  });
#ifdef VYL_SANITIZED
  constexpr int kReads = 5000;
#else
  constexpr int kReads = 20000;
#endif
  int leaks = 0;
  for (int i = 0; i < kReads && leaks == 0; ++i) {
    try {
      auto read = resource::ResourceReaders::file()->read(uri("inside/f.txt"));
      if (read && std::get<resource::Resource>(*read).bytes->size() == 7) ++leaks;  // "OUTSIDE"
    } catch (const util::IoError&) {
      // refused, or the link met at the open: both keep the file outside unread
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(leaks, 0);
}

// ---- HTTP(S) against a server of our own on 127.0.0.1

class LocalServer {
 public:
  explicit LocalServer(const std::string& extraArgs = "") {
    portFile_ = fs::temp_directory_path() / ("vyl-port-" + std::to_string(std::random_device()()));
    std::string command = "python3 " VYL_SOURCE_DIR "/tests/fixtures/uris/http_server.py " + portFile_.string() + " " + extraArgs;
    pipe_ = popen(command.c_str(), "w");
    for (int i = 0; i < 200 && port <= 0; ++i) {  // at most 10 s for the server to start
      std::ifstream in(portFile_);
      if (!(in >> port)) port = -1;
      if (port <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~LocalServer() {
    if (pipe_) pclose(pipe_);  // closing stdin stops the server
    fs::remove(portFile_);
  }
  int port = -1;

 private:
  fs::path portFile_;
  FILE* pipe_ = nullptr;
};

std::string body(const http::HttpResponse& r) { return std::string(r.body.begin(), r.body.end()); }

template <class F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Http, StatusRedirectsHeadersRewrites) {
  LocalServer server;
  ASSERT_GT(server.port, 0);
  std::string base = "http://127.0.0.1:" + std::to_string(server.port);
  http::HttpClientBuilder builder;
  builder.setHeaders({{base + "/headers", {{"X-One", {"1", "2"}}}},
                      {"**", {{"X-All", {"a"}}, {"X-Empty", {""}}, {"X-Latin", {"caf\u00e9"}}}}});
  auto client = builder.buildLazily();
  std::vector<std::string> checked;
  auto checker = [&](const Uri& u) { checked.push_back(u.toString()); };
  auto ok = client->send(http::HttpRequest::get(Uri::parse(base + "/ok.vyl")), checker);
  EXPECT_EQ(ok.statusCode, 200);
  EXPECT_EQ(body(ok), "foo = 1\n");
  auto headers = body(client->send(http::HttpRequest::get(Uri::parse(base + "/headers")), checker));
  EXPECT_NE(headers.find("X-One: 1"), std::string::npos);
  EXPECT_NE(headers.find("X-All: a"), std::string::npos);
  // An empty value is sent as an empty header, and a character above U+007F as its one octet
  // (the server reads header octets as ISO 8859-1 and answers in UTF-8).
  EXPECT_NE(headers.find("X-Empty: \n"), std::string::npos);
  EXPECT_NE(headers.find("X-Latin: caf\u00e9\n"), std::string::npos);
  EXPECT_NE(headers.find("User-Agent: Vyl/"), std::string::npos);

  checked.clear();
  // /redirect/19 answers with a chain of exactly 20 redirects.
  auto redirected = client->send(http::HttpRequest::get(Uri::parse(base + "/redirect/19")), checker);
  EXPECT_EQ(body(redirected), "foo = 1\n");
  EXPECT_EQ(checked.size(), 21u);  // every hop passes the checker
  // Blanks after a header's value are not part of it.
  EXPECT_EQ(body(client->send(http::HttpRequest::get(Uri::parse(base + "/spaced-location")), checker)), "foo = 1\n");
  EXPECT_EQ(errorOf([&] { client->send(http::HttpRequest::get(Uri::parse(base + "/redirect/20")), checker); }),
            "Too many redirects, exceeded the redirect threshold (20).");
  EXPECT_EQ(errorOf([&] { client->send(http::HttpRequest::get(Uri::parse(base + "/noloc")), checker); }),
            "Cannot follow HTTP redirect because no 'Location' header was found.\n\nHTTP Request: `GET " + base + "/noloc`");
  // A checker's refusal ends the request unchanged.
  EXPECT_EQ(errorOf([&] {
              client->send(http::HttpRequest::get(Uri::parse(base + "/redirect/1")), [&](const Uri& u) {
                if (u.toString().find("/redirect/0") != std::string::npos) throw SecurityManagerException("refused");
              });
            }),
            "refused");

  // Rewrites: a made-up host maps onto the local server; port 0 becomes the test port.
  http::HttpClientBuilder rewriting;
  rewriting.setRewrites({{Uri::parse("https://Example.COM/pkgs/"), Uri::parse(base + "/")}});
  auto rclient = rewriting.buildLazily();
  EXPECT_EQ(body(rclient->send(http::HttpRequest::get(Uri::parse("https://example.com/pkgs/ok.vyl")), checker)), "foo = 1\n");
  http::HttpClientBuilder testPort;
  testPort.setTestPort(server.port);
  EXPECT_EQ(testPort.buildLazily()->send(http::HttpRequest::get(Uri::parse("http://127.0.0.1:0/ok.vyl")), checker).statusCode, 200);

  // Status codes other than 200 as module and resource reads see them.
  TestSecurityManager sm;
  module::EvaluationServices services;
  services.securityManager = &sm;
  services.httpClient = client.get();
  module::EvaluationServices::Scope scope(services);
  auto key = *module::ModuleKeyFactories::http()->create(Uri::parse(base + "/ok.vyl"));
  EXPECT_EQ(key->resolve(sm)->loadSource(), "foo = 1\n");
  EXPECT_EQ(errorOf([&] { (*module::ModuleKeyFactories::http()->create(Uri::parse(base + "/missing")))->resolve(sm); }),
            "Received unexpected status code `404` when making request `GET " + base + "/missing`.");
  EXPECT_FALSE(resource::ResourceReaders::http()->read(Uri::parse(base + "/missing")).has_value());
  EXPECT_EQ(errorOf([&] { resource::ResourceReaders::http()->read(Uri::parse(base + "/error")); }),
            "Received unexpected status code `500` when making request `GET " + base + "/error`.");

  client->close();
  EXPECT_EQ(errorOf([&] { client->send(http::HttpRequest::get(Uri::parse(base + "/ok.vyl")), checker); }),
            "Cannot send request " + base + "/ok.vyl GET because this client has already been closed.");
}

TEST(Http, ConnectionErrorsAndRewriteAnnotation) {
  auto noop = [](const Uri&) {};
  auto client = http::HttpClientBuilder().buildLazily();
  EXPECT_EQ(errorOf([&] { client->send(http::HttpRequest::get(Uri::parse("http://127.0.0.1:1/x")), noop); }),
            "Error connecting to host `127.0.0.1`.");
  http::HttpClientBuilder rewriting;
  rewriting.setRewrites({{Uri::parse("http://example.com/"), Uri::parse("http://127.0.0.1:1/")}});
  EXPECT_EQ(errorOf([&] { rewriting.buildLazily()->send(http::HttpRequest::get(Uri::parse("http://example.com/x")), noop); }),
            "Error connecting to host `127.0.0.1`. (request was rewritten: http://example.com/x -> http://127.0.0.1:1/x)");
  // A source matches on any port; on another port the request keeps its own (normalised) URI,
  // and the rule that applied is still named.
  http::HttpClientBuilder otherPort;
  otherPort.setRewrites({{Uri::parse("http://LOCALHOST/"), Uri::parse("http://127.0.0.1:2/")}});
  EXPECT_EQ(errorOf([&] { otherPort.buildLazily()->send(http::HttpRequest::get(Uri::parse("http://localhost:1/x")), noop); }),
            "Error connecting to host `localhost`. (request was rewritten: http://localhost:1/x -> http://localhost:1/x)");
  // A host that no resolver knows (the name is reserved to stay unresolvable) is said to be one.
  EXPECT_EQ(errorOf([&] { client->send(http::HttpRequest::get(Uri::parse("http://vyl.invalid/x")), noop); }),
            "Could not resolve host: vyl.invalid");
}

// A response body longer than any value can hold fails the request instead of exhausting the
// memory; here the limit is lowered to the 8 bytes of /ok.vyl.
TEST(Http, OverlongBodyFailsTheRequest) {
  LocalServer server;
  ASSERT_GT(server.port, 0);
  std::string uri = "http://127.0.0.1:" + std::to_string(server.port) + "/ok.vyl";
  auto noop = [](const Uri&) {};
  http::PlatformHttpClient exact({}, {}, std::chrono::seconds(10), nullptr, 8);
  EXPECT_EQ(body(exact.send(http::HttpRequest::get(Uri::parse(uri)), noop)), "foo = 1\n");
  http::PlatformHttpClient small({}, {}, std::chrono::seconds(10), nullptr, 7);
  EXPECT_EQ(errorOf([&] { small.send(http::HttpRequest::get(Uri::parse(uri)), noop); }),
            "The response to `GET " + uri + "` is longer than 7 bytes.");
}

// A URI without a host is refused, rather than sent to the host that its path begins with.
TEST(Http, UriWithoutHostIsRefused) {
  LocalServer server;
  ASSERT_GT(server.port, 0);
  auto client = http::HttpClientBuilder().buildLazily();
  auto noop = [](const Uri&) {};
  std::string hostAndPath = "127.0.0.1:" + std::to_string(server.port) + "/ok.vyl";
  for (const std::string& text : {"http:/" + hostAndPath, "http:///" + hostAndPath, std::string("http:ok.vyl")}) {
    EXPECT_EQ(errorOf([&] { client->send(http::HttpRequest::get(Uri::parse(text)), noop); }),
              "Cannot make request `GET " + Uri::parse(text).toString() + "` because its URI has no host.")
        << text;
  }
}

// A time-out (or a closed evaluator) ends a request that the server does not answer, rather than
// leaving the evaluation to wait for the request's own time-out.
TEST(Http, CancellationEndsAWaitingRequest) {
  LocalServer server;
  ASSERT_GT(server.port, 0);
  auto client = http::HttpClientBuilder().buildLazily();
  std::atomic<bool> cancelled{false};
  runtime::Cancellation::Scope scope(&cancelled);
  std::thread timeout([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancelled = true;
  });
  std::string outcome = "answered";
  try {
    client->send(http::HttpRequest::get(Uri::parse("http://127.0.0.1:" + std::to_string(server.port) + "/silent")),
                 [](const Uri&) {});
  } catch (const runtime::VmCancelledException&) {
    outcome = "cancelled";
  } catch (const std::exception& e) {
    outcome = e.what();
  }
  timeout.join();
  EXPECT_EQ(outcome, "cancelled");
}

TEST(Http, ProxiesAndNoProxyRules) {
  LocalServer server;
  ASSERT_GT(server.port, 0);
  std::string proxy = "http://127.0.0.1:" + std::to_string(server.port);
  auto noop = [](const Uri&) {};
  http::HttpClientBuilder viaProxy;
  viaProxy.setProxy(Uri::parse(proxy), {});
  // The proxy answers for a host that is never contacted itself.
  EXPECT_EQ(body(viaProxy.buildLazily()->send(http::HttpRequest::get(Uri::parse("http://vyl.test/x")), noop)),
            "proxied http://vyl.test/x");
  // A proxy of one client does not reach another.
  EXPECT_EQ(errorOf([&] { http::HttpClientBuilder().buildLazily()->send(http::HttpRequest::get(Uri::parse("http://127.0.0.1:1/x")), noop); }),
            "Error connecting to host `127.0.0.1`.");
  // Exempted hosts go direct: here past a proxy that does not exist.
  http::HttpClientBuilder exempt;
  exempt.setProxy(Uri::parse("http://127.0.0.1:1"), {"127.0.0.0/8"});
  EXPECT_EQ(exempt.buildLazily()->send(http::HttpRequest::get(Uri::parse(proxy + "/ok.vyl")), noop).statusCode, 200);
  EXPECT_EQ(errorOf([] { http::HttpClientBuilder().setProxy(Uri::parse("https://h:1"), {}); }),
            "Malformed proxy URI (expecting `http://<host>[:<port>]`): `https://h:1`.");
}

TEST(NoProxyRule, Forms) {
  auto m = [](const char* rule, const char* uri) { return http::NoProxyRule(rule).matches(Uri::parse(uri)); };
  EXPECT_TRUE(m("*", "http://any:1/"));
  EXPECT_TRUE(m("example.com", "http://EXAMPLE.com/"));
  EXPECT_TRUE(m(".example.com", "http://a.example.com/"));
  EXPECT_TRUE(m("example.com", "http://a.example.com/"));
  EXPECT_FALSE(m("example.com", "http://badexample.com/"));
  EXPECT_TRUE(m("h:80", "http://h/"));
  EXPECT_FALSE(m("h:80", "https://h/"));
  EXPECT_TRUE(m("h:443", "https://h/"));
  EXPECT_TRUE(m("10.1.0.0/16", "http://10.1.200.3/"));
  EXPECT_FALSE(m("10.1.0.0/16", "http://10.2.0.1/"));
  EXPECT_FALSE(m("10.1.0.0/32", "http://10.1.0.1/"));
  EXPECT_TRUE(m("10.0.0.0/0", "http://99.1.1.1/"));
  EXPECT_TRUE(m("10.1.2.3/33:8080", "http://10.1.2.3:9/"));
  EXPECT_TRUE(m("[::1]", "http://[::1]/"));
  EXPECT_TRUE(m("fd00::/64", "http://[fd00::abcd]/"));
  EXPECT_FALSE(m("fd00::/64", "http://[fd01::1]/"));
  EXPECT_FALSE(m(" h", "http://h/"));
  EXPECT_FALSE(m("10.1.2.3", "http://host/"));
  EXPECT_EQ(errorOf([] { http::NoProxyRule(""); }), "Failed to parse hostname in no-proxy rule: ");
  // Digits of other scripts make no port and no prefix length: the first rule fits no form, the
  // second is a host name.
  EXPECT_EQ(errorOf([] { http::NoProxyRule("h:\u0668\u0660"); }), "Failed to parse hostname in no-proxy rule: h:\u0668\u0660");
  EXPECT_FALSE(m("10.0.0.0/\u0663", "http://10.0.0.1/"));
}

TEST(Https, TrustComesFromConfiguredCertificates) {
  fs::path dir = fs::temp_directory_path() / ("vyl-tls-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                     key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  {
    LocalServer server(cert + " " + key);
    ASSERT_GT(server.port, 0);
    std::string base = "https://127.0.0.1:" + std::to_string(server.port);
    auto noop = [](const Uri&) {};
    http::HttpClientBuilder trusting;
    trusting.addCertificates(fs::path(cert));
    auto client = trusting.buildLazily();
    EXPECT_EQ(body(client->send(http::HttpRequest::get(Uri::parse(base + "/ok.vyl")), noop)), "foo = 1\n");
    EXPECT_EQ(errorOf([&] { client->send(http::HttpRequest::get(Uri::parse(base + "/to-http")), noop); }),
              "Cannot follow redirect from 'https:' URL to 'http:' URL.\nHTTP Request: `GET " + base +
                  "/to-http`\nRedirected to: `http://127.0.0.1:1/x`");
    // The system's certificates (and the built-in bundle) do not trust a throw-away certificate.
    std::string untrusted = errorOf([&] { http::HttpClientBuilder().buildLazily()->send(http::HttpRequest::get(Uri::parse(base + "/ok.vyl")), noop); });
    EXPECT_EQ(untrusted.rfind("Error during SSL handshake with host `127.0.0.1`:\n", 0), 0u) << untrusted;
    http::HttpClientBuilder bundled;
    bundled.addCertificates(http::builtInCaCertificates());
    EXPECT_EQ(errorOf([&] { bundled.buildLazily()->send(http::HttpRequest::get(Uri::parse(base + "/ok.vyl")), noop); })
                  .rfind("Error during SSL handshake", 0),
              0u);
  }
  auto noop = [](const Uri&) {};
  http::HttpClientBuilder missing;
  missing.addCertificates(dir / "none.pem");
  auto missingClient = missing.buildLazily();
  for (int i = 0; i < 2; ++i)  // remembered: every send raises the same error
    EXPECT_EQ(errorOf([&] { missingClient->send(http::HttpRequest::get(Uri::parse("https://127.0.0.1:1/")), noop); }),
              "Cannot find CA certificate file `" + (dir / "none.pem").string() + "`.");
  http::HttpClientBuilder empty;
  empty.addCertificates(std::make_shared<const std::vector<uint8_t>>());
  EXPECT_EQ(errorOf([&] { empty.buildLazily()->send(http::HttpRequest::get(Uri::parse("https://127.0.0.1:1/")), noop); }),
            "CA certificate file `<unavailable>` is empty.");
  fs::remove_all(dir);
}

}  // namespace
