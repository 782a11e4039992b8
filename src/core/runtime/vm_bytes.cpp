// Byte values: construction, concatenation, derived forms, equality and text.
#include "core/runtime/vm_bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "core/ast/vyl_node.h"
#include "core/runtime/base_module.h"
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

// A buffer of bytes that values share, each one the first `length_` of them. Bytes are only
// ever added past `used`, so what a value already shows never changes.
struct VmBytes::SharedBytes {
  uint32_t refs;
  size_t used;
  size_t capacity;
  // Really `capacity` bytes. Aligned as an allocation is, so that a value's bytes written sixteen
  // at a time (a whole output's) are written in whole blocks.
  alignas(16) uint8_t data[1];

  static SharedBytes* allocate(size_t capacity) {
    // At least the header's own size, which its construction writes in full (a short value
    // made in place has fewer bytes than the header's tail padding).
    void* mem = ::operator new(std::max(sizeof(SharedBytes), offsetof(SharedBytes, data) + capacity));
    auto* b = new (mem) SharedBytes();
    b->refs = 0;
    b->used = 0;
    b->capacity = capacity;
    return b;
  }
};

VmBytes::VmBytes(Ref<VmList> listForm, std::vector<uint8_t> bytes)
    : VmValue(kKind),
      own_(std::move(bytes)),
      data_(own_.data()),
      length_(static_cast<uint32_t>(own_.size())),
      listForm_(std::move(listForm)) {}

VmBytes::VmBytes(SharedBytes* shared, size_t length, bool joined)
    : VmValue(kKind), shared_(shared), data_(shared->data), length_(static_cast<uint32_t>(length)), joined_(joined) {
  ++shared->refs;
}

VmBytes::SharedBytes* VmBytes::allocateExact(size_t length) {
  checkByteCount(static_cast<int64_t>(length));
  SharedBytes* buffer = SharedBytes::allocate(length);
  // Full from the start: nothing is ever written past it, as nothing made by `+` shares it.
  buffer->used = length;
  return buffer;
}

uint8_t* VmBytes::dataOf(SharedBytes* buffer) { return buffer->data; }

Ref<VmBytes> VmBytes::ofExact(SharedBytes* buffer) {
  try {
    return Ref<VmBytes>(new VmBytes(buffer, buffer->used, false));
  } catch (...) {
    ::operator delete(buffer);
    throw;
  }
}

VmBytes::~VmBytes() {
  if (shared_ && --shared_->refs == 0) ::operator delete(shared_);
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
  SharedBytes* buffer = nullptr;
  size_t capacity;
  if (shared_) {
    // Bytes past this value belong to another value built onto it: a second branch from one
    // value is made exactly, as a single join is.
    if (shared_->used != length_) return nullptr;
    if (shared_->capacity >= length) buffer = shared_;
    // A buffer that filled up is a value being built step by step: doubling keeps its copies
    // to a constant number per byte.
    capacity = length * 2;
  } else {
    // A value that holds its own bytes is joined onto at most once this way: a second join onto
    // it is a branch (a long prefix joined to many values), made exactly. The first may well be
    // the last too, so its buffer gets an eighth more room, and doubling starts only once that
    // has filled up.
    if (extended_) return nullptr;
    extended_ = true;
    capacity = length + length / 8;
  }
  if (buffer == nullptr) {
    buffer = SharedBytes::allocate(std::min<size_t>(util::MAX_COLLECTION_SIZE, capacity));
    std::memcpy(buffer->data, data_, length_);
  }
  // `other` may be this value or another prefix of the buffer: it lies before `used`, never in
  // the part written here.
  std::memcpy(buffer->data + length_, other.data_, other.length_);
  buffer->used = length;
  // A new buffer with no value yet is freed here if making the value fails.
  if (buffer->refs == 0) {
    try {
      return Ref<VmBytes>(new VmBytes(buffer, length));
    } catch (...) {
      ::operator delete(buffer);
      throw;
    }
  }
  return Ref<VmBytes>(new VmBytes(buffer, length));
}

Ref<VmBytes> VmBytes::concatenate(VmBytes& other) {
  if (length_ == 0) return Ref<VmBytes>(&other);
  if (other.length_ == 0) return Ref<VmBytes>(this);
  const size_t length = size_t{length_} + other.length_;
  checkByteCount(static_cast<int64_t>(length));
  if (length >= kGrowFrom && joined_) [[unlikely]] {
    if (Ref<VmBytes> joined = joinGrowing(other, length)) return joined;
  }
  std::vector<uint8_t> all;
  all.reserve(length);
  all.insert(all.end(), data_, data_ + length_);
  all.insert(all.end(), other.data_, other.data_ + other.length_);
  Ref<VmBytes> result = create(std::move(all));
  result->joined_ = true;
  return result;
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
  uint32_t h = 1;
  for (uint8_t b : bytes()) h = 31 * h + static_cast<uint32_t>(static_cast<int8_t>(b));
  return static_cast<int32_t>(h);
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
