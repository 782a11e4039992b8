// `TypeParameter`: one type parameter of a type alias, class or method, as the embedding
// interface describes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vyl::core {

class Member;  // the embedding interface's description of a declaration

class TypeParameter {
 public:
  enum class Variance : uint8_t { INVARIANT, COVARIANT, CONTRAVARIANT };

  TypeParameter(Variance variance, std::string name, int32_t index)
      : variance_(variance), name_(std::move(name)), index_(index) {}

  Variance getVariance() const { return variance_; }
  const std::string& getName() const { return name_; }
  int32_t getIndex() const { return index_; }
  // The declaration the parameter belongs to; empty until the embedding interface sets it.
  // Written with release order so that a thread that sees the owner sees it complete.
  const Member* getOwner() const { return owner_.load(std::memory_order_acquire); }
  void initOwner(const Member* owner) { owner_.store(owner, std::memory_order_release); }
  // Identity.
  int32_t hashCode() const;

 private:
  Variance variance_;
  std::string name_;
  int32_t index_;
  std::atomic<const Member*> owner_{nullptr};
};

}  // namespace vyl::core
