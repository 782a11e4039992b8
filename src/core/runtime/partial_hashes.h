// `PartialHashes`: whether a hash just computed covers an object whose force was under way.
#pragma once

#include <cstdint>

namespace vyl::core::runtime {

// A member that hashes its own object while the object's force is under way gets the hash of the
// members computed so far, which the object returns without keeping. A value holding that object
// (a pair, a collection, another object) hashed meanwhile covers the partial hash too and must not
// keep its own either, or it misses its equal twin in sets and maps once the object is complete.
// Each thread counts the hashes so returned; a value keeps the hash it computed only when the
// count did not move while it did.
class PartialHashes {
 public:
  static uint64_t count() { return count_; }
  static void note() { ++count_; }

 private:
  // `constinit`: no dynamic initialisation, so no TLS wrapper call where hashes are computed.
  static constinit thread_local uint64_t count_;
};

}  // namespace vyl::core::runtime
