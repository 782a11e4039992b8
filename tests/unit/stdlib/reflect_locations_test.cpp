// `vyl:reflect` source locations, evaluated as an embedding program does: the display URI of a
// declaration goes through the evaluator's stack-frame transformer.
#include <gtest/gtest.h>

#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/release.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"

namespace vyl::core::stdlibtest {
namespace {

using core::util::Uri;

std::string displayUris(StackFrameTransformer transformer) {
  auto builder = EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(SecurityManagers::defaultManager())
      .setStackFrameTransformer(std::move(transformer))
      .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary());
  auto evaluator = builder.build();
  std::string result = evaluator->evaluateOutputText(ModuleSource::ofText(
      Uri::parse("repl:text"),
      "import \"vyl:reflect\"\n"
      "class Local\n"
      "output { text = \"\\(reflect.Class(Int).location.displayUri) \\(reflect.Class(Local).location.displayUri)\" }\n"));
  evaluator->close();
  return result;
}

TEST(ReflectLocations, DisplayUrisGoThroughTheStackFrameTransformer) {
  StackFrameTransformer marked = [](const StackFrame& frame) {
    StackFrame out = frame;
    out.moduleUri = "<" + frame.moduleUri + ":" + std::to_string(frame.startLine) + ">";
    return out;
  };
  EXPECT_EQ(displayUris(StackFrameTransformers::identity()), "vyl:base repl:text");
  std::string marks = displayUris(marked);
  EXPECT_TRUE(marks.starts_with("<vyl:base:")) << marks;
  EXPECT_TRUE(marks.ends_with(" <repl:text:2>")) << marks;
  // The standard library links to its source page, as it does in error reports.
  std::string linked = displayUris(StackFrameTransformers::defaults());
  EXPECT_TRUE(linked.starts_with(Release::current().sourceCode.getFilePage("stdlib/base.vyl#L"))) << linked;
  EXPECT_TRUE(linked.ends_with(" repl:text")) << linked;
}

}  // namespace
}  // namespace vyl::core::stdlibtest
