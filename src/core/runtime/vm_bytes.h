// `VmBytes`: an immutable sequence of bytes, each read as an Int from 0 to 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "core/runtime/vm_value.h"

namespace vyl::core::ast {
class ByteConstantValueNode;
}

namespace vyl::core::runtime {

class VmList;
class VmDataSize;
template <class Unit>
class GrowableBuffer;

// The evaluation error for a byte value built longer than one can hold.
[[noreturn]] void throwBytesTooLarge();

// The content never changes, and is only ever handed out read-only. The derived forms (Base64
// and hex text, the list of Ints, the size) are computed on first request and kept; a value
// belongs to one evaluating thread, so the caches need no lock.
//
// A value holds its bytes in a vector of its own, except a long value made by `+` onto another
// value made by `+`: its bytes lie in a growable buffer that it shares with the values it was
// built from, each of them a prefix of the buffer. Bytes are only ever written past the
// buffer's used end, so what a value shows never changes; `+` onto a value that ends where the
// buffer's used bytes end writes only the new part, so bytes built by `+` in a loop cost the
// length of what is added rather than a copy of all of it at every step.
class VmBytes final : public VmValue {
 public:
  static constexpr HeapKind kKind = HeapKind::Bytes;

  // At most 2147483647 bytes; more is an evaluation error.
  static Ref<VmBytes> create(std::vector<uint8_t> bytes);
  // A byte value whose list form is `listForm`, which holds exactly these bytes as Ints.
  static Ref<VmBytes> create(Ref<VmList> listForm, std::vector<uint8_t> bytes);
  // A value of exactly `length` bytes, which `fill(bytes)` writes in full: one allocation, and
  // the bytes are not cleared before `fill` writes them. A failure of `fill` frees them.
  template <class Fill>
  static Ref<VmBytes> build(size_t length, Fill fill) {
    SharedBytes* buffer = allocateExact(length);
    try {
      fill(dataOf(buffer));
    } catch (...) {
      ::operator delete(buffer);
      throw;
    }
    return ofExact(buffer);
  }
  // The one empty byte value (immortal, its derived forms made in advance).
  static VmBytes* empty();
  // The bytes of a literal whose elements are all byte constants.
  static Ref<VmBytes> createFromConstantNodes(const std::vector<ast::ByteConstantValueNode*>& nodes);
  ~VmBytes() override;

  std::span<const uint8_t> bytes() const { return {data_, length_}; }
  int32_t getLength() const { return static_cast<int32_t>(length_); }
  // This value's bytes then the other's; an empty operand gives the other operand itself.
  Ref<VmBytes> concatenate(VmBytes& other);

  // Standard alphabet, "=" padding, no line breaks.
  Value base64();
  // Two lower-case hexadecimal digits per byte.
  Value hex();
  VmList* toList();
  // The length in the largest decimal unit its digit count reaches (999.b, 1.kb, 1.5.kb).
  VmDataSize* getSize();

  class ByteIterator {
   public:
    explicit ByteIterator(const VmBytes& bytes) : bytes_(&bytes) {}
    bool hasNext() const { return pos_ < bytes_->getLength(); }
    int64_t nextLong() { return bytes_->data_[static_cast<size_t>(pos_++)]; }

   private:
    const VmBytes* bytes_;
    int32_t pos_ = 0;
  };
  ByteIterator iterator() const { return ByteIterator(*this); }

  bool equals(const Value& other) override;
  // h = 31 * h + b over the bytes taken signed, from 1.
  int32_t hashCode() override;
  // Bytes(1, 2, 255).
  std::u16string toString() override;
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  void force(bool) override {}
  VmClass* getVmClass() const override;

 private:
  // Results shorter than this are copied whole, as other values are made.
  static constexpr size_t kGrowFrom = 256;
  using SharedBytes = GrowableBuffer<uint8_t>;

  VmBytes(Ref<VmList> listForm, std::vector<uint8_t> bytes);
  // The `length` bytes of `shared` from `start`, which it holds a reference to; `joined` when
  // made by `+`.
  VmBytes(SharedBytes* shared, uint32_t start, size_t length, bool joined = true);
  // A buffer of exactly `length` bytes for `build`, its bytes not yet written.
  static SharedBytes* allocateExact(size_t length);
  static uint8_t* dataOf(SharedBytes* buffer);
  // The value of all of `buffer`'s bytes; a failure frees the buffer.
  static Ref<VmBytes> ofExact(SharedBytes* buffer);
  // This value then `other`, written onto the end of this value's buffer or into a new growable
  // one; null when the result is to be made as any other value.
  Ref<VmBytes> joinGrowing(const VmBytes& other, size_t length);
  // `front` then this value, written before the start of this value's buffer or into a new
  // growable one filled from its end; null when the result is to be made as any other value.
  Ref<VmBytes> prependGrowing(const VmBytes& front, size_t length);

  std::vector<uint8_t> own_;  // the bytes, unless they lie in `shared_`
  SharedBytes* shared_ = nullptr;
  const uint8_t* data_;  // `own_`'s bytes or the shared buffer's
  uint32_t length_;
  // Made by `+`: a long value joined onto this one may take a growable buffer.
  bool joined_ = false;
  // Holds its own bytes and a growable buffer was already started from it.
  bool extended_ = false;
  // The hash once computed: one value is often held by many (pairs, list elements, map
  // values), and each of those hashing it would otherwise read all its bytes again.
  bool hashed_ = false;
  int32_t hash_ = 0;
  Ref<VmList> listForm_;
  Value base64_;
  Value hex_;
  Ref<VmDataSize> size_;
};

}  // namespace vyl::core::runtime
