// The base of every heap-allocated value, and `Ref`, the intrusive pointer that owns one.
#pragma once

#include <cstdint>
#include <utility>

namespace vyl::core::runtime {

// The class of a heap value. Values are dispatched on this tag rather than on RTTI, so a kind
// test is one byte comparison.
enum class HeapKind : uint8_t {
  String,
  Null,  // a null that carries a default value; the plain null lives inline in `Value`
  Typed,
  Dynamic,
  Listing,
  Mapping,
  Function,
  List,
  Set,
  Map,
  Pair,
  IntSeq,
  Duration,
  DataSize,
  Regex,
  Bytes,
  Class,
  TypeAlias,
  Reference,
  Frame,       // an evaluation frame: not a language value, but owned like one
  Internal,    // any other reference-counted helper object
  Identifier,  // an interned member name (immortal), when a member key travels as a frame argument
  Member,      // a member definition, when it travels as a member key
};

// Reference counts are plain integers: all values of one evaluator stay on the thread that
// evaluates, and nothing crosses evaluators.
class HeapObject {
 public:
  explicit HeapObject(HeapKind kind) : kind_(kind) {}
  HeapObject(const HeapObject&) = delete;
  HeapObject& operator=(const HeapObject&) = delete;
  virtual ~HeapObject() = default;

  HeapKind heapKind() const { return kind_; }
  uint32_t refCount() const { return refCount_; }

  // Immortal objects (process-wide constants such as interned names) are shared by every
  // thread; their count is never touched, so sharing them is not a data race.
  static constexpr uint32_t kImmortal = 0x80000000u;

  void incRef() {
    if (!(refCount_ & kImmortal)) ++refCount_;
  }
  void decRef() {
    if (!(refCount_ & kImmortal) && --refCount_ == 0) destroy(this);
  }
  // Drops a reference without freeing the object: true when it was the last one, and the
  // caller then frees the object itself (a call frees its own frame this way).
  bool releaseRef() { return !(refCount_ & kImmortal) && --refCount_ == 0; }
  void makeImmortal() { refCount_ |= kImmortal; }
  bool isImmortal() const { return refCount_ & kImmortal; }

 private:
  // Deletes an object whose last reference went. Values free what they hold from their
  // destructors, so a value nested a million deep (a list of a list of ...) would free itself
  // a million frames deep; past a few dozen nested deletions the rest wait in a per-thread
  // queue that the outermost deletion empties.
  static void destroy(HeapObject* object);

 protected:
  // Spare bits for subclasses (flags that would otherwise cost a field).
  uint8_t& spareBits() { return spare_; }
  uint8_t spareBits() const { return spare_; }

 private:
  uint32_t refCount_ = 0;
  HeapKind kind_;
  uint8_t spare_ = 0;
};

// An owning pointer to a heap object. Copying adds a reference, destruction drops one.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : p_(p) {  // NOLINT: adopting a raw pointer is the normal way to make a Ref
    if (p_) p_->incRef();
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->incRef();
  }
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U>
  Ref(const Ref<U>& o) : p_(o.get()) {
    if (p_) p_->incRef();
  }
  template <class U>
  Ref(Ref<U>&& o) noexcept : p_(o.release()) {}
  ~Ref() {
    if (p_) p_->decRef();
  }

  Ref& operator=(const Ref& o) {
    if (o.p_) o.p_->incRef();
    if (p_) p_->decRef();
    p_ = o.p_;
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      if (p_) p_->decRef();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Ref& o) const { return p_ == o.p_; }
  bool operator==(const T* o) const { return p_ == o; }

  // Gives up ownership without dropping the reference.
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void reset() {
    if (p_) p_->decRef();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> makeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace vyl::core::runtime
