// The ready-made stack-frame transformers.
#include "core/stack_frame_transformers.h"

#include "core/module/evaluation_services.h"
#include "core/packages/dependency_metadata.h"
#include "core/packages/package_services.h"
#include "core/release.h"
#include "core/util/io_utils.h"
#include "core/util/uri.h"

namespace vyl::core::StackFrameTransformers {

namespace {

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
  for (size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
    text.replace(at, placeholder.size(), value);
}

}  // namespace

StackFrame transformUri(const StackFrame& frame, const std::string& path, const std::string& urlTemplate) {
  std::string uri = urlTemplate;
  replaceAll(uri, "%{path}", path);
  replaceAll(uri, "%{url}", frame.moduleUri);
  replaceAll(uri, "%{line}", std::to_string(frame.startLine));
  replaceAll(uri, "%{endLine}", std::to_string(frame.endLine));
  replaceAll(uri, "%{column}", std::to_string(frame.startColumn));
  replaceAll(uri, "%{endColumn}", std::to_string(frame.endColumn));
  StackFrame result = frame;
  result.moduleUri = std::move(uri);
  return result;
}

StackFrameTransformer identity() { return identityStackFrameTransformer(); }

StackFrameTransformer standardLibraryToSourcePage() {
  return [](const StackFrame& frame) {
    if (!frame.moduleUri.starts_with("vyl:")) return frame;
    std::string path = "stdlib/" + frame.moduleUri.substr(4) + ".vyl#L" + std::to_string(frame.startLine);
    StackFrame result = frame;
    result.moduleUri = Release::current().sourceCode.getFilePage(path);
    return result;
  };
}

StackFrameTransformer packageToSourcePage() {
  // Package frames link to the sources that the package's metadata names, through the package
  // resolver of the evaluation that is reporting (which has the metadata of every package it
  // loaded). Where no evaluation is at hand, or the metadata cannot be had, the frame stays as
  // it is: the error being reported is never replaced by another.
  return [](const StackFrame& frame) {
    if (!frame.moduleUri.starts_with("package:")) return frame;
    module::EvaluationServices* services = module::EvaluationServices::currentOrNull();
    if (!services || !services->packageResolver) return frame;
    try {
      packages::PackageAssetUri asset = packages::parsePackageAssetUri(util::Uri::parse(frame.moduleUri));
      auto metadata = services->packageResolver->getDependencyMetadata(packages::PackageUri(asset.packageUri), std::nullopt);
      if (!metadata->sourceCodeUrlScheme) return frame;
      return transformUri(frame, asset.assetPath, *metadata->sourceCodeUrlScheme);
    } catch (const std::exception&) {
      return frame;
    }
  };
}

StackFrameTransformer defaults() {
  static const StackFrameTransformer chain = andThen(standardLibraryToSourcePage(), packageToSourcePage());
  return chain;
}

StackFrameTransformer convertFilePathToUriScheme(std::string urlTemplate) {
  return [urlTemplate = std::move(urlTemplate)](const StackFrame& frame) {
    if (!frame.moduleUri.starts_with("file:")) return frame;
    std::string path = util::IoUtils::pathOf(util::Uri::parse(frame.moduleUri)).string();
    return transformUri(frame, path, urlTemplate);
  };
}

StackFrameTransformer andThen(StackFrameTransformer first, StackFrameTransformer second) {
  return [first = std::move(first), second = std::move(second)](const StackFrame& frame) {
    return second(first(frame));
  };
}

}  // namespace vyl::core::StackFrameTransformers
