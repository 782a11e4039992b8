// Integer sequences.
#include "core/runtime/vm_int_seq.h"

#include <stdexcept>

#include "core/runtime/base_module.h"
#include "core/runtime/vm_exception.h"
#include "core/util/float_text.h"
#include "core/util/host_errors.h"

namespace vyl::core::runtime {

namespace {
// The sum is taken in uint64_t, where overflow wraps; in int64_t it would be undefined behaviour.
int64_t wrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t wrapNeg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }
// The truncating remainder; x % -1 is 0 (never the trap of the minimum Int).
int64_t rem(int64_t x, int64_t m) { return m == -1 ? 0 : x % m; }
// Negating after the cast gives 2^63 for the minimum Int, which has no positive int64_t
// counterpart.
uint64_t magnitude(int64_t x) { return x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x); }
}  // namespace

int64_t VmIntSeq::mod(int64_t x, int64_t m) {
  int64_t r = rem(x, m);
  // The remainder takes the sign of x, so a negative one is lifted by m: mod(-7, 3) is -1 + 3 = 2.
  return r < 0 ? wrapAdd(r, m) : r;
}

int64_t VmIntSeq::diffMod(int64_t a, int64_t b, int64_t m) { return mod(wrapSub(mod(a, m), mod(b, m)), m); }

VmIntSeq::VmIntSeq(int64_t start, int64_t end, int64_t step)
    : VmValue(kKind), start_(start), end_(end), step_(step), last_(end) {
  if (step >= 1) {
    // Pulls the end back onto the step grid: 1 to 10 by 4 has distance 1, so last is 9. Otherwise
    // last stays at end, which `isEmpty` relies on.
    if (end > start) last_ = wrapSub(end, diffMod(end, start, step));
  } else if (start > end) {
    // The mirror case: 10 down to 1 by -4 has distance 1, so last is 2.
    last_ = wrapAdd(end, diffMod(start, end, wrapNeg(step)));
  }
}

unsigned __int128 VmIntSeq::getLengthExact() const {
  if (isEmpty()) return 0;
  // |end - start| / |step| + 1 in exact arithmetic.
  __int128 span = static_cast<__int128>(end_) - static_cast<__int128>(start_);
  unsigned __int128 absSpan = span < 0 ? static_cast<unsigned __int128>(-span) : static_cast<unsigned __int128>(span);
  // Division drops the part of the span beyond the last member: 1 to 10 by 4 gives 9 / 4 + 1 = 3.
  return absSpan / magnitude(step_) + 1;
}

int64_t VmIntSeq::getLength() const {
  unsigned __int128 n = getLengthExact();
  if (n > static_cast<unsigned __int128>(INT64_MAX)) {
    throw VmExceptionBuilder()
        .adhocEvalError("The number of members of `" + utf16ToUtf8(const_cast<VmIntSeq*>(this)->toString()) +
                        "` exceeds the Int range.")
        .build();
  }
  return static_cast<int64_t>(n);
}

int64_t VmIntSeq::SeqIterator::nextLong() {
  int64_t v = next_;
  // Tested before stepping, so `next_` never moves past the last member, where it could wrap. It
  // then stays there, and a further call throws, as does the first call on an empty sequence.
  if (v == seq_->last_) {
    if (!hasNext_) throw util::NoSuchElementError("");
    hasNext_ = false;
  } else {
    next_ = wrapAdd(v, seq_->step_);
  }
  return v;
}

bool VmIntSeq::equals(const Value& other) {
  if (other.heap() == this) return true;
  VmIntSeq* o = other.dyn<VmIntSeq>();
  if (!o) return false;
  if (isEmpty()) return o->isEmpty();
  // 1 to 10 by 4 equals 1 to 9 by 4, since both end at 9.
  return start_ == o->start_ && last_ == o->last_ && step_ == o->step_;
}

// Built from the fields that `equals` compares, with one fixed value for empty sequences, so equal
// sequences hash alike.
int32_t VmIntSeq::hashCode() {
  if (isEmpty()) return 1;
  uint32_t h = 31u + static_cast<uint32_t>(hashLong(start_));
  h = h * 31u + static_cast<uint32_t>(hashLong(last_));
  h = h * 31u + static_cast<uint32_t>(hashLong(step_));
  return static_cast<int32_t>(h);
}

// Prints the end as given, so equal sequences may print differently.
std::u16string VmIntSeq::toString() {
  std::string s = "IntSeq(" + util::intToString(start_) + ", " + util::intToString(end_) + ")";
  if (step_ != 1) s += ".step(" + util::intToString(step_) + ")";
  return std::u16string(s.begin(), s.end());
}

void VmIntSeq::accept(VmValueVisitor& visitor) { visitor.visitIntSeq(this); }
Value VmIntSeq::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertIntSeq(this, path);
}
VmClass* VmIntSeq::getVmClass() const { return baseClass(BaseModule::ClassId::IntSeq); }

}  // namespace vyl::core::runtime
