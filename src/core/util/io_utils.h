// `IoUtils`: URI recognition and resolution (with triple-dot and dependency notation), paths, reading, header rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/uri.h"

namespace vyl::core {
class SecurityManager;
}
namespace vyl::core::module {
class ReaderBase;
class ModuleKey;
}  // namespace vyl::core::module

namespace vyl::core::util {

// Static operations only. Argument errors are std::invalid_argument, I/O errors IoError and its
// kinds (io_errors.h), URI syntax errors UriSyntaxException.
class IoUtils {
 public:
  IoUtils() = delete;

  // ---- Recognising and making URIs

  // The whole text matches "[\w+.-]+:[^\\].*" ("file:/a", "C:/x"; not "C:\x", "foo:", ":x").
  static bool isUriLike(std::string_view text);
  // The whole text matches "[a-zA-Z]:.*".
  static bool isWindowsAbsolutePath(std::string_view text);
  // A URI-like text parsed strictly, else a relative URI whose path is the text (quoted).
  static Uri toUri(std::string_view text);
  // `toUri` whose syntax error becomes an IllegalArgumentError with the same message.
  static Uri createUri(std::string_view text);

  // ---- Resolution

  // `ref` against `base`: `jar:` bases resolve after their first "!", an opaque base gives the
  // reference, and a base written "scheme:///" keeps its empty authority.
  static Uri resolve(const Uri& base, const Uri& ref);
  static Uri resolve(const Uri& base, std::string_view ref);
  // As above, but inside the fragment of `base` when the reader has fragment paths.
  static Uri resolve(module::ReaderBase& reader, const Uri& base, const Uri& ref);
  static Uri resolve(module::ReaderBase& reader, const Uri& base, std::string_view ref);
  static Uri fixTripleSlashUri(const Uri& base, const Uri& resolved);
  // The index of the first "!"; none is an argument error "Invalid `jar:` URI (missing `!`): ".
  static size_t getExclamationMarkIndex(std::string_view text);
  static Uri stripFragment(const Uri& uri);

  // An import or `read` text against the module that holds it: absolute URIs through the key,
  // triple-dot search, "@dependency/path" through the project, else the key's resolution.
  static Uri resolve(SecurityManager& securityManager, module::ModuleKey& moduleKey, const Uri& importUri);
  // The path after ".../" ("" for "..."), or nothing when the URI is no triple-dot URI.
  static std::optional<std::string> parseTripleDotPath(const Uri& importUri);
  static Uri resolveTripleDotImport(SecurityManager& securityManager, module::ModuleKey& moduleKey,
                                    const std::string& tripleDotPath);
  // "@name/path" as (name, "/path"); "@name" as (name, "/").
  static std::pair<std::string, std::string> parseDependencyNotation(std::string_view text);
  static Uri resolveProjectDependency(module::ModuleKey& moduleKey, std::string_view text);

  // ---- Names

  static std::string takeLastSegment(std::string_view text, char separator);
  static std::string dropLastSegment(std::string_view text, char separator);
  // "/a/b/c.vyl" gives "c"; both "/" and "\" separate.
  static std::string getNameWithoutExtension(std::string_view path);
  // A module's default name, from its key's URI.
  static std::string inferModuleName(const module::ModuleKey& key);
  // The same for a module known by its URI alone (an import not yet resolved): `hasFragmentPaths`
  // as its key would answer.
  static std::string inferModuleName(const Uri& uri, bool hasFragmentPaths);
  static std::string doInferModuleName(const Uri& uri);
  // Refuses a `file:` URI whose scheme-specific part does not start with "/".
  static void validateFileUri(const Uri& uri);

  // ---- Paths and files

