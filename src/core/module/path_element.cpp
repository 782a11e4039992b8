// Path elements: ordering, text form and the descendant lookup of element trees.
#include "core/module/path_element.h"

#include <functional>

namespace vyl::core::module {

namespace {
// Decodes one code point of valid UTF-8 (the names come from file systems and URIs).
char32_t nextCodePoint(const std::string& s, size_t& p) {
  auto b0 = static_cast<unsigned char>(s[p]);
  // The high bits of the lead byte give the length: 0xC3 & 0xE0 is 0xC0, so that sequence has two
  // bytes.
  size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
  // A sequence cut short by the end of the text counts as one byte, which keeps the loop below
  // within the string and still moves `p` forward.
  if (p + len > s.size()) len = 1;
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[p + i]) & 0x3F);
  p += len;
  return cp;
}
// The first UTF-16 unit of a code point: a high surrogate (D800..DBFF) for supplementary ones.
char32_t firstUnit(char32_t cp) { return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp; }
// Holds only for code points from U+10000 up. U+1F600 leaves 0xF600 after the subtraction, which
// gives the units D83D and DE00.
char32_t secondUnit(char32_t cp) { return 0xDC00 + ((cp - 0x10000) & 0x3FF); }
}  // namespace

// U+FF5E sorts before U+1F600 by bytes but after it here, since the first unit D83D is below FF5E.
int compareUtf16(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = nextCodePoint(a, i);
    char32_t y = nextCodePoint(b, j);
    if (x == y) continue;
    char32_t ux = firstUnit(x), uy = firstUnit(y);
    if (ux != uy) return ux < uy ? -1 : 1;
    // Different code points of valid UTF-8 share a first unit only when both are supplementary, so
    // both have a second unit to decide.
    char32_t sx = secondUnit(x), sy = secondUnit(y);
    return sx < sy ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Uses the same two fields as `operator==`, so equal elements hash alike.
size_t PathElement::hash() const { return std::hash<std::string>()(name_) * 31 + (isDirectory_ ? 1231 : 1237); }

std::string PathElement::toString() const {
  return "PathElement{name='" + name_ + "', isDirectory=" + (isDirectory_ ? "true" : "false") + "}";
}

bool PathElement::comparator(const PathElement& a, const PathElement& b) {
  if (a.isDirectory_ != b.isDirectory_) return !a.isDirectory_;
  return compareUtf16(a.name_, b.name_) < 0;
}

TreePathElement* TreePathElement::child(const std::string& name) const {
  auto it = positions_.find(name);
  return it == positions_.end() ? nullptr : children_[it->second].second.get();
}

// When the name is taken, the element passed in is destroyed. The returned pointer survives later
// insertions, because a growing vector moves the owning pointers and not the elements.
TreePathElement* TreePathElement::putIfAbsent(const std::string& name, std::unique_ptr<TreePathElement> element) {
  if (TreePathElement* existing = child(name)) return existing;
  // The size before the append is the new child's index, so this must come first.
  positions_.emplace(name, children_.size());
  children_.emplace_back(name, std::move(element));
  return children_.back().second.get();
}

TreePathElement* TreePathElement::getElement(const std::string& path) {
  // Split at "/" (and "\" as the host treats no other separator), drop ".", cancel "seg/..".
  std::vector<std::string> segments;
  bool rooted = !path.empty() && path[0] == '/';
  size_t p = 0;
  // With `<=` the text after the last slash is handled too, even when empty; `p` then becomes size
  // + 1 and ends the loop.
  while (p <= path.size()) {
    size_t e = path.find('/', p);
    if (e == std::string::npos) e = path.size();
    std::string seg = path.substr(p, e - p);
    if (seg == ".") {
    } else if (seg == "..") {
      // "a/b/../c" gives a, c. A ".." with nothing to cancel is dropped in a rooted path but kept
      // in a relative one, where it is looked up as a child name.
      if (!segments.empty() && segments.back() != "..") segments.pop_back();
      else if (!rooted) segments.push_back(seg);
    } else if (!seg.empty()) {
      segments.push_back(seg);
    }
    p = e + 1;
  }
  if (segments.empty()) {
    if (rooted) return this;
    segments.push_back("");  // an empty relative path names no element
  }
  TreePathElement* current = this;
  for (const auto& seg : segments) {
    current = current->child(seg);
    if (!current) return nullptr;
  }
  return current;
}

// Copies only name and flag, so the result holds no subtrees and stays valid without the tree.
std::vector<PathElement> TreePathElement::getChildrenValues() const {
  std::vector<PathElement> out;
  out.reserve(children_.size());
  for (const auto& [key, child] : children_) out.emplace_back(child->name(), child->isDirectory());
  return out;
}

}  // namespace vyl::core::module
