// `Module.relativePathTo`: relativising one module's URI against the directory of another's.
#include "core/stdlib/base/module_class_nodes.h"

#include "core/runtime/module_info.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_object_like.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/util/uri.h"

namespace vyl::core::stdlib::base {

using util::Uri;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Authorities compare by characters, the hexadecimal digits of escapes without regard to case.
bool sameAuthority(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  if (a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i) {
    bool inEscape = (i >= 1 && (*a)[i - 1] == '%') || (i >= 2 && (*a)[i - 2] == '%');
    if (inEscape ? lower((*a)[i]) != lower((*b)[i]) : (*a)[i] != (*b)[i]) return false;
  }
  return true;
}

// Removes "." segments, "seg/.." pairs (a ".." with nothing before it stays) and repeated
// slashes of a path.
std::string normalizePath(const std::string& path) {
  std::vector<std::string> segments;
  size_t i = 0;
  bool absolute = !path.empty() && path[0] == '/';
  bool trailingSlash = false;
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(i, end - i);
    trailingSlash = segment.empty() || segment == "." || segment == "..";
    if (segment == "..") {
      if (!segments.empty() && segments.back() != "..") segments.pop_back();
      else segments.push_back(segment);
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    i = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < segments.size(); ++k) out += (k ? "/" : "") + segments[k];
  if (trailingSlash && !segments.empty()) out += '/';
  return out;
}

// The rest of `path` below the directory `dir` (both raw), or none.
std::optional<std::string> below(std::string dir, const std::string& path) {
  std::string d = normalizePath(dir), p = normalizePath(path);
  if (d == p) return std::string();
  if (d.empty() || d.back() != '/') d += '/';
  if (p.compare(0, d.size(), d) != 0) return std::nullopt;
  return p.substr(d.size());
}

std::vector<std::string> directories(const std::string& rawRelativePath) {
  std::string path = Uri::decode(rawRelativePath);
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    pieces.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  while (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
  pieces.pop_back();  // the other module's file name
  return pieces;
}

}  // namespace

std::optional<std::vector<std::string>> ModuleClassNodes::descendantPath(const std::string& from,
                                                                         const std::string& to) {
  Uri u1, u2;
  try {
    u1 = Uri::parse(from);
    u2 = Uri::parse(to);
  } catch (const util::UriSyntaxException&) {
    return std::nullopt;
  }
  // The receiver's directory ends at its URI's last "/", even one inside a query or fragment; so
  // two modules of one package version (the path inside the package is the fragment) share the
  // package's path and lie in the same directory.
  size_t slash = from.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  Uri base;
  try {
    base = Uri::parse(std::string_view(from).substr(0, slash + 1));
  } catch (const util::UriSyntaxException&) {
    return std::nullopt;
  }
  if (base.isOpaque() || u2.isOpaque() || !base.scheme() || !u2.scheme()) return std::nullopt;
  if (!equalsIgnoringCase(*base.scheme(), *u2.scheme())) return std::nullopt;
  if (!sameAuthority(base.rawAuthority(), u2.rawAuthority())) return std::nullopt;
  std::optional<std::string> rest = below(base.rawPath().value_or(""), u2.rawPath().value_or(""));
  if (!rest) return std::nullopt;
  return directories(*rest);
}

Value ModuleClassNodes::relativePathTo::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value other = arg1Node_->executeGeneric(frame);
  runtime::VmObjectLike* r = runtime::asObjectLike(receiver);
  runtime::VmObjectLike* o = runtime::asObjectLike(other);
  if (!r || !o) fallback(receiver, other);
  if (!r->isModuleObject()) throw exceptionBuilder().evalError("expectedModuleAsReceiver").build();
  if (!o->isModuleObject()) throw exceptionBuilder().evalError("expectedModuleAsArgument").build();
  const std::string& u1 = static_cast<runtime::VmTyped*>(r)->getModuleInfo()->getModuleUri();
  const std::string& u2 = static_cast<runtime::VmTyped*>(o)->getModuleInfo()->getModuleUri();
  std::optional<std::vector<std::string>> path = descendantPath(u1, u2);
  if (!path) throw exceptionBuilder().evalError("noDescendentPathBetweenModules", {u1, u2}).build();
  runtime::VmList::Builder builder;
  for (const std::string& dir : *path) builder.add(Value::ofString(runtime::VmString::fromUtf8(dir)));
  return Value::of(builder.buildList());
}

}  // namespace vyl::core::stdlib::base
