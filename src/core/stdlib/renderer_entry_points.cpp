// The table of renderer and parser entry points.
#include "core/stdlib/renderer_entry_points.h"

#include "core/runtime/vm_bytes.h"
#include "core/stdlib/base/json_renderer_nodes.h"
#include "core/stdlib/base/plist_renderer_nodes.h"
#include "core/stdlib/base/properties_renderer_nodes.h"
#include "core/stdlib/base/tcn_renderer_nodes.h"
#include "core/stdlib/base/yaml_renderer_nodes.h"
#include "core/stdlib/json/parser_nodes.h"
#include "core/stdlib/jsonnet/renderer_nodes.h"
#include "core/stdlib/protobuf/renderer_nodes.h"
#include "core/stdlib/vylbinary/renderer_nodes.h"
#include "core/stdlib/xml/renderer_nodes.h"
#include "core/stdlib/yaml/parser_nodes.h"

namespace vyl::core::stdlib {

namespace {

// Links the qualified names of renderer and parser members to the native functions behind them. A
// member node looks its name up once, keeps the returned pointer and calls the function through
// it. A renderer's output string then goes through `renderResultValue`, which uses the row's
// result kind to make a String or Bytes. The tables are constants with static storage, so the
// pointers and spans given out stay valid for the whole run.
constexpr RendererEntryPoint kRenderers[] = {
    {"vyl.base#TcnRenderer.renderDocument", &base::TcnRendererNodes::renderDocument, RenderResult::Text},
    {"vyl.base#TcnRenderer.renderValue", &base::TcnRendererNodes::renderValue, RenderResult::Text},
    {"vyl.base#JsonRenderer.renderDocument", &base::JsonRendererNodes::renderDocument, RenderResult::Text},
    {"vyl.base#JsonRenderer.renderValue", &base::JsonRendererNodes::renderValue, RenderResult::Text},
    {"vyl.base#YamlRenderer.renderDocument", &base::YamlRendererNodes::renderDocument, RenderResult::Text},
    {"vyl.base#YamlRenderer.renderValue", &base::YamlRendererNodes::renderValue, RenderResult::Text},
    {"vyl.base#PListRenderer.renderDocument", &base::PListRendererNodes::renderDocument, RenderResult::Text},
    {"vyl.base#PListRenderer.renderValue", &base::PListRendererNodes::renderValue, RenderResult::Text},
    {"vyl.base#PropertiesRenderer.renderDocument", &base::PropertiesRendererNodes::renderDocument, RenderResult::Text},
    {"vyl.base#PropertiesRenderer.renderValue", &base::PropertiesRendererNodes::renderValue, RenderResult::Text},
    {"vyl.jsonnet#Renderer.renderDocument", &jsonnet::RendererNodes::renderDocument, RenderResult::Text},
    {"vyl.jsonnet#Renderer.renderValue", &jsonnet::RendererNodes::renderValue, RenderResult::Text},
    {"vyl.xml#Renderer.renderDocument", &xml::RendererNodes::renderDocument, RenderResult::Text},
    {"vyl.xml#Renderer.renderValue", &xml::RendererNodes::renderValue, RenderResult::Text},
    {"vyl.protobuf#Renderer.renderDocument", &protobuf::RendererNodes::renderDocument, RenderResult::Text},
    {"vyl.protobuf#Renderer.renderValue", &protobuf::RendererNodes::renderValue, RenderResult::Text},
    {"vyl.protobuf#Renderer.renderType", &protobuf::RendererNodes::renderTypeMember, RenderResult::Text},
    {"vyl.vylbinary#Renderer.renderDocument", &vylbinary::RendererNodes::renderDocument, RenderResult::Bytes},
    {"vyl.vylbinary#Renderer.renderValue", &vylbinary::RendererNodes::renderValue, RenderResult::Bytes},
};

// There is no result kind here, unlike in the renderer table, because a parse function answers a
// finished Value.
constexpr ParserEntryPoint kParsers[] = {
    {"vyl.json#Parser.parse", &json::ParserNodes::parse},
    {"vyl.yaml#Parser.parse", &yaml::ParserNodes::parse},
    {"vyl.yaml#Parser.parseAll", &yaml::ParserNodes::parseAll},
};

}  // namespace

// The spans view the tables themselves, in the order written above, without copying.
std::span<const RendererEntryPoint> rendererEntryPoints() { return kRenderers; }
std::span<const ParserEntryPoint> parserEntryPoints() { return kParsers; }

// A linear search that compares whole keys with case. It passes over at most 19 rows, and a node
// that finds its entry doesn't search again. For example, "vyl.xml#Renderer.renderType" gives
// null, since only protobuf has a `renderType`.
const RendererEntryPoint* findRendererEntryPoint(std::string_view key) {
  for (const RendererEntryPoint& e : kRenderers)
    if (e.key == key) return &e;
  // Null is an ordinary answer here; RendererMemberNode turns it into the not-implemented error.
  return nullptr;
}

// Parsers are searched in their own table only: "vyl.yaml#Parser.parseAll" is found here, while
// `findRendererEntryPoint` gives null for it.
const ParserEntryPoint* findParserEntryPoint(std::string_view key) {
  for (const ParserEntryPoint& e : kParsers)
    if (e.key == key) return &e;
  return nullptr;
}

// `output` is a std::string for both kinds, holding either UTF-8 text or raw bytes, so `result`
// alone decides how it is read.
Value renderResultValue(RenderResult result, const std::string& output) {
  // Every kind other than Text goes on to the Bytes path, so a new RenderResult value needs its
  // own branch before that.
  if (result == RenderResult::Text) return runtime::makeStringUtf8(output);
  // From byte pointers, so the copy is one block move rather than a conversion of each char.
  const auto* bytes = reinterpret_cast<const uint8_t*>(output.data());
  // The end comes from `size()` and not from a terminator, so zero bytes inside the output are
  // kept: the three bytes 1, 0, 2 give a vector of three. Empty output gives an empty one.
  return Value::of(runtime::VmBytes::create(std::vector<uint8_t>(bytes, bytes + output.size())));
}

}  // namespace vyl::core::stdlib
