// The YAML renderer: block layout by enclosing kind, keys, scalars and streams.
#include "core/stdlib/base/yaml_renderer_nodes.h"

#include <algorithm>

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

// `elementIndent_` is one space shorter than a level because the dash fills the first column:
// width 2 gives "-" and one space. The empty case is tested first, since `substr(1)` throws on an
// empty string. A negative width counts as 0.
Renderer::YamlRenderer(std::string& builder, std::string_view mode, int32_t indentWidth, bool omitNullProperties,
                       bool isStream, VylConverter converter)
    : AbstractStringRenderer("YAML", std::move(converter), omitNullProperties, omitNullProperties, builder,
                             std::string(static_cast<size_t>(indentWidth > 0 ? indentWidth : 0), ' ')),
      elementIndent_(indent_.empty() ? std::string() : indent_.substr(1)),
      isStream_(isStream),
      emitter_(util::yaml::YamlEmitter::create(out_, mode, indent_)) {}

// --- line primitives and blocks ---

bool Renderer::enclosedBySequence() const { return enclosingValue_ && enclosingValue_->isSequence(); }

// Does nothing at the very start of the output, and adds no second line feed where the text
// already ends in one.
void Renderer::startNewLine() {
  if (out_.empty()) return;
  if (out_.back() != '\n') out_.put('\n');
  out_.append(currIndent_);
}

void Renderer::undoStartNewLine() {
  if (out_.empty()) return;
  // Takes back the line feed and the indentation, so `currIndent_` must be the same as when the
  // line was started: with two spaces, 3 characters go. The minimum keeps it from removing more
  // than was written.
  out_.unwrite(std::min(currIndent_.size() + 1, out_.size()));
}

void Renderer::startYamlMapping() {
  // The indent must grow before the line starts, so that the keys land one level below their
  // parent. A top-level mapping has no enclosing value and stays at column 0.
  if (enclosingValue_) increaseIndent();
  if (enclosedBySequence()) {
    // With width 2, the dash and one space put the first key in column 2, which is where
    // `startNewLine` puts the following keys.
    out_.append(elementIndent_);  // the first key stands on the dash's line
  } else {
    startNewLine();
  }
}

void Renderer::startYamlSequence() {
  // A sequence inside a sequence begins on the outer dash's line, as in `- - 1`, and only this
  // case deepens the indentation; `endYamlSequence` undoes it under the same condition.
  if (enclosedBySequence()) {
    increaseIndent();
    out_.append(elementIndent_);
  } else {
    startNewLine();  // under a mapping key the dashes stand at the key's own column
  }
}

void Renderer::endYamlMapping(bool isEmpty) {
  // In a sequence the dash and its space are already there, so `{}` completes the line. Elsewhere
  // the line opened by `startYamlMapping` is taken back, giving `key: {}`. This has to happen
  // before `decreaseIndent`, because the undo measures `currIndent_`.
  if (isEmpty) {
    if (enclosedBySequence()) {
      out_.append("{}");
    } else {
      undoStartNewLine();
      out_.append(" {}");
    }
  }
  if (enclosingValue_) decreaseIndent();
}

void Renderer::endYamlSequence(bool isEmpty) {
  // `enclosingValue_` must be the same outer value as at the start call, or the indentation would
  // be raised without being lowered again, or the reverse.
  bool inSequence = enclosedBySequence();
  if (isEmpty) {
    if (inSequence) {
      out_.append("[]");
    } else {
      undoStartNewLine();
      out_.append(" []");
    }
  }
  if (inSequence) decreaseIndent();
}

