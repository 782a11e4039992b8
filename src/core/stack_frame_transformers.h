// `StackFrameTransformers`: the ready-made stack-frame transformers and the link templates they fill.
#pragma once

#include <string>

#include "core/stack_frame_transformer.h"

namespace vyl::core::StackFrameTransformers {

// Every frame unchanged.
StackFrameTransformer identity();
// "vyl:" frames to the release's source page of the module, anchored at the start line.
StackFrameTransformer standardLibraryToSourcePage();
// "package:" frames to the package's published sources, when its metadata names a template.
StackFrameTransformer packageToSourcePage();
// The standard-library links, then the package links.
StackFrameTransformer defaults();
// "file:" frames to links made from `urlTemplate` (an editor scheme).
StackFrameTransformer convertFilePathToUriScheme(std::string urlTemplate);
// `first`, then `second` on its result.
StackFrameTransformer andThen(StackFrameTransformer first, StackFrameTransformer second);
// The frame with `moduleUri` replaced by the filled template: "%{path}", "%{url}", "%{line}",
// "%{endLine}", "%{column}", "%{endColumn}", in that order, every occurrence.
StackFrame transformUri(const StackFrame& frame, const std::string& path, const std::string& urlTemplate);

}  // namespace vyl::core::StackFrameTransformers
