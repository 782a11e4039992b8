// `DeepPath`: catching a value that contains itself in a walk that nests as deep as the value.
#pragma once

#include <cstddef>
#include <unordered_set>

namespace vyl::core::runtime {

// A value that contains itself (`a = this`, a YAML alias of its own anchor) would make such a
// walk nest without end, its text growing with the depth long before the stack runs out. Past
// a depth no real value reaches, the objects on the path are kept, and meeting one again is the
// walk's cue to raise the stack overflow that the recursion would end in.
class DeepPath {
 public:
  static constexpr size_t kTrackedDepth = 256;

  // One level of the walk, for as long as it lasts.
  class Level {
   public:
    explicit Level(DeepPath& path) : path_(path) { ++path_.depth_; }
    ~Level() {
      --path_.depth_;
      if (tracked_) path_.objects_.erase(tracked_);
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    // Puts `object` on the path when the walk is deep enough to keep it; false when it is on the
    // path already.
    bool enter(const void* object) {
      if (path_.depth_ <= kTrackedDepth) return true;
      if (!path_.objects_.insert(object).second) return false;
      tracked_ = object;
      return true;
    }

   private:
    DeepPath& path_;
    const void* tracked_ = nullptr;
  };

 private:
  size_t depth_ = 0;
  std::unordered_set<const void*> objects_;
};

}  // namespace vyl::core::runtime
