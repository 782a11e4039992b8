// The POSIX and Windows path resolvers.
#include "core/util/path_resolver.h"

#include <vector>

namespace vyl::core::util {

namespace {

// Resolves paths as text under POSIX or Windows rules. The two resolvers supply the root,
// separator, joining and URI conversion, and the shared `normalize` splits what follows the root
// and rebuilds it. `resolvePath` ties them together: an absolute path is normalised directly, any
// other is first joined to the base URI's path. The Windows resolver turns slashes into
// backslashes before it looks at a path's parts.
std::string replaceAll(std::string_view s, char from, char to) {
  std::string out(s);
  for (char& c : out)
    if (c == from) c = to;
  return out;
}

bool isDriveLetter(std::string_view s) {
  return s.size() >= 2 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':';
}

class PosixPathResolver final : public PathResolver {
 public:
  std::string getRoot(std::string_view) const override { return "/"; }
  char getSeparator() const override { return '/'; }
  bool isAbsolute(std::string_view path) const override { return path.starts_with("/"); }
  std::string join(std::string_view base, std::string_view path) const override {
    if (path.starts_with("/")) return std::string(path);
    return base.ends_with("/") ? std::string(base) + std::string(path) : std::string(base) + "/" + std::string(path);
  }
  std::string uriToPath(const Uri& uri) const override { return uri.path().value_or(""); }
};

class WindowsPathResolver final : public PathResolver {
 public:
  std::string getRoot(std::string_view path) const override {
    // A network root spans server and share: `\\srv\data\x` gives `\\srv\data\`. Without a
    // separator after the share one is added, so the root can be longer than the path.
    if (path.starts_with("\\\\")) {
      size_t i = path.find('\\', 2);
      if (i == std::string_view::npos) return std::string(path);
      size_t j = path.find('\\', i + 1);
      if (j == std::string_view::npos) return std::string(path) + "\\";
      return std::string(path.substr(0, j + 1));
    }
    // `C:\x` has the root `C:\`, while `C:x` has only `C:`.
    if (isDriveLetter(path)) return std::string(path.substr(0, path.size() >= 3 && path[2] == '\\' ? 3 : 2));
    if (path.starts_with("\\")) return "\\";
    return "";
  }
  char getSeparator() const override { return '\\'; }
  bool isAbsolute(std::string_view path) const override {
    std::string p = replaceAll(path, '/', '\\');
    return isDriveLetter(p) || p.starts_with("\\\\");
  }
  std::string join(std::string_view base, std::string_view path) const override {
    std::string p = replaceAll(path, '/', '\\');
    if (isAbsolute(p)) return p;
    // A path from the root keeps only the base's drive or share. `C:\app` with `\logs` gives
    // `C:\\logs`; `normalize` later drops the empty part between the separators.
    if (p.starts_with("\\")) return getRoot(base) + p;
    return base.ends_with("\\") ? std::string(base) + p : std::string(base) + "\\" + p;
  }
  // The shared code splits at a single separator, so slashes must be converted first.
  std::string normalize(std::string_view path) const override { return PathResolver::normalize(replaceAll(path, '/', '\\')); }
  std::string uriToPath(const Uri& uri) const override {
    std::string path = uri.path().value_or("");
    // A URI with a host becomes a network path: host `srv` and path `/data/x` give `\\srv\data\x`.
    if (uri.host()) return "\\\\" + *uri.host() + replaceAll(path, '/', '\\');
    // `/C:/dir` loses its leading slash and becomes `C:\dir`.
    if (path.size() >= 4 && path[0] == '/' && path[1] >= 'A' && path[1] <= 'Z' && path[2] == ':' && path[3] == '/')
      path.erase(0, 1);
    return replaceAll(path, '/', '\\');
  }
};

}  // namespace

std::string PathResolver::normalize(std::string_view path) const {
  std::string root = getRoot(path);
  char sep = getSeparator();
  // Guards `substr`, which throws when the root is longer than the path.
  std::string_view rest = root.size() >= path.size() ? std::string_view() : path.substr(root.size());
  // These views point into `path`, so its text must outlive the loop and the rebuilding below.
  std::vector<std::string_view> kept;
  size_t p = 0;
  while (p <= rest.size()) {
    size_t e = rest.find(sep, p);
    if (e == std::string_view::npos) e = rest.size();
    std::string_view part = rest.substr(p, e - p);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // With nothing left to cancel, `..` is dropped: `/a/../../b` becomes `/b`.
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(part);
    }
    p = e + 1;
  }
  std::string out = root;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += sep;
    out.append(kept[i]);
  }
  return out;
}

std::string PathResolver::resolvePath(const Uri& baseUri, std::string_view path) const {
  if (isAbsolute(path)) return normalize(path);
  return normalize(join(uriToPath(baseUri), path));
}

const PathResolver& PathResolver::posix() {
  static const PosixPathResolver instance;
  return instance;
}

const PathResolver& PathResolver::windows() {
  static const WindowsPathResolver instance;
  return instance;
}

}  // namespace vyl::core::util
