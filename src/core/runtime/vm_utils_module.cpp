// The module-loading helpers of `VmUtils`: sources, syntax errors as evaluation errors, display URIs.
#include "core/module/module_key.h"
#include "core/module/module_keys.h"
#include "core/runtime/stack_trace_text.h"
#include "core/runtime/standard_library_sources.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_utils.h"
#include "core/util/io_errors.h"
#include "parser/parser_error.h"

namespace vyl::core::runtime {

// The initializer runs while the new context is entered. The inner block destroys the scoped
// `Enter` before the return, so the entry never outlasts this call, and an exception from the
// initializer unwinds it before the context itself is freed.
std::unique_ptr<VmContext> VmUtils::createContext(const std::function<void()>& initializer) {
  std::unique_ptr<VmContext> context = VmLanguage::get().createContext();
  {
    VmContext::Enter enter(*context);
    initializer();
  }
  return context;
}

Ref<Source> VmUtils::createSource(const module::ModuleKey& moduleKey, std::string_view utf8Text) {
  return createSource(moduleKey, utf8ToUtf16(utf8Text));
}

// The URI text becomes both the name and the URI of the source, and the `vyl` scheme alone decides
// whether it counts as standard library.
Ref<Source> VmUtils::createSource(const module::ModuleKey& moduleKey, std::u16string text) {
  const util::Uri& uri = moduleKey.getUri();
  bool isStandardLibrary = uri.hasScheme("vyl");
  return makeRef<Source>(uri.toString(), uri.toString(), std::move(text), isStandardLibrary);
}

Ref<Source> VmUtils::loadSource(module::ResolvedModuleKey& resolvedModuleKey, const ast::VylNode* importNode) {
  std::shared_ptr<module::ModuleKey> original = resolvedModuleKey.getOriginal();
  // This check has to come first, because the shared-text path, the error path and the final
  // return all dereference `original`.
  if (!original) throw VmExceptionBuilder().bug("A resolved module key has lost the key it was resolved from.").build();
  // The standard library's texts are decoded once per process.
  if (dynamic_cast<module::ModuleKeys::StandardLibrary*>(&resolvedModuleKey)) {
    // A path without a shared entry falls through to the ordinary load below.
    if (auto* shared = StandardLibrarySources::get(original->getUri().schemeSpecificPart())) {
      const util::Uri& uri = original->getUri();
      // The source gets only a view marked `Unowned`, so the shared text must stay alive and
      // unchanged for as long as the source is used.
      return makeRef<Source>(uri.toString(), uri.toString(), std::u16string_view(shared->text), true, Source::Unowned{});
    }
  }
  std::string text;
  try {
    text = resolvedModuleKey.loadSource();
  } catch (const util::IoError& e) {
    // Only `IoError` is translated into an evaluation error; other exceptions pass through.
    // `std::current_exception()` yields the cause only while this handler is running.
    throw VmExceptionBuilder()
        .withOptionalLocation(importNode)
        .evalError("ioErrorLoadingModule", {original->getUri().toString()})
        .withCause(std::current_exception(), e.message())
        .build();
  }
  // The source is built from the original key, so it carries the URI from before resolution, the
  // same one the error above reports.
  return createSource(*original, text);
}

// The error's span is used unchanged as offset and length, so `source` must hold the very text
// that was parsed.
VmException VmUtils::toVmException(const parser::ParserError& error, const Ref<Source>& source,
                                   const std::string& moduleName) {
  // The message quotes source text (an offending token, a character no token starts with), which
  // may hold terminal controls: each shows as a visible character, as in the echoed source line.
  return VmExceptionBuilder()
      .adhocEvalError(ReportText::replaceControlsKeepingLineFeeds(utf16ToUtf8(error.message())))
      .withSourceSection(SourceSection(source.get(), error.span().charIndex, error.span().length))
      .withMemberName(moduleName)
      .build();
}

VmException VmUtils::toVmException(const parser::ParserError& error, std::u16string_view text,
                                   const std::string& moduleUri, const std::string& moduleName) {
  auto source = makeRef<Source>(moduleName, moduleUri, std::u16string(text));
  return toVmException(error, source, moduleName);
}

// The section is packed into a frame only to suit the transformer, and of the frame it returns
// just `moduleUri` is kept. An empty function leaves the URI as it is.
std::string VmUtils::getDisplayUri(const SourceSection& section,
                                   const std::function<StackFrame(const StackFrame&)>& frameTransformer) {
  StackFrame frame;
  frame.moduleUri = section.source()->uri();
  frame.startLine = section.startLine();
  frame.startColumn = section.startColumn();
  frame.endLine = section.endLine();
  frame.endColumn = section.endColumn();
  return frameTransformer ? frameTransformer(frame).moduleUri : frame.moduleUri;
}

std::string VmUtils::getDisplayUri(const std::string& moduleUri,
                                   const std::function<StackFrame(const StackFrame&)>& frameTransformer) {
  StackFrame frame;
  frame.moduleUri = moduleUri;
  frame.startLine = frame.startColumn = frame.endLine = frame.endColumn = 1;
  return frameTransformer ? frameTransformer(frame).moduleUri : frame.moduleUri;
}

// A trace of 1 to 99 frames counts as a bug; an empty trace does not, nor does one of 100 or more.
bool VmUtils::isVylBug(const VmException& stackOverflowException) {
  size_t frames = stackOverflowException.stackTraceSize();
  return frames > 0 && frames < 100;
}

}  // namespace vyl::core::runtime
