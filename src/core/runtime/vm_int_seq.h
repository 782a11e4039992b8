// `VmIntSeq`: an integer sequence of start, end and step, with the last member on the step grid.
#pragma once

#include "core/runtime/vm_value.h"

namespace vyl::core::runtime {

// All arithmetic on the bounds wraps as two's complement, as the language's definition does;
// the member count is computed exactly, so a sequence whose span exceeds the Int range is
// counted right (and `getLength` refuses a count that no Int can hold).
class VmIntSeq final : public VmValue {
 public:
  static constexpr HeapKind kKind = HeapKind::IntSeq;

  // `step` is never 0 (the parameter's type rejects it before a sequence is made).
  static Ref<VmIntSeq> create(int64_t start, int64_t end, int64_t step) {
    return Ref<VmIntSeq>(new VmIntSeq(start, end, step));
  }

  int64_t getStart() const { return start_; }
  int64_t getEnd() const { return end_; }
  int64_t getStep() const { return step_; }
  int64_t getLast() const { return last_; }
  bool isEmpty() const { return step_ >= 1 ? start_ > last_ : last_ > start_; }
  // The exact number of members (up to 2^64).
  unsigned __int128 getLengthExact() const;
  // The number of members; an evaluation error when it exceeds the Int range (walk such a
  // sequence with its iterator).
  int64_t getLength() const;

  class SeqIterator {
   public:
    explicit SeqIterator(const VmIntSeq& seq)
        : seq_(&seq), next_(seq.isEmpty() ? seq.last_ : seq.start_), hasNext_(!seq.isEmpty()) {}
    bool hasNext() const { return hasNext_; }
    // Past the last member: a host no-such-element failure.
    int64_t nextLong();

   private:
    const VmIntSeq* seq_;
    int64_t next_;
    bool hasNext_;
  };
  SeqIterator iterator() const { return SeqIterator(*this); }

  // The floored remainder for positive m; `diffMod` is the distance from b's residue up to a's.
  static int64_t mod(int64_t x, int64_t m);
  static int64_t diffMod(int64_t a, int64_t b, int64_t m);

  // Equal when both are empty, or start, last and step agree (end plays no part).
  bool equals(const Value& other) override;
  int32_t hashCode() override;
  // IntSeq(start, end), with .step(n) unless the step is 1.
  std::u16string toString() override;
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  void force(bool) override {}
  VmClass* getVmClass() const override;

 private:
  VmIntSeq(int64_t start, int64_t end, int64_t step);
  int64_t start_;
  int64_t end_;
  int64_t step_;
  int64_t last_;
};

}  // namespace vyl::core::runtime
