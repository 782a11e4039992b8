// `ModulePathResolver`: maps `modulepath:` URIs to files found in an ordered list of directories and zip archives.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/util/uri.h"

namespace vyl::core::util {
class ZipArchive;
}

namespace vyl::core::module {

// A file found on the module path: a file of the file system or an entry of an archive.
struct ModulePathFile {
  std::filesystem::path path;                  // the file, or the archive holding the entry
  std::shared_ptr<util::ZipArchive> archive;   // set for archive entries
  std::string entry;                           // the entry name inside the archive
  // The real path's `file:` URI, or "jar:<archive file URI>!/<entry>".
  util::Uri uri() const;
  std::vector<uint8_t> readBytes() const;
};

// The module path is scanned once, on first use; the first entry holding a relative path wins.
// A scan that fails leaves nothing behind: the next lookup scans again.
class ModulePathResolver {
 public:
  explicit ModulePathResolver(std::vector<std::filesystem::path> modulePath);
  ~ModulePathResolver();
  ModulePathResolver(const ModulePathResolver&) = delete;
  ModulePathResolver& operator=(const ModulePathResolver&) = delete;

  // The file serving a `modulepath:` URI; none is FileNotFoundError without message.
  ModulePathFile resolve(const util::Uri& uri);
  // Whether a file serves the URI; scan failures are UncheckedIoError.
  bool hasElement(const util::Uri& uri);
  // Releases the archives; a lookup afterwards fails "Module path loader has already been closed.".
  void close();

  // The shared resolver with an empty module path.
  static std::shared_ptr<ModulePathResolver> empty();

  // Whether a file is a zip archive by its first bytes (a local-file header, or the launcher
  // prefix of self-running archives).
  static bool isArchive(const std::filesystem::path& path);

 private:
  using FileCache = std::unordered_map<std::string, ModulePathFile>;
  std::shared_ptr<const FileCache> cache();
  void scan(std::unordered_map<std::string, ModulePathFile>& files, std::vector<std::shared_ptr<util::ZipArchive>>& archives);

  std::vector<std::filesystem::path> modulePath_;
  std::mutex mutex_;
  std::shared_ptr<const FileCache> fileCache_;  // shared, so a lookup under way outlives a close
  std::vector<std::shared_ptr<util::ZipArchive>> fileSystems_;
  bool closed_ = false;
};

}  // namespace vyl::core::module
