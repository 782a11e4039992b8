// An evaluator or a command tree closed outside the program's end is closed in full.
#include <gtest/gtest.h>

#include "cli/cli_evaluator.h"
#include "cli/commons/command_line.h"
#include "cli/process_exit.h"
#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"
#include "core/vyl_exception.h"

namespace vyl::cli::test {

TEST(ProcessExitTest, ClosingScopeOutsideTheProgramClosesTheEvaluator) {
  auto builder = core::EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(core::SecurityManagers::defaultManager())
      .setStackFrameTransformer(core::StackFrameTransformers::identity())
      .addModuleKeyFactory(core::module::ModuleKeyFactories::standardLibrary());
  // Declared outside the inner block so that the file outlives the evaluator that produced it.
  std::shared_ptr<core::FileOutput> file;
  {
    ClosingEvaluator closing{builder.build()};
    auto files = closing.evaluator->evaluateOutputFiles(core::ModuleSource::ofText(
        core::util::Uri::parse("repl:text"), "output { files { [\"a.txt\"] { text = \"A\" } } }"));
    // Stops the test here on a wrong count, since `files[0]` below would be out of range for an
    // empty result.
    ASSERT_EQ(files.size(), 1u);
    file = files[0].second;
    // Reading once while the evaluator is open shows that the later failure comes from the
    // closing, not from the file itself.
    EXPECT_EQ(file->getBytes(), (std::vector<uint8_t>{'A'}));
  }
  try {
    file->getBytes();
    FAIL() << "the evaluator was left open";
  } catch (const core::VylException& e) {
    EXPECT_STREQ(e.what(), "The evaluator is no longer available");
  }
}

namespace {

class CountedCommand final : public commons::Command {
 public:
  explicit CountedCommand(int& freed) : Command("counted", "A command that counts its end."), freed_(freed) {}
  ~CountedCommand() override { ++freed_; }

 private:
  // Refers to the test's own counter, which must outlive every command because the destructor
  // writes to it.
  int& freed_;
};

}  // namespace

TEST(ProcessExitTest, ClosingACommandTreeOutsideTheProgramFreesIt) {
  int freed = 0;
  auto root = std::make_unique<CountedCommand>(freed);
  root->addSubcommand(std::make_unique<CountedCommand>(freed));
  // Ownership moves into the call, so the count of 2, one for the root and one for its subcommand,
  // is reached before the test's scope ends.
  ProcessExit::closeCommandTree(std::move(root));
  EXPECT_EQ(freed, 2);
  // A null tree is accepted and leaves the count at 2.
  ProcessExit::closeCommandTree(nullptr);
  EXPECT_EQ(freed, 2);
}

}  // namespace vyl::cli::test