  // The local path of a URI, or nothing when it names none; no scheme is an argument error.
  static std::optional<std::filesystem::path> toPath(const Uri& uri);
  // The local path of a `file:` URI (through its ASCII form); others are argument errors.
  static std::filesystem::path pathOf(const Uri& uri);
  // `pathOf` for a URI that a module names: one that can name no file (its path holds a NUL
  // character) is an I/O error of that URI, not a misuse of this function.
  static std::filesystem::path pathOfOrIoError(const Uri& uri);
  static std::string toNormalizedPathString(const std::filesystem::path& path);
  static std::filesystem::path relativize(const std::filesystem::path& path, const std::filesystem::path& base);
  // `path.lexically_normal()` without a final separator ("out/" and "x/a/.." name "out" and "x";
  // a root stays itself): the file a path names, as its messages should show it.
  static std::filesystem::path normalWithoutTrailingSeparator(const std::filesystem::path& path);
  static std::filesystem::path getVylHomeDir();
  static std::filesystem::path getDefaultModuleCacheDir();
  // The working directory when the program started.
  static std::filesystem::path getCurrentWorkingDir();

  // ---- Reading

  // The bytes behind a `file:` or `jar:` URL. HTTP(S) is an argument error ("Should use HTTP
  // client to GET "); other schemes are IoError "Unsupported protocol: <scheme>"; a missing file
  // or archive entry is FileNotFoundError.
  static std::vector<uint8_t> readBytes(const Uri& uri);
  // `readBytes` decoded as UTF-8, malformed sequences replaced.
  static std::string readString(const Uri& url);
  // UTF-8 text of bytes; malformed sequences become U+FFFD (one per maximal invalid subpart).
  static std::string decodeUtf8(std::span<const uint8_t> bytes);
  static std::string decodeUtf8(std::string_view bytes);
  // UTF-8 text of bytes; a malformed sequence is IoError "Malformed UTF-8 input at byte offset N",
  // N counting from the first byte.
  static std::string decodeUtf8Strict(std::string_view bytes);
  // A resource built into the program; the standard-library sources are
  // "/org/vyl/core/stdlib/NAME.vyl". None is IoError "Cannot find class path resource `NAME`.".
  static std::string readClassPathResourceAsString(std::string_view name);
  static bool hasClassPathResource(std::string_view name);
  // The most bytes a read holds: no value is longer.
  static constexpr std::size_t MAX_READ_BYTES = 2147483647;
  // Reads the rest of `in` into `out`: false when the system refused a read, whether the stream
  // buffer threw for it (as for a directory or a special file) or only marked the stream bad,
  // or when the rest is longer than `limit` (`out` then holds more than `limit` bytes). A
  // cancelled evaluation ends the read with `VmCancelledException`.
  static bool readRest(std::istream& in, std::string& out, std::size_t limit = MAX_READ_BYTES);
  static bool readRest(std::istream& in, std::vector<uint8_t>& out, std::size_t limit = MAX_READ_BYTES);
  // A file of the local file system, all of it.
  static std::vector<uint8_t> readFile(const std::filesystem::path& path);
  // The rest of the file open as `fd` (named `path` in errors), which stays open. A read stops
  // past MAX_READ_BYTES with IoError "<path> (File too large)", and at a cancelled evaluation,
  // so that a file without end (a device, a pipe fed for ever) does not outlast the time-out.
  static std::vector<uint8_t> readOpenFile(int fd, const std::filesystem::path& path);

  // A text as a file name that every file system accepts ("a:b" gives "a(3a)b", "(" gives "((").
  static std::string encodePath(std::string_view text);

  // ---- Process-wide settings

  // The default HTTP proxy of clients built without one. Set once at start, before evaluators
  // exist; a proxy for one evaluator belongs in its own HTTP client instead.
  static void setSystemProxy(const Uri& proxyUri);
  // The proxy set by `setSystemProxy` as (host, port), if any.
  static std::optional<std::pair<std::string, int>> getSystemProxy();
  static void setTestMode();
  static bool isTestMode();

  // ---- HTTP headers and rewrite rules

  // Argument errors with the bundle texts "invalidHttpHeaderReserved",
  // "invalidHttpHeaderReservedPrefix" and "invalidHttpHeaderName".
  static void validateHeaderName(std::string_view name);
  // "invalidHttpHeaderValue", then "invalidHttpHeaderValueTooLong" (over 4096 characters).
  static void validateHeaderValue(std::string_view value);
  static bool isReservedHeaderName(std::string_view name);
  static bool hasReservedHeaderPrefix(std::string_view name);
  // The scheme is exactly "http" or "https" and the text ends with "/".
  static void validateRewriteRule(const Uri& uri);
};

}  // namespace vyl::core::util
