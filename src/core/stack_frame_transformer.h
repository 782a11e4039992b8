// `StackFrameTransformer`: rewrites each frame of an error report just before it is written.
#pragma once

#include <functional>

#include "core/stack_frame.h"

namespace vyl::core {

// Answers the frame to write (for example with its module URI turned into an editor link);
// it may answer the frame unchanged. Composition is plain function composition.
using StackFrameTransformer = std::function<StackFrame(const StackFrame&)>;

inline StackFrameTransformer identityStackFrameTransformer() {
  return [](const StackFrame& frame) { return frame; };
}

}  // namespace vyl::core
