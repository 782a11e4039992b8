// The property body nodes of `VmObjectFactory`, its member table and `create`.
#include "core/stdlib/vm_object_factory.h"

#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/object_member.h"
#include "core/runtime/identifier.h"
#include "core/runtime/member_key.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::stdlib {

using ast::ExpressionNode;
using ast::VmFrame;
using runtime::Value;
using runtime::VmUtils;

namespace {

// The owner of the frame is the object whose property is being read; its extra storage is the host
// that `create` put there.
HeapObject* hostOf(VmFrame& frame) { return VmUtils::getOwner(frame)->getExtraStorage(); }

class PropertyNode final : public ExpressionNode {
 public:
  explicit PropertyNode(VmObjectFactory::Property getter) : getter_(std::move(getter)) {}
  Value executeGeneric(VmFrame& frame) override { return getter_(hostOf(frame)); }

 private:
  VmObjectFactory::Property getter_;
};

// `executeInt` hands the number to a caller that wants an integer without wrapping it in a
// `Value`; `executeGeneric` runs the same getter and wraps the result. Both must agree, as either
// may be used for the same property.
class IntPropertyNode final : public ExpressionNode {
 public:
  explicit IntPropertyNode(VmObjectFactory::IntProperty getter) : getter_(std::move(getter)) {}
  int64_t executeInt(VmFrame& frame) override { return getter_(hostOf(frame)); }
  Value executeGeneric(VmFrame& frame) override { return Value::ofInt(getter_(hostOf(frame))); }

 private:
  VmObjectFactory::IntProperty getter_;
};

// Offers the same two ways of reading as `IntPropertyNode`, for a getter that answers a `bool`.
class BooleanPropertyNode final : public ExpressionNode {
 public:
  explicit BooleanPropertyNode(VmObjectFactory::BooleanProperty getter) : getter_(std::move(getter)) {}
  bool executeBoolean(VmFrame& frame) override { return getter_(hostOf(frame)); }
  Value executeGeneric(VmFrame& frame) override { return Value::ofBoolean(getter_(hostOf(frame))); }

 private:
  VmObjectFactory::BooleanProperty getter_;
};

}  // namespace

// The supplier is only stored here. It runs at each `create` and when a duplicate property is
// reported, so a factory can be built before its class can be loaded.
VmObjectFactory::VmObjectFactory(ClassSupplier classSupplier)
    : classSupplier_(std::move(classSupplier)), members_(runtime::MemberMap::create()) {
  members_->makeImmortal();  // shared by objects of every evaluator; its count is never touched
}

VmObjectFactory::~VmObjectFactory() = default;

// The three `add` methods differ only in the body node they make in the factory's arena; each
// returns the factory so that calls can be chained.
VmObjectFactory& VmObjectFactory::addProperty(std::string_view name, Property getter) {
  return doAddProperty(name, arena_.make<PropertyNode>(std::move(getter)));
}
VmObjectFactory& VmObjectFactory::addIntProperty(std::string_view name, IntProperty getter) {
  return doAddProperty(name, arena_.make<IntPropertyNode>(std::move(getter)));
}
VmObjectFactory& VmObjectFactory::addBooleanProperty(std::string_view name, BooleanProperty getter) {
  return doAddProperty(name, arena_.make<BooleanPropertyNode>(std::move(getter)));
}

// A getter for a property whose value is the host itself, with null standing for a missing host.
VmObjectFactory::Property VmObjectFactory::identity() {
  return [](HeapObject* host) { return host ? Value::ofHeap(host) : Value::null(); };
}

// Wraps the body node in an untyped object member and enters it in the table that all objects of
// this factory share. A name can be added only once.
VmObjectFactory& VmObjectFactory::doAddProperty(std::string_view name, ExpressionNode* bodyNode) {
  const runtime::Identifier* id = runtime::Identifier::get(name);
  runtime::MemberKey key(id);
  // Refused before the member is made: members are immortal, so one made and then replaced or
  // dropped would never be freed.
  if (members_->contains(key)) {
    runtime::VmClass* clazz = classSupplier_();
    // The class serves only the error text here, so a missing one shows as "?" and does not hide
    // the duplicate.
    std::string type = clazz ? runtime::utf16ToUtf8(clazz->getDisplayName()) : "?";
    throw runtime::VmExceptionBuilder()
        .bug("Duplicate definition of property `" + std::string(name) + "` for object of type `" + type + "`.")
        .build();
  }
  Ref<ast::member::ObjectMember> member = ast::member::ObjectMember::create(
      runtime::SourceSection::unavailable(), runtime::SourceSection::unavailable(), 0, id, std::string(name));
  member->makeImmortal();
  // The node needs the member and the member needs the node, so the member is made first and given
  // its node afterwards. It enters the table only when it is complete.
  auto* root = arena_.make<ast::member::UntypedObjectMemberNode>(ast::FrameDescriptor(), member, bodyNode);
  member->initMemberNode(root);
  members_->put(key, member);
  return *this;
}

// Loads the module by its address, such as "vyl:semver" for "semver", and reads the class as a
// member of it. The result is null when no loading services are current or when the member is not
// a class; `create` turns that into an error.
runtime::VmClass* VmObjectFactory::stdlibClass(std::string_view module, std::string_view className) {
  runtime::ModuleLoadingServices* services = runtime::ModuleLoadingServices::current();
  if (!services) return nullptr;
  std::string uri = "vyl:" + std::string(module);
  runtime::VmTyped* moduleObject = services->loadModule(uri, uri, nullptr);
  Value clazz = VmUtils::readMember(moduleObject, runtime::MemberKey(runtime::Identifier::get(className)));
  return clazz.dyn<runtime::VmClass>();
}

// Every object gets the same `members_` table; what sets one apart from another is its host.
Ref<runtime::VmTyped> VmObjectFactory::create(Ref<HeapObject> host) const {
  runtime::VmClass* clazz = classSupplier_();
  if (!clazz) throw runtime::VmExceptionBuilder().bug("The class of a natively made object is not loaded.").build();
  Ref<runtime::VmTyped> object =
      runtime::VmTyped::create(ast::VmFrame::createEmpty(), clazz->prototype(), clazz, members_);
  // The getters read the host from here through `hostOf`, so it has to be in place before the
  // object is handed out.
  object->setExtraStorage(std::move(host));
  return object;
}

}  // namespace vyl::core::stdlib
