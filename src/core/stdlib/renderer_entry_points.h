// The native entry points of the `external` renderer and parser members, by registry key.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/runtime/value.h"

namespace vyl::core::ast {
class VylNode;
}
namespace vyl::core::runtime {
class VmTyped;
}

namespace vyl::core::stdlib {

using runtime::Value;

// What a renderer member answers: a String of the UTF-8 text, or Bytes.
enum class RenderResult { Text, Bytes };

// `render(renderer object, value)` builds a renderer from the object's settings (read as the
// language reads them, converters included), renders the value and answers the output; every
// failure is an evaluation error (`VmException`), and nothing partial is answered.
struct RendererEntryPoint {
  std::string_view key;  // "vyl.base#TcnRenderer.renderDocument", ...
  std::string (*render)(runtime::VmTyped* renderer, const Value& value);
  RenderResult result;
};

// `parse(parser object, source, node)`: `source` is a String or a `Resource` object; `node` is
// the calling node (errors are located there; null outside node trees).
struct ParserEntryPoint {
  std::string_view key;  // "vyl.json#Parser.parse", ...
  Value (*parse)(runtime::VmTyped* parser, const Value& source, const ast::VylNode* node);
};

std::span<const RendererEntryPoint> rendererEntryPoints();
std::span<const ParserEntryPoint> parserEntryPoints();
// The entry of a key, or null.
const RendererEntryPoint* findRendererEntryPoint(std::string_view key);
const ParserEntryPoint* findParserEntryPoint(std::string_view key);

// The language value of a renderer member's output.
Value renderResultValue(RenderResult result, const std::string& output);

}  // namespace vyl::core::stdlib
