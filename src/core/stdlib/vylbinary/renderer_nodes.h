// `vylbinary.RendererNodes`: the entry points of `vyl:vylbinary`'s `Renderer` (the binary encoding).
#pragma once

#include <memory>
#include <string>

#include "core/runtime/vm_vyl_binary_encoder.h"

namespace vyl::core::stdlib::vylbinary {

struct RendererNodes {
  // An encoder over `writer` with the converters of the `Renderer` object `renderer`.
  static std::unique_ptr<runtime::VmVylBinaryEncoder> createRenderer(runtime::VmTyped* renderer, std::string& writer);
  // `Renderer.renderDocument` and `renderValue` (the same bytes): the packed value.
  static std::string renderDocument(runtime::VmTyped* renderer, const Value& value);
  static std::string renderValue(runtime::VmTyped* renderer, const Value& value);
};

}  // namespace vyl::core::stdlib::vylbinary
