// Runs a test body on a thread of its own with a stack of a chosen size: a small one, so that
// deep recursion meets the stack guard soon or shows that a walk needs no native stack; the
// 8 MiB that hosts' threads commonly have; or a large one for the sanitizers' deep frames.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace vyl::test {

inline void runOnThreadWithStack(size_t stackBytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  const int created = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  ASSERT_EQ(created, 0);
  pthread_join(thread, nullptr);
}

}  // namespace vyl::test
