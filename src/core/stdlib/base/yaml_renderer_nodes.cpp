// The YAML renderer: block layout by enclosing kind, keys, scalars and streams.
#include "core/stdlib/base/yaml_renderer_nodes.h"

#include "core/runtime/bounded_text.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_utils.h"
#include "core/ast/member/object_member.h"
#include "core/stdlib/member_walk.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/text_output.h"
#include "core/stdlib/value_kinds.h"

namespace vyl::core::stdlib::base {

using namespace vyl::core::runtime;
using Renderer = YamlRendererNodes::YamlRenderer;

Renderer::YamlRenderer(std::string& builder, std::string_view mode, int32_t indentWidth, bool omitNullProperties,
                       bool isStream, VylConverter converter)
    : AbstractStringRenderer("YAML", std::move(converter), omitNullProperties, omitNullProperties, builder,
                             std::string(static_cast<size_t>(indentWidth > 0 ? indentWidth : 0), ' ')),
      elementIndent_(indent_.empty() ? std::string() : indent_.substr(1)),
      isStream_(isStream),
      emitter_(util::yaml::YamlEmitter::create(builder, mode, indent_)) {}

// --- line primitives and blocks ---

bool Renderer::enclosedBySequence() const { return enclosingValue_ && enclosingValue_->isSequence(); }

void Renderer::startNewLine() {
  if (builder_.empty()) return;
  if (builder_.back() != '\n') builder_ += '\n';
  builder_ += currIndent_;
}

void Renderer::undoStartNewLine() {
  if (builder_.empty()) return;
  size_t n = currIndent_.size() + 1;
  builder_.resize(builder_.size() >= n ? builder_.size() - n : 0);
}

void Renderer::startYamlMapping() {
  if (enclosingValue_) increaseIndent();
  if (enclosedBySequence()) {
    builder_ += elementIndent_;  // the first key stands on the dash's line
  } else {
    startNewLine();
  }
}

void Renderer::startYamlSequence() {
  if (enclosedBySequence()) {
    increaseIndent();
    builder_ += elementIndent_;
  } else {
    startNewLine();  // under a mapping key the dashes stand at the key's own column
  }
}

void Renderer::endYamlMapping(bool isEmpty) {
  if (isEmpty) {
    if (enclosedBySequence()) {
      builder_ += "{}";
    } else {
      undoStartNewLine();
      builder_ += " {}";
    }
  }
  if (enclosingValue_) decreaseIndent();
}

void Renderer::endYamlSequence(bool isEmpty) {
  bool inSequence = enclosedBySequence();
  if (isEmpty) {
    if (inSequence) {
      builder_ += "[]";
    } else {
      undoStartNewLine();
      builder_ += " []";
    }
  }
  if (inSequence) decreaseIndent();
}

void Renderer::startDynamic(VmDynamic* value) {
  if (value->getLength() > 0) {
    startYamlSequence();
  } else {
    startYamlMapping();
  }
}

void Renderer::endDynamic(VmDynamic* value, bool isEmpty) {
  if (value->getLength() > 0) {
    endYamlSequence(isEmpty);
  } else {
    endYamlMapping(isEmpty);
  }
}

void Renderer::endList(VmList* value) { endYamlSequence(value->isEmpty()); }
void Renderer::endSet(VmSet* value) { endYamlSequence(value->isEmpty()); }

// --- members ---

void Renderer::visitProperty(const Identifier* name, const Value& value, bool isFirst) {
  if (!isFirst) startNewLine();
  std::u16string_view text = name->name();
  const std::string& key = keys_.get(name, [&](std::string& written) {
    size_t start = builder_.size();
    emitter_->emit(text, currIndent_, true);
    bool sameEverywhere = builder_.find('\n', start) == std::string::npos && !text.starts_with(u"---") &&
                          !text.starts_with(u"...");
    if (sameEverywhere) {
      written.assign(builder_, start);
      written += ':';
    }
    builder_.resize(start);
  });
  if (key.empty()) {
    emitter_->emit(text, currIndent_, true);
    builder_ += ':';
  } else {
    builder_ += key;
  }
  visit(value);
}

void Renderer::visitEntryKey(const Value& key, bool isFirst) {
  if (!isFirst) startNewLine();
  switch (key.tag()) {
    case ValueTag::String:
      emitter_->emit(key.asString()->view(), currIndent_, true);
      break;
    case ValueTag::Int:
      appendInt(builder_, key.asInt());
      break;
    case ValueTag::Float:
      emitter_->emit(key.asFloat());
      break;
    case ValueTag::Boolean:
      builder_ += key.asBoolean() ? "true" : "false";
      break;
    case ValueTag::Null:
      builder_ += "null";
      break;
    default:
      if (!isRenderDirective(key)) cannotRenderNonScalarKey(key);
      appendDirectiveText(key.as<VmTyped>(), builder_);
  }
  builder_ += ':';
}

void Renderer::visitElement(int64_t, const Value& value, bool isFirst) {
  if (!isFirst) startNewLine();
  builder_ += '-';
  visit(value);
}

// --- scalars ---

void Renderer::visitBoolean(bool value) {
  startScalar();
  builder_ += value ? "true" : "false";
}

void Renderer::visitBytes(VmBytes* value) {
  startScalar();
  emitter_->emit(value->bytes(), currIndent_);
}

void Renderer::visitFloat(double value) {
  startScalar();
  emitter_->emit(value);
}

void Renderer::visitInt(int64_t value) {
  startScalar();
  appendInt(builder_, value);
}

void Renderer::visitNull(const Value&) {
  startScalar();
  builder_ += "null";
}

void Renderer::visitString(VmString* value) {
  startScalar();
  emitter_->emit(value->view(), currIndent_, false);
}

void Renderer::visitRenderDirective(VmTyped* directive) { appendDirectiveText(directive, builder_); }

void Renderer::visitDataSize(VmDataSize* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitDuration(VmDuration* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitIntSeq(VmIntSeq* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitPair(VmPair* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitRegex(VmRegex* value) { cannotRenderTypeAddConverter(value->self()); }

// --- documents and streams ---

void Renderer::visitDocument(const Value& value) {
  if (isStream_) {
    renderStream(value);
  } else {
    visit(value);
  }
  startNewLine();
}

void Renderer::renderStream(const Value& value) {
  bool first = true;
  auto document = [&](const Value& element) {
    if (!first) {
      startNewLine();
      builder_ += "---";
    }
    first = false;
    visit(element);  // each document stands alone: no enclosing value, no path step, no conversion
  };
  if (VmListing* listing = value.dyn<VmListing>()) {
    std::vector<MemberSlot> members;
    collectMembers(listing, members);
    for (const MemberSlot& slot : members) {
      if (slot.isElement()) document(memberValue(listing, slot));
    }
  } else if (VmList* list = value.dyn<VmList>()) {
    list->elements().forEach(document);
  } else if (VmSet* set = value.dyn<VmSet>()) {
    set->elements().forEach(document);
  } else {
    throw VmExceptionBuilder()
        .evalError("invalidYamlStreamTopLevelValue", {classArgument(value)})
        .withProgramValue("Value", value)
        .build();
  }
}

// --- entry points ---

std::unique_ptr<Renderer> YamlRendererNodes::createRenderer(VmTyped* renderer, std::string& builder) {
  std::string mode = readStringSetting(renderer, "mode");
  int64_t indentWidth = expectInt(readSetting(renderer, "indentWidth"));
  // One level of indentation wider than a String holds cannot be written; cut down to 32 bits
  // it would be another width, or none at all (2^31 spaces), which flattens the document.
  if (indentWidth > int64_t(VmString::kMaxLength)) throwStringTooLong();
  bool omitNullProperties = readBooleanSetting(renderer, "omitNullProperties");
  bool isStream = readBooleanSetting(renderer, "isStream");
  return std::make_unique<Renderer>(builder, mode, static_cast<int32_t>(indentWidth), omitNullProperties, isStream,
                                    VylConverter::fromRenderer(renderer));
}

std::string YamlRendererNodes::renderDocument(VmTyped* renderer, const Value& value) {
  return renderToText<YamlRendererNodes>(renderer, value, true);
}

std::string YamlRendererNodes::renderValue(VmTyped* renderer, const Value& value) {
  return renderToText<YamlRendererNodes>(renderer, value, false);
}

}  // namespace vyl::core::stdlib::base
