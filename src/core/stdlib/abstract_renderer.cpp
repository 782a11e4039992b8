// The renderer walk: documents and fragments, member visits with converters and paths, the
// undefined-value and conversion hints, and the common rendering errors.
#include "core/stdlib/abstract_renderer.h"

#include "core/ast/member/class_member.h"
#include "core/ast/member/object_member.h"
#include "core/runtime/base_module.h"
#include "core/runtime/bounded_text.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/module_info.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_reference.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/renderer_support.h"
#include "core/util/evaluation_error.h"
#include "core/util/utf8_append.h"

namespace vyl::core::stdlib {

using namespace vyl::core::runtime;

namespace {

const ConverterPath kEmptyPath;

// Restores the path and the current member when a member's visit ends, also by an error.
class MemberScope {
 public:
  MemberScope(ConverterPath& path, PathElement element, const ast::member::ObjectMember*& current,
              const ast::member::ObjectMember* member)
      : path_(path), current_(current), saved_(current) {
    path.push_back(std::move(element));
    if (member) current = member;
  }
  ~MemberScope() {
    path_.pop_back();
    current_ = saved_;
  }
  MemberScope(const MemberScope&) = delete;
  MemberScope& operator=(const MemberScope&) = delete;

 private:
  ConverterPath& path_;
  const ast::member::ObjectMember*& current_;
  const ast::member::ObjectMember* saved_;
};

class EnclosingScope {
 public:
  EnclosingScope(VmValue*& slot, VmValue* value) : slot_(slot), saved_(slot) { slot = value; }
  ~EnclosingScope() { slot_ = saved_; }
  EnclosingScope(const EnclosingScope&) = delete;
  EnclosingScope& operator=(const EnclosingScope&) = delete;

