// `FunctionRef`: a non-owning reference to a callable, for callbacks that must not allocate.
#pragma once

#include <type_traits>
#include <utility>

namespace vyl::core::runtime {

template <class Fn>
class FunctionRef;

// Cheaper than `std::function` for a callback that only lives for the call it is passed to:
// two words, no allocation. The referenced callable must outlive the `FunctionRef`.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
  FunctionRef(F&& f)  // NOLINT: implicit from any callable, like std::function
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

}  // namespace vyl::core::runtime
