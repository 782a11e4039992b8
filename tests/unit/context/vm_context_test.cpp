// The evaluation context and its holder: services on the thread, external properties, one cache each, local flags.
#include <gtest/gtest.h>

#include "context_fixture.h"
#include "core/logger.h"
#include "core/module/evaluation_services.h"
#include "core/resource/resource_readers.h"
#include "core/runtime/module_cache.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/resource_manager.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_string.h"

namespace vyl::core::contexttest {
namespace {

using namespace vyl::core::runtime;

// Checks what a context offers while it is entered on the thread and how its holder treats the
// settings it is given. makeHolder builds a small holder with resource readers but no module
// factories, a test initialises a context with it, and an Enter object makes that context current
// for its scope. The order is fixed: initialise once, enter, leave, then close, after which
// entering fails.
class NoLogger : public Logger {
 public:
  void trace(const std::string&, const StackFrame&) override {}
  void warn(const std::string&, const StackFrame&) override {}
};

std::unique_ptr<VmContext::Holder> makeHolder(std::map<std::string, std::string> properties,
                                              std::optional<std::string> outputFormat) {
  // One security manager goes to both the holder and the resource manager, so they apply the same
  // rules.
  auto sm = std::make_shared<PrefixSecurityManager>();
  // The resolver gets an empty factory list, so these contexts can read resources but have no
  // loader for modules. HOME is set here to a fixed value, which keeps the tests independent of
  // the machine.
  return std::make_unique<VmContext::Holder>(
      nullptr, sm, nullptr, std::make_shared<ModuleResolver>(std::vector<std::shared_ptr<module::ModuleKeyFactory>>{}),
      std::make_shared<ResourceManager>(sm, std::vector<std::shared_ptr<resource::ResourceReader>>{
                                                resource::ResourceReaders::externalProperty(),
                                                resource::ResourceReaders::environmentVariable()}),
      std::make_shared<NoLogger>(), std::map<std::string, std::string>{{"HOME", "/home/me"}}, properties,
      std::nullopt, std::move(outputFormat), nullptr, nullptr, TraceMode{}, false);
}

std::string readText(VmContext& context, const std::string& uri) {
  Value v = context.getHolder().getResourceManager().read(Uri::parse(uri), nullptr);
  return v.isAbsent() ? "(absent)" : v.asString()->toUtf8();
}

TEST(VmContextTest, OutputFormatOverridesTheCopiedExternalProperties) {
  std::map<std::string, std::string> properties = {{"vyl.outputFormat", "json"}, {"a", "1"}};
  VmContext context;
  context.initialize(makeHolder(properties, "yaml"));
  VmContext::Enter enter(context);
  // The map says json and the separate output format says yaml. The separate one wins, while the
  // unrelated property a passes through.
  EXPECT_EQ(readText(context, "prop:vyl.outputFormat"), "yaml");
  EXPECT_EQ(readText(context, "prop:a"), "1");
  EXPECT_EQ(properties.at("vyl.outputFormat"), "json");  // the caller's map is unchanged
  EXPECT_EQ(readText(context, "env:HOME"), "/home/me");  // the holder's environment, not the process's

  VmContext plain;
  plain.initialize(makeHolder(properties, std::nullopt));
  // With no output format nothing is added or replaced. The holder can be queried without entering
  // the context.
  EXPECT_EQ(plain.getHolder().getExternalProperties(), properties);
}

TEST(VmContextTest, ServicesAreCurrentOnlyWhileEntered) {
  // Also shows that no earlier test left a context entered on this thread.
  EXPECT_EQ(VmContext::current(), nullptr);
  EXPECT_THROW(VmContext::get(), VmException);
  VmContext context;
  context.initialize(makeHolder({}, std::nullopt));
  EXPECT_THROW(context.initialize(makeHolder({}, std::nullopt)), VmException);  // once only
  {
    VmContext::Enter enter(context);
    EXPECT_EQ(&VmContext::get(), &context);
    auto* services = module::EvaluationServices::currentOrNull();
    ASSERT_NE(services, nullptr);
    // Addresses are compared: code that finds its services through the thread must reach the
    // holder's own objects, not equivalents.
    EXPECT_EQ(services->securityManager, &context.getHolder().getSecurityManager());
    EXPECT_EQ(services->resourceManager, &context.getHolder().getResourceManager());
    EXPECT_EQ(services->moduleResolver, &context.getHolder().getModuleResolver());
    EXPECT_EQ(BaseModule::current(), &context.baseModule());
  }
  // The end of the block destroyed the Enter object, which has to withdraw both the services and
  // the current context.
  EXPECT_EQ(module::EvaluationServices::currentOrNull(), nullptr);
  EXPECT_EQ(VmContext::current(), nullptr);
  context.close();
  // The braces matter: with parentheses the statement would declare a new variable named context
  // instead of entering the existing one.
  EXPECT_THROW(VmContext::Enter{context}, std::logic_error);
}

TEST(VmContextTest, HoldersNeverShareAModuleCache) {
  VmContext a, b;
  a.initialize(makeHolder({}, std::nullopt));
  b.initialize(makeHolder({}, std::nullopt));
  // Both contexts are alive here, so distinct addresses really mean distinct caches.
  EXPECT_NE(&a.getHolder().getModuleCache(), &b.getHolder().getModuleCache());
}

}  // namespace
}  // namespace vyl::core::contexttest
