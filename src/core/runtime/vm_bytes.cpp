// Byte values: construction, concatenation, derived forms, equality and text.
#include "core/runtime/vm_bytes.h"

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

VmBytes::VmBytes(Ref<VmList> listForm, std::vector<uint8_t> bytes)
    : VmValue(kKind), bytes_(std::move(bytes)), listForm_(std::move(listForm)) {}

VmBytes::~VmBytes() = default;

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

Ref<VmBytes> VmBytes::concatenate(VmBytes& other) {
  if (bytes_.empty()) return Ref<VmBytes>(&other);
  if (other.bytes_.empty()) return Ref<VmBytes>(this);
  checkByteCount(static_cast<int64_t>(bytes_.size()) + static_cast<int64_t>(other.bytes_.size()));
  std::vector<uint8_t> all;
  all.reserve(bytes_.size() + other.bytes_.size());
  all.insert(all.end(), bytes_.begin(), bytes_.end());
  all.insert(all.end(), other.bytes_.begin(), other.bytes_.end());
  return create(std::move(all));
}

Value VmBytes::base64() {
  if (base64_.isAbsent()) base64_ = makeStringUtf8(util::ByteArrayUtils::base64(bytes_));
  return base64_;
}

Value VmBytes::hex() {
  if (hex_.isAbsent()) hex_ = makeStringUtf8(util::ByteArrayUtils::toHex(bytes_));
  return hex_;
}

VmList* VmBytes::toList() {
  if (!listForm_) listForm_ = VmList::createFromBytes(bytes_);
  return listForm_.get();
}

VmDataSize* VmBytes::getSize() {
  if (!size_) {
    size_t n = bytes_.size();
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
  return o && (o == this || o->bytes_ == bytes_);
}

int32_t VmBytes::hashCode() {
  uint32_t h = 1;
  for (uint8_t b : bytes_) h = 31 * h + static_cast<uint32_t>(static_cast<int8_t>(b));
  return static_cast<int32_t>(h);
}

std::u16string VmBytes::toString() {
  std::string s = "Bytes(";
  for (size_t i = 0; i < bytes_.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(bytes_[i]);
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
