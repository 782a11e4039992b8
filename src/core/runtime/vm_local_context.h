// `VmLocalContext`: the per-thread flags that type checks and type tests share.
#pragma once

#include <cstdint>

namespace vyl::core::runtime {

// One evaluation runs on one thread at a time, and every node that sets a flag restores the
// earlier value on every exit, so one set of flags per thread serves every context.
class VmLocalContext {
 public:
  static VmLocalContext& current() { return current_; }

  // Set while a constrained type runs its constraints: every check reached from there is
  // eager (members of listings and mappings are checked at once).
  bool shouldEagerTypecheck() const { return shouldEagerTypecheck_; }
  void shouldEagerTypecheck(bool flag) { shouldEagerTypecheck_ = flag; }

  // Set while an `is` test runs or a union tries its members: the mismatches raised then are
  // dropped, so nothing need be re-evaluated for a diagram.
  bool isInTypeTest() const { return inTypeTest_; }
  void setInTypeTest(bool flag) { inTypeTest_ = flag; }

  // (The number of open power-assertion trackers is `VmValueTracker::activeTrackerDepth`.)

  // Sets `shouldEagerTypecheck` for the scope's lifetime.
  class EagerTypecheckScope {
   public:
    explicit EagerTypecheckScope(bool flag) : saved_(current_.shouldEagerTypecheck_) {
      current_.shouldEagerTypecheck_ = flag;
    }
    ~EagerTypecheckScope() { current_.shouldEagerTypecheck_ = saved_; }
    EagerTypecheckScope(const EagerTypecheckScope&) = delete;
    EagerTypecheckScope& operator=(const EagerTypecheckScope&) = delete;

   private:
    bool saved_;
  };

  // Sets `inTypeTest` for the scope's lifetime; `restore` puts the earlier value back early.
  class InTypeTestScope {
   public:
    explicit InTypeTestScope(bool flag = true) : saved_(current_.inTypeTest_) { current_.inTypeTest_ = flag; }
    ~InTypeTestScope() { current_.inTypeTest_ = saved_; }
    InTypeTestScope(const InTypeTestScope&) = delete;
    InTypeTestScope& operator=(const InTypeTestScope&) = delete;
    bool saved() const { return saved_; }
    void restore() { current_.inTypeTest_ = saved_; }

   private:
    bool saved_;
  };

 private:
  bool shouldEagerTypecheck_ = false;
  bool inTypeTest_ = false;
  // `constinit`: read on every type check, so no TLS wrapper call.
  static constinit thread_local VmLocalContext current_;
};

}  // namespace vyl::core::runtime