void Renderer::startDynamic(VmDynamic* value) {
  // A Dynamic with a length above 0 is laid out as a sequence, any other as a mapping.
  // `endDynamic` repeats the same test so that the two calls pair up.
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
  // The first property needs no new line, because `startYamlMapping` has already placed the output
  // where it belongs.
  if (!isFirst) startNewLine();
  std::u16string_view text = name->name();
  const std::string& key = keys_.get(name, [&](std::string& written) {
    // Written in place, as everywhere else (the style can depend on what precedes it), then
    // taken back out of the target.
    std::string& target = out_.flush();
    size_t start = target.size();
    emitter_->emit(text, currIndent_, true);
    // Brings the emitter's pending output into `target`, which is searched and copied next.
    out_.flush();
    // A key is kept only if its form is independent of its place. A line feed in it would tie it
    // to the current indentation, and a name starting with "---" or "..." can look like a document
    // marker at the start of a line.
    bool sameEverywhere = target.find('\n', start) == std::string::npos && !text.starts_with(u"---") &&
                          !text.starts_with(u"...");
    if (sameEverywhere) {
      written.assign(target, start);
      written += ':';
    }
    // Restores the old length, since the key is written for good further down and would otherwise
    // appear twice.
    target.resize(start);
  });
  // A kept key holds at least its colon, so an empty text can only mean that the form depends on
  // the place; such a key is emitted directly here.
  if (key.empty()) {
    emitter_->emit(text, currIndent_, true);
    out_.put(':');
  } else {
    out_.append(key);
  }
  // No space follows the colon, because a block value moves on to a new line; a value that stays
  // on the line supplies its own.
  visit(value);
}

void Renderer::visitEntryKey(const Value& key, bool isFirst) {
  if (!isFirst) startNewLine();
  switch (key.tag()) {
    case ValueTag::String:
      emitter_->emit(key.asString()->view(), currIndent_, true);
      break;
    case ValueTag::Int:
      appendInt(out_, key.asInt());
      break;
    case ValueTag::Float:
      emitter_->emit(key.asFloat());
      break;
    case ValueTag::Boolean:
      out_.append(key.asBoolean() ? std::string_view("true") : std::string_view("false"));
      break;
    case ValueTag::Null:
      out_.append("null");
      break;
    default:
      // Keys are limited to scalars and render directives. `cannotRenderNonScalarKey` must not
      // return, as the next line treats the key as a directive object.
      if (!isRenderDirective(key)) cannotRenderNonScalarKey(key);
      appendDirectiveText(key.as<VmTyped>(), out_.flush());
  }
  out_.put(':');
}

void Renderer::visitElement(int64_t, const Value& value, bool isFirst) {
  if (!isFirst) startNewLine();
  // The dash goes out alone: a nested block adds `elementIndent_` after it.
  out_.put('-');
  visit(value);
}

// --- scalars ---

void Renderer::visitBoolean(bool value) {
  startScalar();
  out_.append(value ? std::string_view("true") : std::string_view("false"));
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
  appendInt(out_, value);
}

void Renderer::visitNull(const Value&) {
  startScalar();
  out_.append("null");
}

void Renderer::visitString(VmString* value) {
  startScalar();
  // False marks a value; `visitProperty` and `visitEntryKey` pass true for text in key position.
  emitter_->emit(value->view(), currIndent_, false);
}

// The text goes out raw, and no `startScalar` call precedes it as it does for the scalars above.
void Renderer::visitRenderDirective(VmTyped* directive) { appendDirectiveText(directive, out_.flush()); }

// This kind and the four after it have no YAML form here and end in an error, so a converter has
// to replace them before they are visited.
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
  // Ends the output with exactly one more line feed, or none if the text already ends in one; an
  // empty output stays empty.
  startNewLine();
}

void Renderer::renderStream(const Value& value) {
  bool first = true;
  auto document = [&](const Value& element) {
    // The marker separates documents and does not open the first, so three elements get two `---`
    // lines.
    if (!first) {
      startNewLine();
      out_.append("---");
    }
    first = false;
    visit(element);  // each document stands alone: no enclosing value, no path step, no conversion
  };
  if (VmListing* listing = value.dyn<VmListing>()) {
    std::vector<MemberSlot> members;
    collectMembers(listing, members);
    for (const MemberSlot& slot : members) {
      // Only elements become documents; other members of the Listing are passed over.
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
  // The narrowing cast relies on the upper limit checked above.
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
