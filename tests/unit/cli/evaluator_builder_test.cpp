// The evaluator builder's checks and copies, and `Closeables.closeQuietly`.
#include <gtest/gtest.h>

#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/resource/resource_readers.h"
#include "core/stack_frame_transformers.h"

namespace vyl::cli::test {

namespace {

// Counts calls through a pointer, so several instances can share one counter, which must outlive
// them all.
struct Closer {
  int* closed;
  bool fails;
  void close() {
    // The count goes up before the throw, so a failing close is counted as well.
    ++*closed;
    if (fails) throw std::runtime_error("close failed");
  }
};

// Turns the outcome of a build into text: the message of a `std::logic_error`, or "(built)" when
// nothing is thrown. An exception of another type passes through and fails the calling test.
std::string buildError(core::EvaluatorBuilder& builder) {
  try {
    builder.build();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "(built)";
}

}  // namespace

TEST(EvaluatorBuilderTest, BuildChecksSecurityManagerFirst) {
  auto builder = core::EvaluatorBuilder::unconfigured();
  // Both settings are missing here, so the message shows which check runs first.
  EXPECT_EQ(buildError(builder), "No security manager set.");
  builder.setSecurityManager(core::SecurityManagers::defaultManager());
  EXPECT_EQ(buildError(builder), "No stack frame transformer set.");
  builder.setStackFrameTransformer(core::StackFrameTransformers::identity());
  auto first = builder.build();
  auto second = builder.build();  // a builder builds any number of evaluators
  // Both evaluators are still alive, so different addresses mean two separate objects.
  EXPECT_NE(first.get(), second.get());
  first->close();
  second->close();
}

TEST(EvaluatorBuilderTest, MapsAndDefaults) {
  auto builder = core::EvaluatorBuilder::unconfigured();
  EXPECT_TRUE(builder.getModuleCacheDir().has_value());  // the default package cache
  // The set call replaces the whole map, so A and B are gone and only C is left.
  builder.addEnvironmentVariables({{"A", "1"}, {"B", "2"}}).setEnvironmentVariables({{"C", "3"}});
  EXPECT_EQ(builder.getEnvironmentVariables(), (std::map<std::string, std::string>{{"C", "3"}}));
  // Adding a key that is already there overwrites its value, so the later "2" wins.
  builder.addExternalProperty("p", "1").addExternalProperty("p", "2");
  EXPECT_EQ(builder.getExternalProperties().at("p"), "2");
  builder.setModuleCacheDir(std::nullopt);
  EXPECT_FALSE(builder.getModuleCacheDir().has_value());
}

// A host may hand the builder its own collections back: appending its factories or readers
// doubles the list (a range insert from the growing list copied moved-from, empty pointers),
// and setting its own maps keeps them.
TEST(EvaluatorBuilderTest, ItsOwnCollectionsHandedBack) {
  auto builder = core::EvaluatorBuilder::unconfigured();
  auto factory = core::module::ModuleKeyFactories::standardLibrary();
  auto reader = core::resource::ResourceReaders::environmentVariable();
  builder.addModuleKeyFactory(factory).addResourceReader(reader);
  // Each pass doubles both lists, from 1 through 2, 4, 8 and 16 to 32 entries.
  for (int i = 0; i < 5; ++i) {
    builder.addModuleKeyFactories(builder.getModuleKeyFactories());
    builder.addResourceReaders(builder.getResourceReaders());
  }
  ASSERT_EQ(builder.getModuleKeyFactories().size(), 32u);
  ASSERT_EQ(builder.getResourceReaders().size(), 32u);
  // The size alone would not reveal empty pointers, so each entry is compared with the one first
  // added.
  for (const auto& f : builder.getModuleKeyFactories()) EXPECT_EQ(f, factory);
  for (const auto& r : builder.getResourceReaders()) EXPECT_EQ(r, reader);

  builder.setEnvironmentVariables({{"A", "1"}}).setExternalProperties({{"p", "2"}});
  // A setter that emptied its map before reading the argument would lose the entries if both are
  // the same map.
  builder.setEnvironmentVariables(builder.getEnvironmentVariables());
  builder.setExternalProperties(builder.getExternalProperties());
  EXPECT_EQ(builder.getEnvironmentVariables(), (std::map<std::string, std::string>{{"A", "1"}}));
  EXPECT_EQ(builder.getExternalProperties(), (std::map<std::string, std::string>{{"p", "2"}}));
}

TEST(EvaluatorBuilderTest, CloseQuietlyClosesEveryElement) {
  int closed = 0;
  // The failing element sits in the middle, so a total of 3 shows that closing went on past the
  // exception.
  std::vector<std::shared_ptr<Closer>> closers = {std::make_shared<Closer>(Closer{&closed, false}),
                                                  std::make_shared<Closer>(Closer{&closed, true}),
                                                  std::make_shared<Closer>(Closer{&closed, false})};
  EXPECT_NO_THROW(core::Closeables::closeQuietly(closers));
  EXPECT_EQ(closed, 3);
}

}  // namespace vyl::cli::test
