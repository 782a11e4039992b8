// `vyl:vylbinary`'s renderer: an encoder per call over a fresh buffer.
#include "core/stdlib/vylbinary/renderer_nodes.h"

namespace vyl::core::stdlib::vylbinary {

using runtime::VmTyped;
using runtime::VmVylBinaryEncoder;

// Rendering a document and rendering a single value differ only in the flag given to renderToText.
// The renderer object's settings are read before the encoder is constructed, so a bad converter
// fails before an encoder exists.
std::unique_ptr<VmVylBinaryEncoder> RendererNodes::createRenderer(VmTyped* renderer, std::string& writer) {
  return std::make_unique<VmVylBinaryEncoder>(writer, VylConverter::fromRenderer(renderer));
}

std::string RendererNodes::renderDocument(VmTyped* renderer, const Value& value) {
  return renderToText<RendererNodes>(renderer, value, true);
}

std::string RendererNodes::renderValue(VmTyped* renderer, const Value& value) {
  return renderToText<RendererNodes>(renderer, value, false);
}

}  // namespace vyl::core::stdlib::vylbinary
