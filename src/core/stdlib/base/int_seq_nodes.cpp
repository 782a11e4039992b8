// The members of `IntSeq`.
#include "core/stdlib/base/int_seq_nodes.h"

#include "core/ast/lambda/repeated_application.h"
#include "core/ast/node_arena.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_object_builder.h"
#include "core/util/evaluation_error.h"

namespace vyl::core::stdlib::base {

using runtime::VmFunction;
using runtime::VmIntSeq;

namespace {

// A sequence too long for a list or listing fails before anything is built.
void checkCollectable(const VmIntSeq& seq) {
  // The comparison is made in 128 bits because a length can exceed 64: the full `int64_t` range
  // with step 1 has 2^64 members, one more than `uint64_t` can hold. A length equal to the limit
  // passes.
  if (seq.getLengthExact() > static_cast<unsigned __int128>(util::MAX_COLLECTION_SIZE))
    util::raiseCollectionTooLarge();
}

}  // namespace

// The field is chosen at compile time, so each instantiation keeps a single getter. `Step` has no
// test of its own and takes the final return. The boxed form, `executeGeneric`, wraps this result.
template <IntSeqNodes::Field kField>
int64_t IntSeqNodes::FieldNode<kField>::executeInt(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* seq = receiver.dyn<VmIntSeq>();
  if (!seq) unsupported(receiver);
  if constexpr (kField == Field::Start) return seq->getStart();
  if constexpr (kField == Field::End) return seq->getEnd();
  return seq->getStep();
}
// The template's body is in this source file, so other files can link only against the
// instantiations listed here. A new `Field` value needs a line of its own.
template class IntSeqNodes::FieldNode<IntSeqNodes::Field::Start>;
template class IntSeqNodes::FieldNode<IntSeqNodes::Field::End>;
template class IntSeqNodes::FieldNode<IntSeqNodes::Field::Step>;

Value IntSeqNodes::stepMethod::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value newValue = arg1Node_->executeGeneric(frame);
  auto* seq = receiver.dyn<VmIntSeq>();
  if (!seq || !newValue.isInt()) fallback(receiver, newValue);
  // Start and end are read from the receiver and put into a new sequence; the old step is dropped.
  return Value::of(VmIntSeq::create(seq->getStart(), seq->getEnd(), newValue.asInt()));
}

IntSeqNodes::fold::fold(ExpressionNode* r, ExpressionNode* initialNode, ExpressionNode* operatorNode)
    : ExternalMethod2Node(r, initialNode, operatorNode),
      applyLambdaNode_(adopt(ast::makeNode<ast::lambda::ApplyVmFunction2Node>())) {}

// Folds from the left and holds one accumulator, so no length limit is checked. Over 1, 2, 3 with
// initial value 10 and addition, the accumulator goes 11, 13, 16. An empty sequence returns the
// initial value without calling the function.
Value IntSeqNodes::fold::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value initial = arg1Node_->executeGeneric(frame);
  Value op = arg2Node_->executeGeneric(frame);
  auto* seq = receiver.dyn<VmIntSeq>();
  auto* function = op.dyn<VmFunction>();
  if (!seq || !function) fallback(receiver, initial, op);
  // The move has to come after the fallback above, which still needs `initial`.
  Value acc = std::move(initial);
  ast::lambda::RepeatedApplication<2> operation(applyLambdaNode_, function);
  // The accumulator is the first argument and the sequence member the second.
  for (auto it = seq->iterator(); it.hasNext();) acc = operation(acc, Value::ofInt(it.nextLong()));
  return acc;
}

IntSeqNodes::map::map(ExpressionNode* r, ExpressionNode* mapperNode)
    : ExternalMethod1Node(r, mapperNode), applyLambdaNode_(adopt(ast::makeNode<ast::lambda::ApplyVmFunction1Node>())) {}

Value IntSeqNodes::map::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value mapper = arg1Node_->executeGeneric(frame);
  auto* seq = receiver.dyn<VmIntSeq>();
  auto* function = mapper.dyn<VmFunction>();
  if (!seq || !function) fallback(receiver, mapper);
  // Checked before the mapper is called even once, so a sequence that is too long fails without
  // running user code.
  checkCollectable(*seq);
  runtime::VmList::Builder builder;
  // Set up once outside the loop, and reused for each member.
  ast::lambda::RepeatedApplication<1> transform(applyLambdaNode_, function);
  for (auto it = seq->iterator(); it.hasNext();) builder.add(transform(Value::ofInt(it.nextLong())));
  return Value::of(builder.buildList());
}

Value IntSeqNodes::toList::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* seq = receiver.dyn<VmIntSeq>();
  if (!seq) unsupported(receiver);
  // The check reads the length alone, so an oversized sequence is refused without being walked.
  checkCollectable(*seq);
  runtime::VmList::Builder builder;
  for (auto it = seq->iterator(); it.hasNext();) builder.add(Value::ofInt(it.nextLong()));
  return Value::of(builder.buildList());
}

Value IntSeqNodes::toListing::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* seq = receiver.dyn<VmIntSeq>();
  if (!seq) unsupported(receiver);
  checkCollectable(*seq);
  // The narrowing to `int32_t` relies on the check above having bounded the length.
  runtime::VmObjectBuilder builder(static_cast<int32_t>(seq->getLengthExact()));
  // Counts the elements added, from 0; it is unrelated to the step of the sequence.
  int64_t step = 0;
  for (auto it = seq->iterator(); it.hasNext(); ++step) {
    // Passes the count along so that a long build can be cancelled part way.
    runtime::Cancellation::checkEvery(step);
    builder.addElement(Value::ofInt(it.nextLong()));
  }
  return Value::of(builder.toListing());
}

}  // namespace vyl::core::stdlib::base
