// The properties renderer: keys from the render path, escaped values, and the listing form of
// Dynamics with elements.
#include "core/stdlib/base/properties_renderer_nodes.h"

#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/text_output.h"
#include "core/stdlib/value_kinds.h"
#include "core/util/properties/properties_utils.h"

namespace vyl::core::stdlib::base {

using namespace vyl::core::runtime;
using Renderer = PropertiesRendererNodes::PropertiesRenderer;
using util::properties::PropertiesUtils;

namespace {

// Writes a walked value as `key = value` lines. Containers write nothing themselves; each scalar
// calls `startLine`, which builds the key from the base class's current path, then writes its text
// and calls `endLine`. `visitDocument` and `visitTopLevelValue` set `isDocument_` before the walk,
// because it decides whether keys and line breaks appear at all. The steps of the last key are
// kept between lines, so a shared prefix is escaped once. Types with no properties form end in the
// converter error.
bool isObjectOrMap(const Value& value) {
  if (const VmTyped* t = value.dyn<VmTyped>()) return !isRenderDirective(t);
  return value.isKind(HeapKind::Dynamic) || value.isKind(HeapKind::Mapping) || value.isKind(HeapKind::Map);
}

// The elements of a Dynamic as a listing that amends it, so a `Listing` converter can turn them
// into something a properties file holds.
Value listingOf(VmDynamic* dynamic) {
  // The listing has no members of its own and takes over the length, so a Dynamic of three
  // elements gives a listing of length 3 whose elements come from the Dynamic.
  Value args[2];
  return Value::of(VmListing::create(ast::VmFrame::create(ast::FrameDescriptor(), args, 2), Ref<VmObject>(dynamic),
                                     Ref<MemberMap>(MemberMap::empty()), dynamic->getLength()));
}

}  // namespace

// The one `omitNullProperties` setting fills both null flags of the base class. The indent is
// empty, since each line starts with its key.
Renderer::PropertiesRenderer(std::string& builder, bool omitNullProperties, bool restrictCharset,
                             VylConverter converter)
    : AbstractStringRenderer("Properties", std::move(converter), omitNullProperties, omitNullProperties, builder, ""),
      restrictCharset_(restrictCharset) {}

// --- keys and lines ---

bool Renderer::KeyStep::matches(const PathElement& element) const {
  // Property names are compared by pointer. Keys must agree in type as well as in text: Int key 1
  // and String key "1" both print as `1` but do not match each other.
  switch (kind) {
    case Kind::Property: return element.property() == property;
    case Kind::IntKey: return !element.isProperty() && element.key().isInt() && element.key().asInt() == intKey;
    case Kind::StringKey:
      return !element.isProperty() && element.key().isString() && element.key().asString()->view() == stringKey;
    case Kind::Other: return false;
  }
  return false;
}

// Walks the path and the kept steps side by side. While they match, only `k` moves on; at the
// first difference `keyText_` is cut back and the rest is escaped again. After `a.b.c`, the path
// `a.b.d` keeps `a.b`, whose step ends at 3, and appends `.d`.
void Renderer::writeKey() {
  size_t k = 0;
  bool reusing = true;
  std::u16string text;
  for (const PathElement& element : currPath_) {
    // Markers are skipped without moving `k`, so steps count the parts of the key and not the path
    // elements.
    if (element.isMarker()) continue;
    if (reusing) {
      if (k < keyStepCount_ && keySteps_[k].matches(element)) {
        ++k;
        continue;
      }
      reusing = false;
      keyText_.resize(k > 0 ? keySteps_[k - 1].end : 0);
    }
    // Old step objects are reused, and `keyStepCount_` tells how many are valid. The vector has to
    // grow before `step` is bound, as growth would leave the reference dangling.
    if (k == keySteps_.size()) keySteps_.emplace_back();
    KeyStep& step = keySteps_[k];
    keyStepCount_ = k;  // this step is not known until its text is complete
    if (k > 0) keyText_ += '.';
    // A directive or, say, a Float key keeps this kind. It never matches, so it and every step
    // after it are written again on the next line.
    step.kind = KeyStep::Kind::Other;
    if (element.isProperty()) {
      PropertiesUtils::appendPropertiesKeyOrValue(keyText_, element.property()->name(), true, restrictCharset_);
      step.kind = KeyStep::Kind::Property;
      step.property = element.property();
    } else if (const Value& key = element.key(); isRenderDirective(key)) {
      appendDirectiveText(key.as<VmTyped>(), keyText_);
    } else if (key.isString()) {
      PropertiesUtils::appendPropertiesKeyOrValue(keyText_, key.asString()->view(), true, restrictCharset_);
      step.kind = KeyStep::Kind::StringKey;
      step.stringKey.assign(key.asString()->view());
    } else {
      text = valueToString(key);
      PropertiesUtils::appendPropertiesKeyOrValue(keyText_, text, true, restrictCharset_);
      if (key.isInt()) {
        step.kind = KeyStep::Kind::IntKey;
        step.intKey = key.asInt();
      }
    }
    step.end = keyText_.size();
    keyStepCount_ = ++k;
  }
  // The whole path matched kept steps, so nothing was appended and the old key may still be
  // longer. After `a.b.c`, the path `a.b` cuts the text to 3; an empty path leaves an empty key.
  if (reusing) {
    keyStepCount_ = k;
    keyText_.resize(k > 0 ? keySteps_[k - 1].end : 0);
  }
  out_.append(keyText_);
}

void Renderer::startLine() {
  // A single value has no key, so only its own text is written.
  if (!isDocument_) return;
  writeKey();
  out_.append(" = ");
}

void Renderer::endLine() {
  if (isDocument_) out_.put('\n');
}

void Renderer::visitPropertyValue(std::u16string_view text) {
  startLine();
  // The `false` marks the text as a value; the calls in `writeKey` pass `true` for a key.
  PropertiesUtils::appendPropertiesKeyOrValue(out_, text, false, restrictCharset_);
  endLine();
}

void Renderer::visitKeyedValue(const Value& value) {
  VmDynamic* dynamic = value.dyn<VmDynamic>();
  if (dynamic && dynamic->getLength() != 0) {
    // The converted result goes to `visit`, not back through this method. A listing that is still
    // a listing then ends in the error of `startListing`.
    visit(converter_.doConvert(listingOf(dynamic), currPath_, converter_.listingConverter()));
    return;
  }
  visit(value);
}

// --- values ---

void Renderer::visitString(VmString* value) { visitPropertyValue(value->view()); }

// Number texts ("-", digits, ".", "E", "NaN", "Infinity") and the Boolean words hold nothing that
// a properties value escapes, and never start with a blank: they are written as they are.
void Renderer::visitInt(int64_t value) {
  startLine();
  appendInt(out_, value);
  endLine();
}

void Renderer::visitFloat(double value) {
  startLine();
  appendFloat(out_, value);
  endLine();
}

void Renderer::visitBoolean(bool value) {
  startLine();
  out_.append(value ? std::string_view("true") : std::string_view("false"));
  endLine();
}

// Inside a document a null gives its key and an empty value, as in `a = `; for a single value
// nothing is written.
void Renderer::visitNull(const Value&) {
  startLine();
  endLine();
}

void Renderer::visitRenderDirective(VmTyped* directive) {
  startLine();
  appendDirectiveText(directive, out_.flush());
  endLine();
}

void Renderer::startList(VmList* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::startListing(VmListing* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::startSet(VmSet* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitBytes(VmBytes* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitDataSize(VmDataSize* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitDuration(VmDuration* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitIntSeq(VmIntSeq* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitPair(VmPair* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitRegex(VmRegex* value) { cannotRenderTypeAddConverter(value->self()); }

// --- top level ---

void Renderer::visitDocument(const Value& value) {
  if (!value.isKind(HeapKind::Typed) && !value.isKind(HeapKind::Dynamic) && !value.isKind(HeapKind::Mapping) &&
      !value.isKind(HeapKind::Map)) {
    throw VmExceptionBuilder()
        .evalError("invalidPropertiesTopLevelValue", {classArgument(value)})
        .withProgramValue("Value", value)
        .build();
  }
  // A directive is Typed and so passes the check above, but it is written as bare text, with no
  // key before it and no line break after it.
  isDocument_ = !isRenderDirective(value);
  if (VmDynamic* dynamic = value.dyn<VmDynamic>(); dynamic && dynamic->getLength() != 0) {
    // A document of elements only would write no line at all: its elements take the way of a
    // nested Dynamic with elements (a `Listing` converter, else the converter error), rather
    // than being dropped. One that also has other members is the walk's error.
    dynamic->force(false, false);
    // Equal counts mean that there are elements only. Three elements and one property give 4
    // against 3, and control goes on to `visit`.
    if (dynamic->getRegularMemberCount() == dynamic->getLength()) {
      visitKeyedValue(value);
      return;
    }
  }
  visit(value);
}

void Renderer::visitTopLevelValue(const Value& value) {
  // An object or map would need keys to tell its leaves apart, and a single value has none.
  // Directives get through, because `isObjectOrMap` leaves them out.
  if (isObjectOrMap(value)) cannotRenderTypeAddConverter(value);
  isDocument_ = false;
  visit(value);
}

// --- entry points ---

std::unique_ptr<Renderer> PropertiesRendererNodes::createRenderer(VmTyped* renderer, std::string& builder) {
  bool omitNullProperties = readBooleanSetting(renderer, "omitNullProperties");
  bool restrictCharset = readBooleanSetting(renderer, "restrictCharset");
  return std::make_unique<Renderer>(builder, omitNullProperties, restrictCharset, VylConverter::fromRenderer(renderer));
}

std::string PropertiesRendererNodes::renderDocument(VmTyped* renderer, const Value& value) {
  return renderToText<PropertiesRendererNodes>(renderer, value, true);
}

std::string PropertiesRendererNodes::renderValue(VmTyped* renderer, const Value& value) {
  return renderToText<PropertiesRendererNodes>(renderer, value, false);
}

}  // namespace vyl::core::stdlib::base
