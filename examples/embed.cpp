// A host program that embeds the evaluator: it reads a module's output and the value of an expression within it.
#include <chrono>
#include <iostream>

#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/resource/resource_readers.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"
#include "core/vyl_exception.h"

namespace core = vyl::core;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: embed MODULE.vyl\n";
    return 2;
  }
  // Standard-library and file modules, environment variables and properties as resources, the default
  // allow-lists, and no evaluation may run longer than ten seconds.
  core::EvaluatorBuilder builder = core::EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(core::SecurityManagers::defaultManager())
      .setStackFrameTransformer(core::StackFrameTransformers::defaults())
      .addModuleKeyFactory(core::module::ModuleKeyFactories::standardLibrary())
      .addModuleKeyFactory(core::module::ModuleKeyFactories::file())
      .addResourceReader(core::resource::ResourceReaders::environmentVariable())
      .addResourceReader(core::resource::ResourceReaders::externalProperty())  // the output format
      .setTimeout(std::chrono::seconds(10))
      .setOutputFormat("json");
  std::unique_ptr<core::Evaluator> evaluator = builder.build();
  core::ModuleSource module = core::ModuleSource::ofPath(argv[1]);
  try {
    std::cout << "output:\n" << evaluator->evaluateOutputText(module);
    std::cout << "answer + 1 = " << evaluator->evaluateExpressionString(module, "answer + 1") << "\n";
  } catch (const core::VylException& e) {
    // The message is the whole error report.
    std::cerr << e.what() << "\n";
    evaluator->close();
    return 1;
  }
  evaluator->close();
  return 0;
}
