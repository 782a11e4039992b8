// Loading the user settings with a locked-down evaluator of their own.
#include "core/settings/vyl_settings.h"

#include <system_error>

#include "core/evaluator_builder.h"
#include "core/file_uris.h"
#include "core/module/module_key_factories.h"
#include "core/process_environment.h"
#include "core/resource/resource_readers.h"
#include "core/runtime/vm_exception.h"
#include "core/stack_frame_transformers.h"
#include "core/util/io_utils.h"
#include "core/vyl_exception.h"

namespace vyl::core::settings {

VylSettings VylSettings::loadFromVylHomeDir() { return loadFromVylHomeDir(util::IoUtils::getVylHomeDir()); }

// The existence test reports failure through `ec` instead of throwing, so a home directory that
// cannot be looked into gives the defaults, just as a missing file does. Once the file is found,
// errors in it reach the caller from `load`.
VylSettings VylSettings::loadFromVylHomeDir(const std::filesystem::path& home) {
  std::filesystem::path file = home / "settings.vyl";
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return load(ModuleSource::ofUri(fileUriOf(file)));
  return VylSettings{};
}

VylSettings VylSettings::load(const ModuleSource& source) {
  // The first list names the module URIs that may be loaded, the second the resource URIs that may
  // be read, so `env:` can be read but not imported.
  auto securityManager = SecurityManagers::standard({UriPattern::compile("vyl:"), UriPattern::compile("file:")},
                                                    {UriPattern::compile("env:"), UriPattern::compile("file:")},
                                                    SecurityManagers::getDefaultTrustLevel, std::nullopt);
  EvaluatorBuilder builder = EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(securityManager)
      .setStackFrameTransformer(StackFrameTransformers::defaults())
      .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary())
      .addModuleKeyFactory(module::ModuleKeyFactories::file())
      .addResourceReader(resource::ResourceReaders::environmentVariable())
      .addEnvironmentVariables(processEnvironment());
  std::unique_ptr<Evaluator> evaluator = builder.build();
  try {
    ExportedValue value =
        evaluator->evaluateOutputValueAs(source, VClassInfo("vyl.settings", "ModuleClass", "vyl:settings"));
    const VObject* module = value.asObject();
    if (!module) throw VylBugException("Unreachable code.", nullptr);
    // Parsing stays inside the try, so that a module rejected as invalid closes the evaluator just
    // as a failed evaluation does.
    VylSettings settings = parseSettings(*module, source);
    evaluator->close();
    return settings;
  } catch (...) {
    evaluator->close();
    throw;
  }
}

VylSettings VylSettings::parseSettings(const VObject& module, const ModuleSource& source) {
  // Leaves by an exception, which the code after each call relies on: it dereferences the pointers
  // just tested. The source serves only to name the module in the message.
  auto invalid = [&] {
    std::rethrow_exception(runtime::VmExceptionBuilder()
                               .evalError("invalidSettingsFile", {runtime::MessageArgument(source.uri.toString())})
                               .build()
                               .toVylException(StackFrameTransformers::defaults(), false));
  };
  // Each step passes a null on, so a missing `editor`, one that is no object, a missing
  // `urlScheme` and one that is no string all end at the single check below.
  const ExportedValue* editor = module.findProperty("editor");
  const VObject* editorObject = editor ? editor->asObject() : nullptr;
  const ExportedValue* urlScheme = editorObject ? editorObject->findProperty("urlScheme") : nullptr;
  if (!urlScheme || !urlScheme->asString()) invalid();
  VylSettings settings;
  settings.editor.urlScheme = *urlScheme->asString();
  // A module is taken for `vyl:settings` by its class's name, so one that only calls itself
  // `vyl.settings` arrives unchecked: an `http` it lacks, or holds in another shape than the
  // declared one, makes the file invalid, not a fault of the program.
  const ExportedValue* http = module.findProperty("http");
  if (!http) invalid();
  try {
    // Only the two exception types caught below become the invalid-file error; others pass through
    // to the caller.
    settings.http = evaluatorSettings::Http::parse(*http);
  } catch (const VylBugException&) {
    invalid();
  } catch (const NoSuchPropertyException&) {
    invalid();
  }
  return settings;
}

// An absent `http` is written as `null`: the defaults give
// `VylSettings[editor=Editor[urlScheme=%{url}, line %{line}], http=null]`.
std::string VylSettings::toString() const {
  return "VylSettings[editor=Editor[urlScheme=" + editor.urlScheme +
         "], http=" + (http ? http->toString() : std::string("null")) + "]";
}

}  // namespace vyl::core::settings
