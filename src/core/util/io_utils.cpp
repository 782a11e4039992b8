// URI recognition and resolution, triple-dot and dependency notation, paths, reading, and the HTTP header rules.
#include "core/util/io_utils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "core/module/evaluation_services.h"
#include "core/module/module_key.h"
#include "core/packages/package_services.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"
#include "core/stdlib/stdlib_sources.h"
#include "core/util/hex_digits.h"
#include "core/util/io_errors.h"
#include "core/util/utf8_append.h"
#include "core/util/host_errors.h"
#include "core/util/zip_archive.h"

namespace vyl::core::util {

namespace {

using runtime::ErrorMessages;

bool isLineTerminator(std::string_view s, size_t p) {
  char c = s[p];
  if (c == '\n' || c == '\r') return true;
  // U+0085 (C2 85), U+2028 (E2 80 A8), U+2029 (E2 80 A9)
  if (static_cast<unsigned char>(c) == 0xC2 && p + 1 < s.size() && static_cast<unsigned char>(s[p + 1]) == 0x85)
    return true;
  if (static_cast<unsigned char>(c) == 0xE2 && p + 2 < s.size() && static_cast<unsigned char>(s[p + 1]) == 0x80 &&
      (static_cast<unsigned char>(s[p + 2]) == 0xA8 || static_cast<unsigned char>(s[p + 2]) == 0xA9))
    return true;
  return false;
}

bool noLineTerminatorFrom(std::string_view s, size_t p) {
  for (; p < s.size(); ++p)
    if (isLineTerminator(s, p)) return false;
  return true;
}

[[noreturn]] void unreachable() { throw runtime::VmExceptionBuilder().unreachableCode().build(); }

[[noreturn]] void argumentError(std::string_view key, std::initializer_list<runtime::MessageArg> args) {
  throw IllegalArgumentError(ErrorMessages::create(key, args));
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool equalsIgnoreCase(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return lower(*a) == lower(*b);
}


std::atomic<bool> testMode{false};
std::mutex systemProxyMutex;
std::optional<std::pair<std::string, int>> systemProxy;

// The directory, or why there is none (it was removed while it was the working directory).
struct StartWorkingDir {
  std::filesystem::path dir;
  std::error_code error;
};

const StartWorkingDir& startWorkingDir() {
  static const StartWorkingDir start = [] {
    StartWorkingDir result;
    result.dir = std::filesystem::current_path(result.error);
    return result;
  }();
  return start;
}
// Taken when the program starts, so later changes of the working directory do not move it.
[[maybe_unused]] const auto& startWorkingDirAtLoad = startWorkingDir();

constexpr std::string_view kStdlibPrefix = "/org/vyl/core/stdlib/";

}  // namespace

// ---- Recognising and making URIs

bool IoUtils::isUriLike(std::string_view text) {
  size_t p = 0;
  while (p < text.size()) {
    char c = text[p];
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                c == '+' || c == '.' || c == '-';
    if (!word) break;
    ++p;
  }
  if (p == 0 || p >= text.size() || text[p] != ':') return false;
  ++p;
  // The one character after the colon may be anything but a backslash, a line terminator
  // included; only the rest of the text may hold none. (A continuation byte of that character
  // is never taken for a line terminator's lead byte.)
  if (p >= text.size() || text[p] == '\\') return false;
  return noLineTerminatorFrom(text, p + 1);
}

bool IoUtils::isWindowsAbsolutePath(std::string_view text) {
  if (text.size() < 2) return false;
  char c = text[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) || text[1] != ':') return false;
  return noLineTerminatorFrom(text, 2);
}

Uri IoUtils::toUri(std::string_view text) {
  if (isUriLike(text)) return Uri::parse(text);
  return Uri::fromComponents(std::nullopt, std::nullopt, std::nullopt, -1, std::string(text), std::nullopt,
                             std::nullopt);
}

Uri IoUtils::createUri(std::string_view text) {
  try {
    return toUri(text);
  } catch (const UriSyntaxException& e) {
    throw IllegalArgumentError(e.message());
  }
}

// ---- Resolution

Uri IoUtils::resolve(const Uri& base, const Uri& ref) {
  if (ref.isAbsolute()) return ref;
  if (base.hasScheme("jar")) {
    const std::string& text = base.toString();
    size_t bang = getExclamationMarkIndex(text);
    std::string prefix = text.substr(0, bang + 1);
    Uri inner = Uri::create(std::string_view(text).substr(bang + 1));
    Uri resolved = resolve(inner, ref);
    return Uri::create(prefix + resolved.toString());
  }
  return fixTripleSlashUri(base, base.resolve(ref));
}

Uri IoUtils::resolve(const Uri& base, std::string_view ref) {
  Uri parsed = [&] {
    try {
      return toUri(ref);
    } catch (const UriSyntaxException& e) {
      throw IllegalArgumentError(e.message());
    }
  }();
  return resolve(base, parsed);
}

Uri IoUtils::resolve(module::ReaderBase& reader, const Uri& base, const Uri& ref) {
  if (reader.hasFragmentPaths() && !ref.isAbsolute() && ref.hasPath()) {
    Uri fragmentBase = createUri(base.fragment().value_or(""));
    Uri resolved = resolve(fragmentBase, ref);
    return resolve(stripFragment(base), Uri::create("#" + resolved.toString()));
  }
  return resolve(base, ref);
}

Uri IoUtils::resolve(module::ReaderBase& reader, const Uri& base, std::string_view ref) {
  return resolve(reader, base, createUri(ref));
}

Uri IoUtils::fixTripleSlashUri(const Uri& base, const Uri& resolved) {
  if (!base.isAbsolute() || !equalsIgnoreCase(base.scheme(), resolved.scheme()) ||
      !base.schemeSpecificPart().starts_with("///") || resolved.host().has_value())
    return resolved;
  try {
    return Uri::fromComponents(resolved.scheme(), resolved.userInfo(), std::string(), resolved.port(), resolved.path(),
                               resolved.query(), resolved.fragment());
  } catch (const UriSyntaxException&) {
    unreachable();
  }
}

size_t IoUtils::getExclamationMarkIndex(std::string_view text) {
  size_t i = text.find('!');
  if (i == std::string_view::npos) throw std::invalid_argument("Invalid `jar:` URI (missing `!`): " + std::string(text));
  return i;
}

Uri IoUtils::stripFragment(const Uri& uri) {
  // An authority without a host (registry based as "h:x" or a port out of range, or an empty one
  // before an empty path as in "package://#") is not carried by the components: a rebuild would
  // drop it or fail. The text before the fragment is the same URI.
  auto textBeforeFragment = [&] {
    const std::string& text = uri.toString();
    return Uri::create(std::string_view(text).substr(0, text.find('#')));
  };
  if (!uri.host() && uri.rawAuthority() && !uri.rawAuthority()->empty()) return textBeforeFragment();
  try {
    return Uri::fromComponents(uri.scheme(), uri.userInfo(), uri.host(), uri.port(), uri.path(), uri.query(),
                               std::nullopt);
  } catch (const UriSyntaxException&) {
    if (uri.rawSchemeSpecificPart().starts_with("//")) return textBeforeFragment();
    unreachable();
  }
}

Uri IoUtils::resolve(SecurityManager& securityManager, module::ModuleKey& moduleKey, const Uri& importUri) {
  if (importUri.isAbsolute()) return moduleKey.resolveUri(importUri);
  if (auto path = parseTripleDotPath(importUri)) return resolveTripleDotImport(securityManager, moduleKey, *path);
  const Uri& keyUri = moduleKey.getUri();
  bool packageKey = keyUri.hasScheme("package") || keyUri.hasScheme("projectpackage");
  std::string ssp = importUri.schemeSpecificPart();
  if (ssp.starts_with("@") && !packageKey) return resolveProjectDependency(moduleKey, ssp);
  return moduleKey.resolveUri(importUri);
}

std::optional<std::string> IoUtils::parseTripleDotPath(const Uri& importUri) {
  if (importUri.isAbsolute()) return std::nullopt;
  std::string ssp = importUri.schemeSpecificPart();
  if (!ssp.starts_with("...")) return std::nullopt;
  if (ssp == "...") return std::string();
  if (ssp.size() < 4 || ssp[3] != '/' || ssp == ".../")
    throw UriSyntaxException(importUri.toString(), ErrorMessages::create("invalidTripleDotSyntax"));
  return ssp.substr(4);
}

Uri IoUtils::resolveTripleDotImport(SecurityManager& securityManager, module::ModuleKey& moduleKey,
                                    const std::string& tripleDotPath) {
  const Uri& uri = moduleKey.getUri();
  if (!moduleKey.isLocal() || !moduleKey.hasHierarchicalUris())
    throw runtime::VmExceptionBuilder().evalError("cannotResolveTripleDotImports", {uri.toString()}).build();
  std::string current = (moduleKey.hasFragmentPaths() ? uri.fragment() : uri.path()).value_or("");
  std::string path = tripleDotPath.empty() ? takeLastSegment(current, '/') : tripleDotPath;
  size_t own = current.rfind('/');
  auto test = [&](const std::string& candidatePath) -> std::optional<Uri> {
    Uri candidate = resolve(moduleKey, uri, candidatePath);
    if (candidatePath != current && moduleKey.hasElement(securityManager, candidate))
      return fixTripleSlashUri(uri, candidate);
    return std::nullopt;
  };
  if (own != std::string::npos && own > 0) {
    size_t d = current.rfind('/', own - 1);
    while (d != std::string::npos && d >= 1) {
      if (auto found = test(current.substr(0, d + 1) + path)) return *found;
      d = current.rfind('/', d - 1);
    }
  }
  if (auto found = test("/" + path)) return *found;
  throw FileNotFoundError();
}

std::pair<std::string, std::string> IoUtils::parseDependencyNotation(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return {std::string(text.substr(1)), "/"};
  return {std::string(text.substr(1, slash - 1)), std::string(text.substr(slash))};
}

Uri IoUtils::resolveProjectDependency(module::ModuleKey& moduleKey, std::string_view text) {
  auto [name, path] = parseDependencyNotation(text);
  auto* services = module::EvaluationServices::currentOrNull();
  packages::ProjectDependenciesManager* manager = services ? services->projectDependenciesManager : nullptr;
  if (!moduleKey.hasHierarchicalUris() && manager)
    throw packages::PackageLoadError(ErrorMessages::create("cannotResolveDependencyWithoutHierarchicalUris",
                                                           {manager->projectFileUri().toString()}));
  if (!manager || !manager->hasUri(moduleKey.getUri()))
    throw packages::PackageLoadError(ErrorMessages::create("cannotResolveDependencyNoProject"));
  manager->ensureDependenciesInitialized();
  auto dependency = manager->getDependency(name);
  if (!dependency) throw packages::PackageLoadError(ErrorMessages::create("cannotFindDependencyInProject", {name}));
  try {
    return Uri::fromParts(dependency->packageUri.scheme(), dependency->packageUri.schemeSpecificPart(), path);
  } catch (const UriSyntaxException& e) {
    throw IllegalArgumentError(e.message());
  }
}

// ---- Names

std::string IoUtils::takeLastSegment(std::string_view text, char separator) {
  size_t i = text.rfind(separator);
  return std::string(i == std::string_view::npos ? text : text.substr(i + 1));
}

std::string IoUtils::dropLastSegment(std::string_view text, char separator) {
  size_t i = text.rfind(separator);
  return std::string(i == std::string_view::npos ? text : text.substr(0, i));
}

std::string IoUtils::getNameWithoutExtension(std::string_view path) {
  size_t slash = path.rfind('/');
  size_t backslash = path.rfind('\\');
  size_t sep = std::string_view::npos;
  if (slash != std::string_view::npos) sep = slash;
  if (backslash != std::string_view::npos && (sep == std::string_view::npos || backslash > sep)) sep = backslash;
  std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string IoUtils::inferModuleName(const module::ModuleKey& key) {
  return inferModuleName(key.getUri(), key.hasFragmentPaths());
}

std::string IoUtils::inferModuleName(const Uri& uri, bool hasFragmentPaths) {
  if (uri.hasScheme("jar")) {
    const std::string& text = uri.toString();
    return getNameWithoutExtension(std::string_view(text).substr(getExclamationMarkIndex(text) + 1));
  }
  if (hasFragmentPaths) return getNameWithoutExtension(uri.fragment().value_or(""));
  return doInferModuleName(uri);
}

std::string IoUtils::doInferModuleName(const Uri& uri) {
  if (uri.hasPath()) return getNameWithoutExtension(*uri.path());
  return takeLastSegment(dropLastSegment(uri.schemeSpecificPart(), ':'), '.');
}

void IoUtils::validateFileUri(const Uri& uri) {
  if (uri.hasScheme("file") && !uri.schemeSpecificPart().starts_with("/"))
    throw UriSyntaxException(uri.toString(), ErrorMessages::create("invalidOpaqueFileUri"));
}

// ---- Paths and files

std::optional<std::filesystem::path> IoUtils::toPath(const Uri& uri) {
  if (!uri.isAbsolute()) throw std::invalid_argument("Expected absolute URI, but got: " + uri.toString());
  if (!uri.hasScheme("file")) return std::nullopt;
  try {
    return pathOf(uri);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

namespace {
// The URI text with every byte outside US-ASCII percent-encoded, as written. File names are byte
// strings: composing "e" and U+0301 into "é" (as the ASCII form for the network does) would
// name another file than the one listed or written, or none.
std::string asciiFileUriText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      appendPercentEscape(out, b);
    }
  }
  return out;
}
// A "/" written as "%2F" is no separator of the URI, so normalising the URI leaves "..%2F.." as
// it is, while the decoded path climbs through it: a checked prefix would not bound the file.
bool climbsThroughEscapedSlash(std::string_view rawPath) {
  auto escapesSlash = [](std::string_view s) {
    for (size_t at = s.find('%'); at != std::string_view::npos && at + 2 < s.size(); at = s.find('%', at + 1))
      if (s[at + 1] == '2' && (s[at + 2] == 'F' || s[at + 2] == 'f')) return true;
    return false;
  };
  if (!escapesSlash(rawPath)) return false;
  size_t start = 0;
  while (start <= rawPath.size()) {
    size_t end = rawPath.find('/', start);
    if (end == std::string_view::npos) end = rawPath.size();
    std::string_view segment = rawPath.substr(start, end - start);
    if (escapesSlash(segment)) {
      std::string decoded = Uri::decode(segment);
      for (size_t p = 0; p <= decoded.size();) {
        size_t e = decoded.find('/', p);
        if (e == std::string::npos) e = decoded.size();
        std::string_view piece(decoded.data() + p, e - p);
        if (piece == "." || piece == "..") return true;
        p = e + 1;
      }
    }
    start = end + 1;
  }
  return false;
}
}  // namespace

std::filesystem::path IoUtils::pathOf(const Uri& uri) {
  Uri ascii = [&] {
    try {
      return Uri::parse(asciiFileUriText(uri.toString()));
    } catch (const UriSyntaxException&) {
      unreachable();
    }
  }();
  if (!ascii.isAbsolute()) throw std::invalid_argument("URI is not absolute");
  if (ascii.isOpaque()) throw std::invalid_argument("URI is not hierarchical");
  if (!ascii.hasScheme("file")) throw std::invalid_argument("URI scheme is not \"file\"");
  if (ascii.rawAuthority()) throw std::invalid_argument("URI has an authority component");
  if (ascii.rawFragment()) throw std::invalid_argument("URI has a fragment component");
  if (ascii.rawQuery()) throw std::invalid_argument("URI has a query component");
  std::string path = *ascii.path();
  if (path.empty()) throw std::invalid_argument("URI path component is empty");
  if (climbsThroughEscapedSlash(*ascii.rawPath()))
    throw std::invalid_argument("URI path component has a dot segment behind an escaped \"/\"");
  if (path.find('\0') != std::string::npos) throw std::invalid_argument("Nul character not allowed");
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return std::filesystem::path(path);
}

std::filesystem::path IoUtils::pathOfOrIoError(const Uri& uri) {
  try {
    return pathOf(uri);
  } catch (const std::invalid_argument& e) {
    throw IoError(e.what());
  }
}

std::string IoUtils::toNormalizedPathString(const std::filesystem::path& path) {
  std::string s = path.string();
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::filesystem::path IoUtils::normalWithoutTrailingSeparator(const std::filesystem::path& path) {
  std::filesystem::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

std::filesystem::path IoUtils::relativize(const std::filesystem::path& path, const std::filesystem::path& base) {
  if (path.is_absolute() && base.is_absolute() && path.root_name() != base.root_name()) return path;
  // "." and ".." elements are folded first: taken literally, a base such as /w/./sub or
  // /w/sub/inner/.. gives a path that climbs out and back in, or none at all.
  return path.lexically_normal().lexically_relative(base.lexically_normal());
}

std::filesystem::path IoUtils::getVylHomeDir() {
  const char* home = std::getenv("HOME");
  std::string dir;
  if (home && *home) {
    dir = home;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    dir = pw->pw_dir;
  } else {
    dir = "/";
  }
  return std::filesystem::path(dir) / ".vyl";
}

std::filesystem::path IoUtils::getDefaultModuleCacheDir() { return getVylHomeDir() / "cache"; }

std::filesystem::path IoUtils::getCurrentWorkingDir() {
  // Without one, relative paths have nothing to be resolved against: standing in another
  // directory for it would read and write files where the user never pointed.
  const StartWorkingDir& start = startWorkingDir();
  if (start.error) throw std::filesystem::filesystem_error("Cannot determine the working directory", start.error);
  return start.dir;
}

// ---- Reading

namespace {
constexpr std::size_t READ_BLOCK = std::size_t{64} * 1024;

// Appends what `read(destination, n)` gives (the bytes it got, 0 or less at the end) to `out`
// until the end, in blocks, so that a time-out ends a read that never ends (a device such as
// /dev/zero) at the next block; false once `out` holds more than `limit` bytes.
template <class Bytes, class Read>
bool readBlocksInto(Bytes& out, std::size_t limit, Read&& read) {
  for (;;) {
    const std::size_t held = out.size();
    // A block fills the room there is (a file whose size is known has room for just itself and
    // the read that finds its end), so a small file does not clear a whole block; without room
    // it grows as the container would, but never past the room that the limit needs.
    std::size_t block = std::min(out.capacity() - held, READ_BLOCK);
    if (block == 0) {
      out.reserve(std::min(std::max(out.capacity() * 2, held + READ_BLOCK), std::max(limit, held) + READ_BLOCK));
      block = READ_BLOCK;
    }
    out.resize(held + block);
    const auto got = read(reinterpret_cast<char*>(out.data()) + held, block);
    out.resize(held + static_cast<std::size_t>(std::max<decltype(got)>(got, 0)));
    if (got <= 0) {
      // The last block's room stays with the bytes for as long as they live (a read resource
      // lives for the whole run): a file of a few bytes would keep a whole block.
      if (out.capacity() - out.size() > out.size()) out.shrink_to_fit();
      return true;
    }
    if (out.size() > limit) return false;
    runtime::Cancellation::check();
  }
}

// Reads the rest of a stream; false when it fails or holds more than `limit` bytes.
template <class Bytes>
bool readRestInto(std::istream& in, Bytes& out, std::size_t limit) {
  out.clear();
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return false;
  try {
    if (!readBlocksInto(out, limit, [&](char* destination, std::size_t n) { return buffer->sgetn(destination, n); }))
      return false;
  } catch (const std::ios_base::failure&) {
    return false;
  }
  return !in.bad();
}
}  // namespace

bool IoUtils::readRest(std::istream& in, std::string& out, std::size_t limit) { return readRestInto(in, out, limit); }
bool IoUtils::readRest(std::istream& in, std::vector<uint8_t>& out, std::size_t limit) {
  return readRestInto(in, out, limit);
}

std::vector<uint8_t> IoUtils::readFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw IoError(path.string() + " (Is a directory)");
  // A named pipe is read as it is written, the open waiting for its writer as any reader of a pipe
  // does: one whose writer comes later must not read as empty.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw FileNotFoundError(path.string() + " (No such file or directory)");
    throw IoError(path.string() + " (" + std::strerror(err) + ")");
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return readOpenFile(fd, path);
}

std::vector<uint8_t> IoUtils::readOpenFile(int fd, const std::filesystem::path& path) {
  std::vector<uint8_t> out;
  // Room for the whole file and the one byte whose read finds its end.
  if (struct stat st {}; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         static_cast<std::uintmax_t>(st.st_size) <= MAX_READ_BYTES) {
    out.reserve(static_cast<std::size_t>(st.st_size) + 1);
  }
  auto readSome = [&](char* destination, std::size_t n) -> ssize_t {
    for (;;) {
      const ssize_t got = ::read(fd, destination, n);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      if (errno == EISDIR) throw IoError(path.string() + " (Is a directory)");
      throw IoError("Error reading " + path.string());
    }
  };
  if (!readBlocksInto(out, MAX_READ_BYTES, readSome)) throw IoError(path.string() + " (File too large)");
  return out;
}

std::vector<uint8_t> IoUtils::readBytes(const Uri& uri) {
  if (uri.hasScheme("http") || uri.hasScheme("https"))
    throw std::invalid_argument("Should use HTTP client to GET " + uri.toString());
  if (uri.hasScheme("file")) {
    return readFile(pathOfOrIoError(uri));
  }
  if (uri.hasScheme("jar")) {
    const std::string& text = uri.toString();
    size_t bang = text.find("!/");
    if (bang == std::string::npos) throw IoError("no !/ in spec");
    Uri inner = [&] {
      try {
        return Uri::parse(std::string_view(text).substr(4, bang - 4));
      } catch (const UriSyntaxException& e) {
        throw IoError(e.message());
      }
    }();
    if (!inner.hasScheme("file")) throw IoError("Unsupported protocol: " + inner.scheme().value_or("null"));
    std::string entry = Uri::decode(std::string_view(text).substr(bang + 2));
    std::filesystem::path archivePath = pathOfOrIoError(inner);
    auto archive = FileSystemManager::findOpen(archivePath);
    if (!archive) {
      try {
        archive = ZipArchive::open(archivePath);
      } catch (const NoSuchFileError&) {
        throw FileNotFoundError(archivePath.string() + " (No such file or directory)");
      }
    }
    return archive->read(entry);
  }
  throw IoError("Unsupported protocol: " + uri.scheme().value_or("null"));
}

std::string IoUtils::readString(const Uri& url) { return decodeUtf8(readBytes(url)); }

std::string IoUtils::decodeUtf8(std::span<const uint8_t> bytes) {
  return decodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string IoUtils::decodeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Well-formed text is copied in whole runs, and ASCII (nearly all of a source or a document)
  // is checked a word at a time; only a malformed sequence ends a run, for its U+FFFD.
  const size_t n = s.size();
  size_t runStart = 0;
  size_t p = 0;
  while (p < n) {
    for (uint64_t word; p + 8 <= n; p += 8) {
      std::memcpy(&word, s.data() + p, 8);
      if (word & 0x8080808080808080ull) break;
    }
    if (p == n) break;
    if (static_cast<unsigned char>(s[p]) < 0x80) {
      ++p;
      continue;
    }
    Utf8Prefix sequence = utf8Prefix(s, p);
    if (!sequence.complete) {
      out.append(s.data() + runStart, p - runStart);
      out += "\xEF\xBF\xBD";
      runStart = p + sequence.length;
    }
    p += sequence.length;
  }
  out.append(s.data() + runStart, n - runStart);
  return out;
}

std::string IoUtils::decodeUtf8Strict(std::string_view s) {
  for (size_t p = 0; p < s.size();) {
    Utf8Prefix sequence = utf8Prefix(s, p);
    if (!sequence.complete) throw IoError("Malformed UTF-8 input at byte offset " + std::to_string(p));
    p += sequence.length;
  }
  return std::string(s);
}

bool IoUtils::hasClassPathResource(std::string_view name) {
  if (!name.starts_with(kStdlibPrefix) || !name.ends_with(".vyl")) return false;
  std::string_view module = name.substr(kStdlibPrefix.size(), name.size() - kStdlibPrefix.size() - 4);
  return stdlib::stdlibSource(module).has_value();
}

std::string IoUtils::readClassPathResourceAsString(std::string_view name) {
  if (name.starts_with(kStdlibPrefix) && name.ends_with(".vyl")) {
    std::string_view module = name.substr(kStdlibPrefix.size(), name.size() - kStdlibPrefix.size() - 4);
    if (auto source = stdlib::stdlibSource(module)) return decodeUtf8(*source);
  }
  throw IoError("Cannot find class path resource `" + std::string(name) + "`.");
}

std::string IoUtils::encodePath(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' || c == '|') {
      out += '(';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
      out += ')';
    } else if (c == '(') {
      out += "((";
    } else {
      out += ch;
    }
  }
  return out;
}