 private:
  VmValue*& slot_;
  VmValue* saved_;
};

// A value as error reports show program values: one line, cut at 80 characters.
std::string shortText(const Value& value) { return util::toUtf8(ProgramValue{std::string(), value}.toString()); }

}  // namespace

AbstractRenderer::AbstractRenderer(std::string name, VylConverter converter, bool omitNullProperties,
                                   bool omitNullEntries)
    : name_(std::move(name)),
      converter_(std::move(converter)),
      omitNullProperties_(omitNullProperties),
      omitNullEntries_(omitNullEntries) {
  static const std::string kNoOutput;
  output_ = &kNoOutput;
  currPath_.reserve(32);
}

AbstractRenderer::~AbstractRenderer() = default;

void AbstractRenderer::renderDocument(const Value& value) {
  currPath_.clear();
  currPath_.push_back(PathElement::TOP_LEVEL_VALUE);
  topLevelValue_ = convert(value);
  try {
    flushingOutput([&] { visitDocument(topLevelValue_); });
  } catch (VmException& e) {
    if (!topLevelValue_.isIdentical(value)) {
      e.setHint("This value was converted during rendering. Previous: " + shortText(value) +
                ". After: " + shortText(topLevelValue_) + ".");
    }
    throw;
  }
}

void AbstractRenderer::renderValue(const Value& value) {
  currPath_.clear();
  currPath_.push_back(PathElement::TOP_LEVEL_VALUE);
  topLevelValue_ = convert(value);
  flushingOutput([&] { visitTopLevelValue(topLevelValue_); });
}

void AbstractRenderer::visit(const Value& value) {
  // The walk nests as deep as the value does, so running out of stack while rendering comes
  // from the value (one that contains itself, or converters that wrap each value in a new one),
  // not from a fault of the renderer.
  StackGuard::checkNesting();
  runtime::DeepPath::Level level(deepPath_);
  if ((value.isKind(runtime::HeapKind::Typed) || value.isKind(runtime::HeapKind::Dynamic) ||
       value.isKind(runtime::HeapKind::Listing) || value.isKind(runtime::HeapKind::Mapping)) &&
      !level.enter(value.heap())) {
    StackGuard::nestingTooDeep();
  }
  checkOutputSize();
  try {
    VmValueVisitor::visit(value);
  } catch (VmException& e) {
    // An overflow in a converter that the walk calls at this depth, with few language frames of
    // its own: the nesting of the value again, not a deep recursion of the converter's code.
    if (e.isStackOverflow() && (e.stackTraceSize() == 0 || VmUtils::isVylBug(e))) StackGuard::nestingTooDeep();
    if (e.isUndefinedValue() && value.heap() && e.receiver().heap() == value.heap()) e.fillInHint(currPath_, topLevelValue_);
    throw;
  }
  // Also after the visit: a deep value writes as much again closing its levels.
  checkOutputSize();
}

static_assert(AbstractRenderer::kMaxOutput == util::MAX_COLLECTION_SIZE, "a Bytes value holds as many bytes as a String units");

void AbstractRenderer::outputGrewLarge() {
  Cancellation::check();
  if (outputSink_) outputSink_->drain();  // the units are counted in the target
  size_t size = output_->size();
  if (size > outputLimit_) {
    if (!outputIsText_) throwBytesTooLarge();
    // A text's bytes outnumber its units, so only a text past the limit in bytes needs its
    // units counted, and then only the bytes written since the last count (each byte counts on
    // its own).
    if (size < outputBytesCounted_) outputBytesCounted_ = outputUnitsCounted_ = 0;  // cut back: count anew
    outputUnitsCounted_ += util::utf16LengthOfUtf8(std::string_view(*output_).substr(outputBytesCounted_));
    outputBytesCounted_ = size;
    if (outputUnitsCounted_ > outputLimit_) throwStringTooLong();
  }
  outputCheckAt_ = size + kOutputCheckStride;
  if (size <= outputLimit_) outputCheckAt_ = std::min(outputCheckAt_, outputLimit_);
}


// --- members ---

void AbstractRenderer::visitPropertyMember(const Identifier* name, Value value, ast::member::ClassProperty* property,
                                           const ast::member::ObjectMember* member, bool& isFirst) {
  MemberScope scope(currPath_, PathElement(name), currMember_, member);
  const Identifier* renderedName = name;
  if (property) std::tie(renderedName, value) = converter_.convertProperty(property, name, std::move(value));
  if (!converter_.hasNoConverters()) value = converter_.convert(value, currPath_);
  if (omitNullProperties_ && value.isNull()) return;
  visitProperty(renderedName, value, isFirst);
  isFirst = false;
}

void AbstractRenderer::visitEntryMember(Value key, Value value, const ast::member::ObjectMember* member, bool& isFirst) {
  if (!converter_.hasNoConverters()) key = converter_.convert(key, kEmptyPath);
  MemberScope scope(currPath_, PathElement(key), currMember_, member);
  if (!converter_.hasNoConverters()) value = converter_.convert(value, currPath_);
  if (omitNullEntries_ && value.isNull()) return;
  visitEntryKeyValue(key, isFirst, value);
  isFirst = false;
}

void AbstractRenderer::visitElementMember(int64_t index, Value value, const ast::member::ObjectMember* member,
                                          bool& isFirst) {
  MemberScope scope(currPath_, PathElement(Value::ofInt(index)), currMember_, member);
  if (!converter_.hasNoConverters()) value = converter_.convert(value, currPath_);
  visitElement(index, value, isFirst);
  isFirst = false;
}

void AbstractRenderer::visitEntryKeyValue(const Value& key, bool isFirst, const Value& value) {
  if (keyDepth_ == keyPaths_.size()) keyPaths_.emplace_back();
  ConverterPath& keyPath = keyPaths_[keyDepth_++];
  keyPath.clear();
  std::swap(keyPath, currPath_);
  struct Restore {
    ConverterPath& keyPath;
    ConverterPath& currPath;
    size_t& depth;
    ~Restore() {
      std::swap(keyPath, currPath);
      --depth;
    }
  };
  {
    Restore restore{keyPath, currPath_, keyDepth_};
    visitEntryKey(key, isFirst);
  }
  visitEntryValue(value);
}

// --- containers ---

namespace {
// Whether the walk visits a member of its kind of object (properties of typed objects, any
// member of a Dynamic, elements of a listing, entries of a mapping).
bool isVisited(HeapKind kind, const MemberSlot& slot) {
  switch (kind) {
    case HeapKind::Typed:
      return !slot.isClassOrTypeAlias() && slot.key->isProperty();
    case HeapKind::Listing:
      return slot.isElement();
    case HeapKind::Mapping:
      return slot.isEntry();
    default:
      return true;
  }
}
}  // namespace

// The member list of one nesting level: filled by `collectMembers`, emptied when the level ends.
class AbstractRenderer::MemberList {
 public:
  MemberList(AbstractRenderer& renderer, VmObject* object) : renderer_(renderer) {
    if (renderer.memberDepth_ == renderer.memberLists_.size()) renderer.memberLists_.emplace_back();
    list_ = &renderer.memberLists_[renderer.memberDepth_++];
    collectMembers(object, *list_);
    // The values are visited next, one after another: let their loads overlap.
    size_t ahead = std::min<size_t>(list_->size(), 16);
    for (size_t i = 0; i < ahead; ++i) prefetchMember(object, (*list_)[i]);
  }
  ~MemberList() {
    list_->clear();
    --renderer_.memberDepth_;
  }
  MemberList(const MemberList&) = delete;
  MemberList& operator=(const MemberList&) = delete;
  const std::vector<MemberSlot>& slots() const { return *list_; }

