// `PathElement`: one listed element (a name and a directory flag), and its tree form for package listings.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vyl::core::module {

class PathElement {
 public:
  PathElement(std::string name, bool isDirectory) : name_(std::move(name)), isDirectory_(isDirectory) {}
  virtual ~PathElement() = default;
  PathElement(const PathElement&) = default;
  PathElement& operator=(const PathElement&) = default;

  const std::string& name() const { return name_; }
  bool isDirectory() const { return isDirectory_; }

  // Equal names and flags (a tree element equals a plain one; children are not compared).
  bool operator==(const PathElement& o) const { return isDirectory_ == o.isDirectory_ && name_ == o.name_; }
  size_t hash() const;
  // "PathElement{name='x', isDirectory=true}"
  std::string toString() const;

  // Files before directories; within a kind by name in UTF-16 code-unit order.
  static bool comparator(const PathElement& a, const PathElement& b);

 private:
  std::string name_;  // UTF-8
  bool isDirectory_;
};

// Compares two UTF-8 texts in UTF-16 code-unit order (which differs from byte order for
// characters from U+E000 against supplementary ones).
int compareUtf16(const std::string& a, const std::string& b);

class TreePathElement : public PathElement {
 public:
  using PathElement::PathElement;

  // Adds `element` under `name` unless a child of that name exists; returns the child stored.
  TreePathElement* putIfAbsent(const std::string& name, std::unique_ptr<TreePathElement> element);
  // The descendant at a relative path ("/" is the element itself), or null.
  TreePathElement* getElement(const std::string& path);
  // The children in insertion order.
  std::vector<PathElement> getChildrenValues() const;

 private:
  TreePathElement* child(const std::string& name) const;

  std::vector<std::pair<std::string, std::unique_ptr<TreePathElement>>> children_;
  // The place of each child in `children_`, so that a directory of many entries is filled and
  // searched in time linear in their number.
  std::unordered_map<std::string, size_t> positions_;
};

}  // namespace vyl::core::module