// ---- Process-wide settings

void IoUtils::setSystemProxy(const Uri& proxyUri) {
  std::lock_guard lock(systemProxyMutex);
  systemProxy = std::make_pair(proxyUri.host().value_or(""), proxyUri.port() == -1 ? 80 : proxyUri.port());
}

std::optional<std::pair<std::string, int>> IoUtils::getSystemProxy() {
  std::lock_guard lock(systemProxyMutex);
  return systemProxy;
}

void IoUtils::setTestMode() { testMode.store(true); }

bool IoUtils::isTestMode() { return testMode.load(); }

// ---- HTTP headers and rewrite rules

bool IoUtils::isReservedHeaderName(std::string_view name) {
  static constexpr std::string_view kReserved[] = {"connection", "keep-alive", "content-length", "expect", "host",
                                                   "upgrade",    "te",         "transfer-encoding", "trailer"};
  std::string l = lower(name);
  for (auto r : kReserved)
    if (l == r) return true;
  return false;
}

bool IoUtils::hasReservedHeaderPrefix(std::string_view name) {
  std::string l = lower(name);
  return l.starts_with("proxy-") || l.starts_with("sec-");
}

void IoUtils::validateHeaderName(std::string_view name) {
  if (isReservedHeaderName(name)) argumentError("invalidHttpHeaderReserved", {name});
  if (hasReservedHeaderPrefix(name)) argumentError("invalidHttpHeaderReservedPrefix", {name});
  bool valid = !name.empty();
  for (char c : name) {
    bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("!#$%&'*+-.^_|~`").find(c) != std::string_view::npos;
    if (!token) valid = false;
  }
  if (!valid) argumentError("invalidHttpHeaderName", {name});
}