 private:
  AbstractRenderer& renderer_;
  std::vector<MemberSlot>* list_;
};

size_t AbstractRenderer::visitedMemberCount(VmObject* object) const {
  if (memberDepth_ == 0) return 0;
  size_t n = 0;
  for (const MemberSlot& slot : memberLists_[memberDepth_ - 1]) n += isVisited(object->heapKind(), slot);
  return n;
}

void AbstractRenderer::visitTyped(VmTyped* object) {
  if (isRenderDirective(object)) {
    visitRenderDirective(object);
    return;
  }
  MemberList members(*this, object);
  startTyped(object);
  bool isFirst = true;
  {
    EnclosingScope enclosing(enclosingValue_, object);
    VmClass* clazz = object->getVmClass();
    bool annotated = clazz && converter_.mayConvertProperties(clazz);
    for (const MemberSlot& slot : members.slots()) {
      if (!isVisited(HeapKind::Typed, slot)) continue;  // a module's classes and type aliases
      const Identifier* name = slot.key->identifier();
      ast::member::ClassProperty* property = annotated ? VylConverter::annotatedProperty(clazz, name) : nullptr;
      visitPropertyMember(name, memberValue(object, slot), property, slot.member, isFirst);
    }
  }
  endTyped(object, isFirst);
}

void AbstractRenderer::visitDynamic(VmDynamic* object) {
  MemberList members(*this, object);
  startDynamic(object);
  bool canRender = canRenderPropertyOrEntryOf(object);
  bool isFirst = true;
  {
    EnclosingScope enclosing(enclosingValue_, object);
    for (const MemberSlot& slot : members.slots()) {
      if (const Identifier* name = slot.key->identifier()) {
        if (!canRender) cannotRenderObjectWithElementsAndOtherMembers(object);
        visitPropertyMember(name, memberValue(object, slot), nullptr, slot.member, isFirst);
      } else if (slot.isElement()) {
        visitElementMember(slot.key->asInt(), memberValue(object, slot), slot.member, isFirst);
      } else {
        if (!canRender) cannotRenderObjectWithElementsAndOtherMembers(object);
        visitEntryMember(slot.key->value(), memberValue(object, slot), slot.member, isFirst);
      }
    }
  }
  endDynamic(object, isFirst);
}

void AbstractRenderer::visitListing(VmListing* listing) {
  MemberList members(*this, listing);
  startListing(listing);
  bool isFirst = true;
  {
    EnclosingScope enclosing(enclosingValue_, listing);
    const std::vector<MemberSlot>& slots = members.slots();
    for (size_t i = 0; i < slots.size(); ++i) {
      // The elements of a large listing lie far apart: start loading later ones early, first
      // the object, then (once that has arrived) its value cache.
      if (i + 8 < slots.size()) prefetchMember(listing, slots[i + 8]);
      if (i + 3 < slots.size()) prefetchMemberContents(listing, slots[i + 3]);
      const MemberSlot& slot = slots[i];
      if (isVisited(HeapKind::Listing, slot)) {
        visitElementMember(slot.key->asInt(), memberValue(listing, slot), slot.member, isFirst);
      }
    }
  }
  endListing(listing, isFirst);
}

void AbstractRenderer::visitMapping(VmMapping* mapping) {
  MemberList members(*this, mapping);
  startMapping(mapping);
  bool isFirst = true;
  {
    EnclosingScope enclosing(enclosingValue_, mapping);
    for (const MemberSlot& slot : members.slots()) {
      if (isVisited(HeapKind::Mapping, slot)) {
        visitEntryMember(slot.key->value(), memberValue(mapping, slot), slot.member, isFirst);
      }
    }
  }
  endMapping(mapping, isFirst);
}

void AbstractRenderer::visitList(VmList* list) {
  startList(list);
  {
    EnclosingScope enclosing(enclosingValue_, list);
    bool isFirst = true;
    int64_t index = 0;
    list->elements().forEach([&](const Value& element) { visitElementMember(index++, element, nullptr, isFirst); });
  }
  endList(list);
}

void AbstractRenderer::visitSet(VmSet* set) {
  startSet(set);
  {
    EnclosingScope enclosing(enclosingValue_, set);
    bool isFirst = true;
    int64_t index = 0;
    set->elements().forEach([&](const Value& element) { visitElementMember(index++, element, nullptr, isFirst); });
  }
  endSet(set);
}

void AbstractRenderer::visitMap(VmMap* map) {
  startMap(map);
  bool isFirst = true;
  {
    EnclosingScope enclosing(enclosingValue_, map);
    map->forEach([&](const Value& key, const Value& value) { visitEntryMember(key, value, nullptr, isFirst); });
  }
  mapIsEmpty_ = isFirst;
  endMap(map);
}

void AbstractRenderer::visitReference(VmReference* value) { cannotRenderTypeAddConverter(value->self()); }

bool AbstractRenderer::canRenderPropertyOrEntryOf(VmDynamic* object) { return object->getLength() == 0; }

// --- errors ---

void AbstractRenderer::cannotRenderTypeAddConverter(const Value& value) {
  VmExceptionBuilder b;
  b.evalError("cannotRenderTypeAddConverter", {classArgument(value), MessageArgument(name_)})
      .withProgramValue("Value", value);
  // The error stands at the member and is named after it, so that its frame does not show the
  // user's line under the name of the renderer's method.
  if (currMember_ && currMember_->getSourceSection().isAvailable()) {
    b.withSourceSection(currMember_->getSourceSection()).withMemberName(currMember_->getQualifiedName());
  }
  throw b.build();
}

void AbstractRenderer::cannotRenderNonStringKey(const Value& key) {
  VmExceptionBuilder b;
  if (enclosingValue_ && enclosingValue_->heapKind() == HeapKind::Map) {
    b.evalError("cannotRenderNonStringMap", {MessageArgument(name_)}).withProgramValue("Map", enclosingValue_->self());
  } else {
    b.evalError("cannotRenderObjectWithNonStringKey", {MessageArgument(name_)});
    if (enclosingValue_) b.withProgramValue("Object", enclosingValue_->self());
  }
  throw b.withProgramValue("Key", key).build();
}

void AbstractRenderer::cannotRenderNonScalarKey(const Value& key) {
  VmExceptionBuilder b;
  if (enclosingValue_ && enclosingValue_->heapKind() == HeapKind::Map) {
    b.evalError("cannotRenderNonScalarMap", {MessageArgument(name_)}).withProgramValue("Map", enclosingValue_->self());
  } else {
    b.evalError("cannotRenderObjectWithNonScalarKey", {MessageArgument(name_)});
    if (enclosingValue_) b.withProgramValue("Object", enclosingValue_->self());
  }
  throw b.withProgramValue("Key", key).build();
}

void AbstractRenderer::cannotRenderObjectWithElementsAndOtherMembers(VmDynamic* object) {
  throw VmExceptionBuilder()
      .evalError("cannotRenderObjectWithElementsAndOtherMembers", {MessageArgument(name_)})
      .withProgramValue("Object", object->self())
      .build();
}

// --- textual renderers ---

void AbstractStringRenderer::visitClass(VmClass* value) { cannotRenderTypeAddConverter(value->self()); }
void AbstractStringRenderer::visitFunction(VmFunction* value) { cannotRenderTypeAddConverter(value->self()); }
void AbstractStringRenderer::visitTypeAlias(VmTypeAlias* value) { cannotRenderTypeAddConverter(value->self()); }

}  // namespace vyl::core::stdlib
