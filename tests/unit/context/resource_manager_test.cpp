// The resource manager: reader by exact scheme, security before the missing reader, cached answers, mapped failures.
#include <gtest/gtest.h>

#include "context_fixture.h"
#include "core/resource/resource_readers.h"
#include "core/runtime/resource_manager.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_string.h"
#include "core/util/io_errors.h"

namespace vyl::core::contexttest {
namespace {

using namespace vyl::core::runtime;

// Answers the text of `texts` for the URI's scheme-specific part, counting its reads; a text
// "io-error" fails once with an I/O error.
class CountingReader : public resource::ResourceReader {
 public:
  explicit CountingReader(std::string scheme) : scheme_(std::move(scheme)) {}
  std::map<std::string, std::string> texts;
  // Raised before the lookup, so misses and failures count as reads too.
  int reads = 0;
  std::string getUriScheme() const override { return scheme_; }
  bool hasHierarchicalUris() const override { return false; }
  bool isGlobbable() const override { return false; }
  std::optional<resource::ReadResult> read(const Uri& uri) override {
    ++reads;
    // The key has no scheme: test:/d/b.txt is looked up as "/d/b.txt".
    auto it = texts.find(uri.schemeSpecificPart());
    if (it == texts.end()) return std::nullopt;
    if (it->second == "io-error") {
      // The entry must change before the throw, or a second read would fail as well and a retry
      // could not be told from a kept failure.
      it->second = "recovered";
      throw util::IoError("disk on fire");
    }
    if (it->second == "bad-uri") throw util::UriSyntaxException("x y", "Illegal character in path", 1);
    return resource::ReadResult(it->second);
  }

 private:
  std::string scheme_;
};

class ResourceManagerTest : public ::testing::Test {
 protected:
  // Two readers claim the scheme "test". The first has no texts, so an answer can only come from
  // counting, the later one. Members are built in declaration order, so sm and counting must stay
  // declared before manager, and context before enter.
  ResourceManagerTest()
      : sm(std::make_shared<PrefixSecurityManager>()),
        counting(std::make_shared<CountingReader>("test")),
        manager(sm, {std::make_shared<CountingReader>("test"), counting}),
        enter(context) {}

  // Keeps the three outcomes apart: a text, "(absent)" for a resource the reader does not have,
  // and "error: " with the message. The hint is updated only on an error.
  std::string read(const std::string& uri) {
    try {
      Value v = manager.read(Uri::parse(uri), nullptr);
      return v.isAbsent() ? "(absent)" : v.asString()->toUtf8();
    } catch (const VmException& e) {
      lastHint = hintOf(e);
      return "error: " + messageOf(e);
    }
  }

  std::shared_ptr<PrefixSecurityManager> sm;
  std::shared_ptr<CountingReader> counting;
  ResourceManager manager;
  VmContext context;
  VmContext::Enter enter;
  std::optional<std::string> lastHint;
};

TEST_F(ResourceManagerTest, TheLaterReaderOfASchemeServesIt) {
  counting->texts["a"] = "A";
  EXPECT_EQ(read("test:a"), "A");
  EXPECT_EQ(counting->reads, 1);
}

TEST_F(ResourceManagerTest, AnswersAreKeptByNormalisedUriMissesIncluded) {
  counting->texts["/d/b.txt"] = "B";
  // Only "/d/b.txt" has a text, so this succeeds only if the reader is handed the normalised URI.
  EXPECT_EQ(read("test:/d/./b.txt"), "B");
  EXPECT_EQ(read("test:/d/b.txt"), "B");
  EXPECT_EQ(counting->reads, 1);
  EXPECT_EQ(read("test:/missing"), "(absent)");
  counting->texts["/missing"] = "now here";
  EXPECT_EQ(read("test:/missing"), "(absent)");  // missing once, missing for the context's life
  // Four requests, two reads: one for b.txt and one for the first miss.
  EXPECT_EQ(counting->reads, 2);
}

TEST_F(ResourceManagerTest, AFailedReadIsTriedAgain) {
  counting->texts["x"] = "io-error";
  EXPECT_EQ(read("test:x"), "error: I/O error reading resource `test:x`.");
  // The reader replaced its text when it threw, so this answer shows that the manager asked it
  // again.
  EXPECT_EQ(read("test:x"), "recovered");
  counting->texts["y"] = "bad-uri";
  EXPECT_EQ(read("test:y"), "error: Resource URI `test:y` has invalid syntax.");
  EXPECT_EQ(lastHint, "Illegal character in path");
}

TEST_F(ResourceManagerTest, SecurityCheckComesBeforeTheMissingReader) {
  EXPECT_EQ(read("foo:bar"), "error: No resource reader is registered for scheme `foo`.");
  EXPECT_EQ(read("TEST:a"), "error: No resource reader is registered for scheme `TEST`.");  // exact case
  // The URI is the one that just failed for want of a reader. Refusing it changes the message,
  // which shows that the security check runs first.
  sm->refusedResourcePrefix = "foo:";
  EXPECT_EQ(read("foo:bar"),
            "error: Refusing to read resource `foo:bar` because it does not match any entry in the resource "
            "allowlist (`--allowed-resources`).");
  // Asking for the reader alone goes through the same check, without any read.
  EXPECT_THROW(manager.getReader(Uri::parse("foo:bar"), nullptr), VmException);
  EXPECT_EQ(&manager.getReader(Uri::parse("test:a"), nullptr), counting.get());
}

}  // namespace
}  // namespace vyl::core::contexttest