void IoUtils::validateHeaderValue(std::string_view value) {
  size_t characters = 0;
  for (size_t p = 0; p < value.size();) {
    Utf8Prefix sequence = utf8Prefix(value, p);
    size_t len = sequence.complete ? sequence.length : 0;
    char32_t cp = 0;
    if (len == 1) {
      cp = static_cast<unsigned char>(value[p]);
    } else if (len == 2) {
      cp = ((static_cast<unsigned char>(value[p]) & 0x1F) << 6) | (static_cast<unsigned char>(value[p + 1]) & 0x3F);
    } else {
      argumentError("invalidHttpHeaderValue", {value});
    }
    bool allowed = cp == '\t' || (cp >= 0x20 && cp <= 0x7E) || (cp >= 0x80 && cp <= 0xFF);
    if (!allowed) argumentError("invalidHttpHeaderValue", {value});
    ++characters;
    p += len;
  }
  if (characters > 4096) argumentError("invalidHttpHeaderValueTooLong", {value});
}

void IoUtils::validateRewriteRule(const Uri& uri) {
  const auto& scheme = uri.scheme();
  if (!scheme || (*scheme != "http" && *scheme != "https"))
    throw std::invalid_argument("Rewrite rule must start with 'http://' or 'https://', but was '" + uri.toString() + "'");
  if (!uri.toString().ends_with("/"))
    throw std::invalid_argument("Rewrite rule must end with '/', but was '" + uri.toString() + "'");
}

}  // namespace vyl::core::util
