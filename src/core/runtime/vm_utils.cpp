// Reading members along frames and parents, and the helpers the value model shares.
#include "core/runtime/vm_utils.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "core/ast/member/class_member.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/stdlib/member_walk.h"

namespace vyl::core::runtime {

using ast::member::ClassProperty;
using ast::member::ObjectMember;

namespace {

// The levels a read walks before it counts as deep (see `readDeepMember`).
constexpr int kDirectWalkLevels = 16;

// The no-type-check marker: an internal helper object, so no language value can equal it.
class NoTypeCheckMarker final : public HeapObject {
 public:
  NoTypeCheckMarker() : HeapObject(HeapKind::Internal) { makeImmortal(); }
};

HeapObject* markerObject() {
  static auto* marker = new NoTypeCheckMarker();
  return marker;
}

const int customThisKeyObject = 0;

[[noreturn]] void internalError(const std::string& text) { throw VmExceptionBuilder().bug(text).build(); }

bool isListingOrMapping(const VmObjectLike* o) {
  HeapKind k = o->heapKind();
  return k == HeapKind::Listing || k == HeapKind::Mapping;
}

}  // namespace

Value VmUtils::noTypeCheckMarker() { return Value::ofHeap(markerObject()); }

bool VmUtils::isNoTypeCheckMarker(const Value& v) { return v.heap() == markerObject(); }

bool VmUtils::shouldRunTypeCheck(const ast::VmFrame& frame) {
  return !(frame.argumentCount() == 4 && isNoTypeCheckMarker(frame.argument(3)));
}

Value VmUtils::readUncachedMemberOrNull(VmObjectLike* receiver, const MemberKey& key, bool checkType,
                                        const ast::VylNode* callNode) {
  HeapKind kind = receiver->heapKind();
  VmObject* first;
  if (kind == HeapKind::Typed || kind == HeapKind::Dynamic) {
    first = static_cast<VmObject*>(receiver);  // its cache was asked inline, without a virtual call
  } else {
    Value cached = receiver->getCachedValue(key);  // listings and mappings cast here
    if (cached.isPresent()) return cached;
    if (kind == HeapKind::Function) {
      for (VmObject* owner = receiver->getParent(); owner; owner = owner->parentObject())
        if (ObjectMember* member = owner->getMember(key))
          return doReadMember(receiver, owner, key, member, checkType, callNode);
      return Value();
    }
    first = static_cast<VmObject*>(receiver);
  }
  VmObject* owner = first;
  int level = 0;
  if (key.hasCheapHash()) {
    uint32_t h = key.cheapHash();  // once for the whole chain
    for (; owner && level < kDirectWalkLevels; owner = owner->parentObject(), ++level)
      if (ObjectMember* member = owner->memberMap()->get(key, h))
        return doReadMember(receiver, owner, key, member, checkType, callNode);
  } else {
    for (; owner && level < kDirectWalkLevels; owner = owner->parentObject(), ++level)
      if (ObjectMember* member = owner->memberMap()->get(key))
        return doReadMember(receiver, owner, key, member, checkType, callNode);
  }
  if (!owner) return Value();
  return readDeepMember(receiver, first, owner, key, checkType, callNode);
}

namespace {

// Adds a deep walk of `levels` to those `object` has made and, where they have come to cost
// several times what its chain's member table would (the definitions between it and the
// nearest table kept above, and that table), makes and keeps the table. Reading every element
// of a listing amended thousands of times, one element a level, walked the chain for each and
// took the square of its length; an object whose reads stay near its end never pays for a
// table, and one that reads deep only a few times makes none. The cost is looked at when the
// count doubles, and that look stops once it exceeds what the walks have cost.
void noteDeepWalk(VmObject* object, uint32_t levels) {
  constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();
  constexpr uint32_t kFirstLook = 256;
  constexpr uint32_t kCostFactor = 8;
  const uint32_t before = object->deepWalkLevels();
  if (before == kNever) return;
  const uint32_t after = before >= kNever - levels ? kNever - 1 : before + levels;
  object->setDeepWalkLevels(after);
  // A single deep walk never pays for a table (every object of a chain reading one member
  // from its root each), so the first is only counted.
  if (before == 0 || after < kFirstLook || (before >= kFirstLook && std::bit_width(before) == std::bit_width(after)))
    return;
  // The table costs at least one per level this walk passed: until the walks cost several
  // times that, there is nothing to look at (objects that read deep two or three times).
  const uint64_t budget = after / kCostFactor;
  if (budget < levels) return;
  uint64_t cost = 0;
  for (VmObject* o = object; o; o = o->parentObject()) {
    if (const ChainMembers* table = o->chainMembers()) {
      cost += table->definitions.size();
      break;
    }
    cost += std::max<size_t>(1, o->memberMap()->size());
    if (cost > budget) return;
  }
  if (cost > budget) return;
  if (!stdlib::keepChainTableForReads(object)) object->setDeepWalkLevels(kNever);
}

}  // namespace

namespace {

struct DeepDefinition {
  VmObject* owner = nullptr;
  ObjectMember* member = nullptr;
};

// The definition of `key` nearest `first` from `from` on, where `from` lies past the levels a
// read walks directly: what the rest of the walk would find, in fewer steps where that can be
// known.
DeepDefinition findDeepDefinition(VmObject* first, VmObject* from, const MemberKey& key) {
  // A table kept for the object (by its reads or its walks) holds, for every key of its chain,
  // the definition nearest it.
  if (const ChainMembers* table = first->chainMembers()) {
    const ChainMembers::Definition* definition = table->definitions.find(key);
    if (!definition) return {};
    return {definition->nearestOwner, definition->nearest};
  }
  // No level of a listing or mapping chain defines a property other than `default` (its
  // amendments refuse any other), so one of its class's (`length`, `isEmpty`, `keys`) is found
  // from the class's prototype, at the chain's root, without passing every level: a fold that
  // reads the length of the mapping it amends, one entry a step, took the square of its steps.
  const HeapKind kind = first->heapKind();
  if ((kind == HeapKind::Listing || kind == HeapKind::Mapping) && key.isProperty() &&
      key.identifier() != Identifier::DEFAULT) {
    from = first->getVmClass()->prototype();
  }
  uint32_t levels = kDirectWalkLevels;
  VmObject* owner = from;
  ObjectMember* member = nullptr;
  if (key.hasCheapHash()) {
    const uint32_t h = key.cheapHash();
    for (; owner && !(member = owner->memberMap()->get(key, h)); owner = owner->parentObject()) ++levels;
  } else {
    for (; owner && !(member = owner->memberMap()->get(key)); owner = owner->parentObject()) ++levels;
  }
  noteDeepWalk(first, levels);
  return {owner, member};
}

}  // namespace

Value VmUtils::readDeepMember(VmObjectLike* receiver, VmObject* first, VmObject* from, const MemberKey& key,
                              bool checkType, const ast::VylNode* callNode) {
  const DeepDefinition found = findDeepDefinition(first, from, key);
  if (!found.member) return Value();
  return doReadMember(receiver, found.owner, key, found.member, checkType, callNode);
}

Value VmUtils::readUncachedMember(VmObjectLike* receiver, const MemberKey& key, const ast::VylNode* callNode) {
  Value v = readUncachedMemberOrNull(receiver, key, true, callNode);
  if (v.isPresent()) return v;
  VmExceptionBuilder b;
  b.withOptionalLocation(callNode);
  b.cannotFindMember(receiver, key);
  throw b.build();
}

Value VmUtils::doReadMember(VmObjectLike* receiver, VmObjectLike* owner, const MemberKey& key, ObjectMember* member,
                            bool checkType, const ast::VylNode* callNode) {
  if (member->isConst() && owner != receiver) {
    Value value = readMemberOrNull(owner, key, checkType, callNode);
    receiver->setCachedValue(key, value);
    return value;
  }
  const Value& constant = member->getConstantValue();
  if (constant.isPresent()) {
    Value result = constant;
    if (const Identifier* name = member->getName()) {
      VmClass* clazz = receiver->getVmClass();
      ClassProperty* property = clazz ? clazz->getProperty(name) : nullptr;
      if (property && property->hasTypeNode()) {
        ast::VylRootNode* check = property->getTypeCheckCallTarget();
        Value args[4] = {receiver->self(), Value::ofHeap(property->getOwner()), constant,
                         checkType ? Value() : noTypeCheckMarker()};
        try {
          result = ast::callRootMoving(check, args, checkType ? 3 : 4, callNode);
        } catch (VmException& e) {
          insertStackFrame(*member, check, e);
          throw;
        }
      }
    } else if (isListingOrMapping(receiver) && isListingOrMapping(owner)) {
      result = static_cast<VmListingOrMapping*>(receiver)->executeTypeCasts(constant, owner, callNode, member,
                                                                            nullptr);
    }
    receiver->setCachedValue(key, result);
    return result;
  }
  ast::member::MemberNode* body = member->memberNode();
  if (!body) internalError("Member `" + member->getQualifiedName() + "` has neither a value nor a body.");
  // The arguments go straight into the body's frame; the marker only when the call takes it
  // (a checked read, the usual one, passes three).
  ast::VmFrame::CallHold frame(ast::VmFrame::createForArguments(body->frameDescriptor(), checkType ? 3 : 4));
  frame->setArgument(0, receiver->self());
  frame->setArgument(1, owner->self());
  frame->setArgument(2, key.toValue());
  if (!checkType) frame->setArgument(3, noTypeCheckMarker());
  Value result = ast::callRootOn(body, *frame, callNode);
  receiver->setCachedValue(key, result);
  return result;
}

ObjectMember* VmUtils::findMember(VmObjectLike* receiver, const MemberKey& key) {
  if (ObjectMember* m = receiver->getMember(key)) return m;
  VmObject* o = receiver->getParent();
  for (int level = 1; o && level < kDirectWalkLevels; o = o->parentObject(), ++level)
    if (ObjectMember* m = o->memberMap()->get(key)) return m;
  if (!o) return nullptr;
  // Past the first levels a long chain is searched as a deep read is (`containsKey` of every
  // key of a mapping amended one entry a level walked the whole chain for each).
  if (receiver->heapKind() == HeapKind::Function) {
    for (; o; o = o->parentObject())
      if (ObjectMember* m = o->memberMap()->get(key)) return m;
    return nullptr;
  }
  return findDeepDefinition(static_cast<VmObject*>(receiver), o, key).member;
}

VmObjectLike* VmUtils::getOwner(const ast::VmFrame& frame) {
  if (frame.argumentCount() < 2) internalError("A frame without an owner argument.");
  VmObjectLike* owner = asObjectLike(frame.argument(1));
  if (!owner && frame.argument(1).isPresent()) internalError("The owner argument of a frame is not an object.");
  return owner;
}

VmObjectLike* VmUtils::getOwnerOrNull(const ast::VmFrame& frame) { return asObjectLike(frame.argument(1)); }

VmObjectLike* VmUtils::getObjectReceiver(const ast::VmFrame& frame) {
  VmObjectLike* o = asObjectLike(frame.argument(0));
  if (!o) internalError("The receiver of this frame is not an object.");
  return o;
}

VmTyped* VmUtils::getTypedObjectReceiver(const ast::VmFrame& frame) {
  VmTyped* t = frame.argument(0).dyn<VmTyped>();
  if (!t) internalError("The receiver of this frame is not a typed object.");
  return t;
}

namespace {
VmObjectLike* invisibleScopeOwner(const Value& owner) {
  if (!mayBeInvisibleScope(owner)) return nullptr;
  VmObjectLike* o = asObjectLike(owner);
  return o && o->isParseTimeInvisibleScope() ? o : nullptr;
}
}  // namespace

ast::VmFrame* VmUtils::skipInvisibleScopes(ast::VmFrame* frame) {
  while (VmObjectLike* owner = invisibleScopeOwner(frame->owner())) frame = owner->getEnclosingFrame();
  return frame;
}

ast::VmFrame* VmUtils::walkToFrame(ast::VmFrame* frame, int32_t levelsUp) {
  // Only functions are marked as invisible scopes, so `mayBeInvisibleScope` (a kind test
  // inline) answers for each frame met, without asking the owner as an object first.
  while (mayBeInvisibleScope(frame->owner())) frame = asObjectLike(frame->owner())->getEnclosingFrame();
  for (int32_t counter = 0; counter < levelsUp;) {
    VmObjectLike* owner = asObjectLike(frame->owner());
    if (!owner) internalError("A lexical scope has no enclosing frame.");
    frame = owner->getEnclosingFrame();
    if (!mayBeInvisibleScope(frame->owner())) ++counter;
  }
  return frame;
}

const void* VmUtils::customThisSlotKey() { return &customThisKeyObject; }

int32_t VmUtils::findCustomThisSlot(const ast::FrameDescriptor& descriptor) {
  // Every frame has auxiliary slot 0, where constrained types put the custom `this` (a
  // constraint declared in a type alias runs in the frames of the scopes that use it).
  int32_t slot = descriptor.findAuxiliarySlot(customThisSlotKey());
  return slot < 0 ? 0 : slot;
}

VmTyped* VmUtils::readModuleOutput(VmTyped* module) {
  Value value = readMember(module, MemberKey(Identifier::OUTPUT));
  VmTyped* output = value.dyn<VmTyped>();
  if (output && output->getVmClass() &&
      output->getVmClass()->getClassInfo().qualifiedName() == "vyl.base#ModuleOutput")
    return output;
  VmClass* clazz = getClass(value);
  ModuleInfo* info = module->getModuleInfo();
  VmExceptionBuilder b;
  b.evalError("invalidModuleOutput",
              {MessageArgument("output"), MessageArgument("ModuleOutput"),
               MessageArgument(clazz ? clazz->getClassInfo().getDisplayName() : std::string("?")),
               MessageArgument(info ? info->getModuleUri() : std::string())});
  if (ObjectMember* own = module->getMember(MemberKey(Identifier::OUTPUT))) {
    const SourceSection& section = own->getSourceSection();
    if (!(section.isAvailable() && section.source()->uri() == "vyl:base")) {
      b.withSourceSection(own->getBodySection());
      b.withMemberName("output");
    }
  }
  throw b.build();
}

Value VmUtils::readTextProperty(VmObjectLike* value) { return readMember(value, MemberKey(Identifier::TEXT)); }

std::vector<std::pair<std::u16string, Value>> VmUtils::readFilesProperty(
    VmObjectLike* receiver, const std::function<Value(VmTyped*)>& mapper) {
  std::vector<std::pair<std::u16string, Value>> result;
  Value files = readMember(receiver, MemberKey(Identifier::FILES));
  if (files.isNull()) return result;
  VmMapping* mapping = files.dyn<VmMapping>();
  if (!mapping) internalError("`files` of an output is not a mapping.");
  mapping->forceAndIterateMemberValues([&](const MemberKey& key, ObjectMember*, const Value& v) {
    result.emplace_back(key.toString(), mapper(v.dyn<VmTyped>()));
    return true;
  });
  return result;
}

Ref<ObjectMember> VmUtils::createSyntheticObjectElement(std::string qualifiedName, Value value) {
  Ref<ObjectMember> m = ObjectMember::create(SourceSection::unavailable(), SourceSection::unavailable(),
                                             ast::member::VmModifier::ELEMENT, nullptr, std::move(qualifiedName));
  m->initConstantValue(std::move(value));
  return m;
}

Ref<ObjectMember> VmUtils::createSyntheticObjectEntry(std::string qualifiedName, Value value) {
  Ref<ObjectMember> m = ObjectMember::create(SourceSection::unavailable(), SourceSection::unavailable(),
                                             ast::member::VmModifier::ENTRY, nullptr, std::move(qualifiedName));
  m->initConstantValue(std::move(value));
  return m;
}

Ref<ObjectMember> VmUtils::createSyntheticObjectProperty(const Identifier* name, std::string qualifiedName,
                                                         Value value) {
  Ref<ObjectMember> m = ObjectMember::create(SourceSection::unavailable(), SourceSection::unavailable(), 0, name,
                                             std::move(qualifiedName));
  m->initConstantValue(std::move(value));
  return m;
}

StackFrame VmUtils::createStackFrame(const SourceSection& section, std::optional<std::string> memberName) {
  StackFrame f;
  f.moduleUri = section.source()->uri();
  f.memberName = std::move(memberName);
  f.startLine = section.startLine();
  f.startColumn = section.startColumn();
  f.endLine = section.endLine();
  f.endColumn = section.endColumn();
  // The lines are a range of the source's shared copy, so deep traces copy no text.
  const std::shared_ptr<const SourceLines::Table>& lines = section.source()->frameLines();
  if (f.startLine >= 1 && f.endLine >= f.startLine && static_cast<size_t>(f.endLine) <= lines->lineCount()) {
    f.sourceLines = SourceLines(lines, static_cast<size_t>(f.startLine - 1),
                                static_cast<size_t>(f.endLine - f.startLine + 1));
  } else {
    std::vector<std::string> own;
    for (int32_t line = f.startLine; line <= f.endLine; ++line) own.push_back(utf16ToUtf8(section.source()->lineText(line)));
    f.sourceLines = own;
  }
  return f;
}

void VmUtils::insertStackFrame(const ObjectMember& member, const ast::VylRootNode* callTarget, VmException& error) {
  SourceSection section = member.getBodySection();
  if (!section.isAvailable()) section = member.getSourceSection();
  if (!section.isAvailable()) return;
  error.insertStackFrame(callTarget, createStackFrame(section, member.getQualifiedName()));
}

VmClass* VmUtils::getClass(const Value& value) {
  using Id = BaseModule::ClassId;
  switch (value.tag()) {
    case ValueTag::Boolean:
      return baseClass(Id::Boolean);
    case ValueTag::Int:
      return baseClass(Id::Int);
    case ValueTag::Float:
      return baseClass(Id::Float);
    case ValueTag::String:
      return baseClass(Id::String);
    case ValueTag::Null:
      return baseClass(Id::Null);
    case ValueTag::Object:
      if (VmValue* v = asVmValue(value)) return v->getVmClass();
      return nullptr;
    case ValueTag::Absent:
      return nullptr;
  }
  return nullptr;
}

void VmUtils::checkPositive(int64_t n) {
  if (n < 0) throw VmExceptionBuilder().evalError("expectedPositiveNumber", {MessageArgument::ofInt(n)}).build();
}

std::shared_ptr<const icu::RegexPattern> VmUtils::compilePattern(std::u16string_view pattern,
                                                                  const ast::VylNode* node) {
  return VmRegex::compile(pattern, node);
}

Ref<VmTyped> VmUtils::createEmptyModule() {
  return VmTyped::create(createEmptyMaterializedFrame(), nullptr, nullptr, MemberMap::create());
}

}  // namespace vyl::core::runtime
