// Byte values: construction, concatenation, derived forms, equality and text.
#include "core/runtime/vm_bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "core/ast/vyl_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/growable_buffer.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_list.h"
#include "core/util/byte_array_utils.h"
#include "core/util/evaluation_error.h"
#include "core/util/float_text.h"

namespace vyl::core::runtime {

void throwBytesTooLarge() {
  throw VmExceptionBuilder().adhocEvalError("Bytes too large: a byte value holds at most 2147483647 bytes.").build();
}

namespace {
void checkByteCount(int64_t n) {
  if (n > util::MAX_COLLECTION_SIZE) throwBytesTooLarge();
}
}  // namespace

VmBytes::VmBytes(Ref<VmList> listForm, std::vector<uint8_t> bytes)
    : VmValue(kKind),
      own_(std::move(bytes)),
      data_(own_.data()),
      length_(static_cast<uint32_t>(own_.size())),
      listForm_(std::move(listForm)) {}

VmBytes::VmBytes(SharedBytes* shared, uint32_t start, size_t length, bool joined)
    : VmValue(kKind),
      shared_(shared),
      data_(shared->units() + start),
      length_(static_cast<uint32_t>(length)),
      joined_(joined) {
  shared->retain();
}

VmBytes::SharedBytes* VmBytes::allocateExact(size_t length) {
  checkByteCount(static_cast<int64_t>(length));
  return SharedBytes::allocateFull(length);
}

uint8_t* VmBytes::dataOf(SharedBytes* buffer) { return buffer->writableUnits(); }

Ref<VmBytes> VmBytes::ofExact(SharedBytes* buffer) {
  return buffer->hold([&] { return Ref<VmBytes>(new VmBytes(buffer, 0, buffer->used(), false)); });
}

VmBytes::~VmBytes() {
  if (shared_) shared_->release();
}

Ref<VmBytes> VmBytes::create(std::vector<uint8_t> bytes) {
  checkByteCount(static_cast<int64_t>(bytes.size()));
  return Ref<VmBytes>(new VmBytes(nullptr, std::move(bytes)));
}

Ref<VmBytes> VmBytes::create(Ref<VmList> listForm, std::vector<uint8_t> bytes) {
  checkByteCount(static_cast<int64_t>(bytes.size()));
  return Ref<VmBytes>(new VmBytes(std::move(listForm), std::move(bytes)));
}

VmBytes* VmBytes::empty() {
  static VmBytes* shared = [] {
    auto* b = new VmBytes(Ref<VmList>(VmList::empty()), {});
    b->makeImmortal();
    // Filled now, so the shared value is never written later (it is shared by all threads).
    b->base64_ = Value::ofString(VmString::create(u""));
    b->base64_.heap()->makeImmortal();
    b->base64_.as<VmString>()->hash();
    b->hex_ = b->base64_;
    b->size_ = VmDataSize::create(0.0, DataSizeUnit::BYTES);
    b->size_->makeImmortal();
    return b;
  }();
  return shared;
}

Ref<VmBytes> VmBytes::createFromConstantNodes(const std::vector<ast::ByteConstantValueNode*>& nodes) {
  if (nodes.empty()) return Ref<VmBytes>(empty());
  std::vector<uint8_t> bytes;
  bytes.reserve(nodes.size());
  for (auto* node : nodes) bytes.push_back(static_cast<uint8_t>(node->byteValue()));
  return create(std::move(bytes));
}

Ref<VmBytes> VmBytes::joinGrowing(const VmBytes& other, size_t length) {
  // Called only for a long join onto a joined value, the kind likely to be followed by more: a
  // single `+` of two long values is made exactly. An immortal value may be read by other
  // threads, so its buffer is never written.
  if (isImmortal()) return nullptr;
  const SharedBytes::Claim claim = SharedBytes::claimEnd(shared_, data_, length_, length, util::MAX_COLLECTION_SIZE,
                                                         [this] { return !std::exchange(extended_, true); });
  if (claim.buffer == nullptr) return nullptr;
  // `other` may be this value or another one in the buffer: it lies before the claimed room.
  std::memcpy(claim.at, other.data_, other.length_);
  return claim.buffer->hold([&] { return Ref<VmBytes>(new VmBytes(claim.buffer, claim.start, length)); });
}

Ref<VmBytes> VmBytes::concatenate(VmBytes& other) {
  if (length_ == 0) return Ref<VmBytes>(&other);
  if (other.length_ == 0) return Ref<VmBytes>(this);
  const size_t length = size_t{length_} + other.length_;
  checkByteCount(static_cast<int64_t>(length));
  if (length >= kGrowFrom) [[unlikely]] {
    // The longer side is the one being built: a short value put in front of a long joined one
    // grows that one's buffer at its start.
    if (other.length_ > length_ && other.joined_) {
      if (Ref<VmBytes> joined = other.prependGrowing(*this, length)) return joined;
    }
    if (joined_) {
      if (Ref<VmBytes> joined = joinGrowing(other, length)) return joined;
    }
  }
  std::vector<uint8_t> all;
  all.reserve(length);
  all.insert(all.end(), data_, data_ + length_);
  all.insert(all.end(), other.data_, other.data_ + other.length_);
  Ref<VmBytes> result = create(std::move(all));
  result->joined_ = true;
  return result;
}

Ref<VmBytes> VmBytes::prependGrowing(const VmBytes& front, size_t length) {
  // As `joinGrowing`, mirrored: `Bytes(x) + acc` in a loop writes before the start of this
  // value's buffer when this value starts its written bytes and it has the room.
  if (isImmortal()) return nullptr;
  const SharedBytes::Claim claim = SharedBytes::claimFront(shared_, data_, length_, length, util::MAX_COLLECTION_SIZE,
                                                           [this] { return !std::exchange(extended_, true); });
  if (claim.buffer == nullptr) return nullptr;
  // `front` may lie in this buffer too, but only between the old start and the end.
  std::memcpy(claim.at, front.data_, front.length_);
  return claim.buffer->hold([&] { return Ref<VmBytes>(new VmBytes(claim.buffer, claim.start, length)); });
}

Value VmBytes::base64() {
  if (base64_.isAbsent()) base64_ = makeStringUtf8(util::ByteArrayUtils::base64(bytes()));
  return base64_;
}

Value VmBytes::hex() {
  if (hex_.isAbsent()) hex_ = makeStringUtf8(util::ByteArrayUtils::toHex(bytes()));
  return hex_;
}

VmList* VmBytes::toList() {
  if (!listForm_) listForm_ = VmList::createFromBytes(bytes());
  return listForm_.get();
}

VmDataSize* VmBytes::getSize() {
  if (!size_) {
    size_t n = length_;
    if (n == 0) {
      size_ = VmDataSize::create(0.0, DataSizeUnit::BYTES);
    } else {
      int digits = 0;
      for (size_t m = n; m > 0; m /= 10) ++digits;
      DataSizeUnit unit = digits <= 3    ? DataSizeUnit::BYTES
                          : digits <= 6  ? DataSizeUnit::KILOBYTES
                          : digits <= 9  ? DataSizeUnit::MEGABYTES
                          : digits <= 12 ? DataSizeUnit::GIGABYTES
                          : digits <= 15 ? DataSizeUnit::TERABYTES
                                         : DataSizeUnit::PETABYTES;
      size_ = VmDataSize::create(static_cast<double>(n), DataSizeUnit::BYTES)->convertTo(unit);
    }
  }
  return size_.get();
}

bool VmBytes::equals(const Value& other) {
  VmBytes* o = other.dyn<VmBytes>();
  return o && (o == this || (o->length_ == length_ && (length_ == 0 || std::memcmp(o->data_, data_, length_) == 0)));
}

int32_t VmBytes::hashCode() {
  if (hashed_) return hash_;
  uint32_t h = 1;
  for (uint8_t b : bytes()) h = 31 * h + static_cast<uint32_t>(static_cast<int8_t>(b));
  hash_ = static_cast<int32_t>(h);
  hashed_ = true;
  return hash_;
}

std::u16string VmBytes::toString() {
  std::string s = "Bytes(";
  for (size_t i = 0; i < length_; ++i) {
    if (i) s += ", ";
    s += std::to_string(data_[i]);
  }
  s += ")";
  return std::u16string(s.begin(), s.end());
}

void VmBytes::accept(VmValueVisitor& visitor) { visitor.visitBytes(this); }
Value VmBytes::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertBytes(this, path);
}
VmClass* VmBytes::getVmClass() const { return baseClass(BaseModule::ClassId::Bytes); }

}  // namespace vyl::core::runtime
