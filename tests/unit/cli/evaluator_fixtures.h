// An evaluator as the evaluator tests build it (the standard library, files, environment
// variables and properties, the default security manager), and a module of text.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/resource/resource_readers.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"

namespace vyl::cli::test {

inline std::unique_ptr<core::Evaluator> makeEvaluator(std::optional<std::chrono::nanoseconds> timeout = std::nullopt) {
  auto builder = core::EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(core::SecurityManagers::defaultManager())
      .setStackFrameTransformer(core::StackFrameTransformers::identity())
      .addModuleKeyFactory(core::module::ModuleKeyFactories::standardLibrary())
      .addModuleKeyFactory(core::module::ModuleKeyFactories::file())
      .addResourceReader(core::resource::ResourceReaders::environmentVariable())
      .addResourceReader(core::resource::ResourceReaders::externalProperty())
      .setTimeout(timeout);
  return builder.build();
}

inline core::ModuleSource text(const std::string& source) {
  return core::ModuleSource::ofText(core::util::Uri::parse("repl:text"), source);
}

}  // namespace vyl::cli::test
