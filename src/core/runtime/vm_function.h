// `VmFunction`: a function value, closing over the frame it was made in and its `this`.
#pragma once

#include "core/runtime/vm_object_like.h"

namespace vyl::core::runtime {

// Called through its root node with the arguments (`this` value, the function itself as
// owner, the call's arguments). Object-like, but without members.
class VmFunction final : public VmObjectLike {
 public:
  static constexpr HeapKind kKind = HeapKind::Function;

  // The full form: an amended function passes `isFunctionAmend` and whether its amending body
  // declares parameters of its own, and its amend context as extra storage.
  static Ref<VmFunction> create(Ref<ast::VmFrame> enclosingFrame, Value thisValue, int32_t paramCount,
                                ast::VylRootNode* rootNode, Ref<HeapObject> extraStorage = nullptr,
                                bool isFunctionAmend = false, bool hasObjectParams = false) {
    return Ref<VmFunction>(new VmFunction(std::move(enclosingFrame), std::move(thisValue), paramCount, rootNode,
                                          std::move(extraStorage), isFunctionAmend, hasObjectParams));
  }

  ast::VylRootNode* getCallTarget() const { return rootNode_; }
  int32_t getParameterCount() const { return paramCount_; }
  const Value& getThisValue() const { return thisValue_; }
  bool isFunctionAmend() const { return isFunctionAmend_; }
  bool hasObjectParams() const { return hasObjectParams_; }

  // Calls the body with (this value, this function, the arguments).
  Value apply(const Value& a);
  Value apply(const Value& a, const Value& b);
  Value applyN(const Value* args, uint32_t count);
  // A function with the same frame, `this` and flags, and the given parameter count, root
  // (this function's own when null) and extra storage.
  Ref<VmFunction> copy(int32_t paramCount, ast::VylRootNode* rootNode, Ref<HeapObject> extraStorage);


  Value getCachedValue(const MemberKey&) override { return Value(); }
  void setCachedValue(const MemberKey& key, Value value) override;  // an internal error
  ObjectMember* getMember(const MemberKey&) const override { return nullptr; }
  MemberMap* getMembers() const override { return MemberMap::empty(); }
  // The prototype of the function's class.
  VmObject* getParent() const override;
  bool hasMember(const MemberKey&) const override { return false; }
  bool iterateMemberValues(MemberValueConsumer) override { return true; }
  bool iterateMembers(MemberConsumer) override { return true; }

  void force(bool) override {}
  // `Function0` to `Function5` by the parameter count.
  VmClass* getVmClass() const override;
  bool equals(const Value& other) override { return other.heap() == this; }
  int32_t hashCode() override;
  std::u16string toString() override;
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;

  void clearReferences() override;

 private:
  VmFunction(Ref<ast::VmFrame> enclosingFrame, Value thisValue, int32_t paramCount, ast::VylRootNode* rootNode,
             Ref<HeapObject> extraStorage, bool isFunctionAmend, bool hasObjectParams);

  Value thisValue_;
  ast::VylRootNode* rootNode_;
  int32_t paramCount_;
  bool hasObjectParams_;
  bool isFunctionAmend_;
};

}  // namespace vyl::core::runtime
