// What the package tests share: the message of the error a call raises.
#pragma once

#include <exception>
#include <string>

namespace vyl::core::packages::test {

template <class F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace vyl::core::packages::test
