// The one-time scan of the module path's directories and archives, and lookups in its result.
#include "core/module/module_path_resolver.h"

#include <cstring>
#include <fstream>

#include "core/runtime/cancellation.h"
#include "core/util/host_errors.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/util/zip_archive.h"

namespace vyl::core::module {

namespace {

constexpr char kLauncherPrefix[] = "#!/bin/sh\n      exec java  -jar $0 \"$@\"";
static_assert(sizeof kLauncherPrefix - 1 == 39);

util::Uri fileUri(const std::filesystem::path& path) {
  std::string p = path.string();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec) && !p.ends_with("/")) p += '/';
  return util::Uri::fromComponents("file", std::nullopt, "", -1, p, std::nullopt, std::nullopt);
}

std::string keyOf(const util::Uri& uri) {
  std::string path = uri.path().value_or("");
  return path.empty() ? path : path.substr(1);
}

}  // namespace

util::Uri ModulePathFile::uri() const {
  if (!archive) return fileUri(path);
  return util::Uri::create("jar:" + fileUri(path).toString() + "!/" + util::Uri::quotePath(entry));
}

std::vector<uint8_t> ModulePathFile::readBytes() const {
  if (archive) return archive->read(entry);
  return util::IoUtils::readFile(path);
}

ModulePathResolver::ModulePathResolver(std::vector<std::filesystem::path> modulePath) : modulePath_(std::move(modulePath)) {}

ModulePathResolver::~ModulePathResolver() {
  for (auto& fs : fileSystems_) util::FileSystemManager::close(fs);
}

std::shared_ptr<ModulePathResolver> ModulePathResolver::empty() {
  static auto resolver = std::make_shared<ModulePathResolver>(std::vector<std::filesystem::path>{});
  return resolver;
}

bool ModulePathResolver::isArchive(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char bytes[39];
  in.read(bytes, sizeof bytes);
  auto got = static_cast<size_t>(in.gcount());
  if (got >= 4 && std::memcmp(bytes, "PK\x03\x04", 4) == 0) return true;
  return got == 39 && std::memcmp(bytes, kLauncherPrefix, 39) == 0;
}

void ModulePathResolver::scan(std::unordered_map<std::string, ModulePathFile>& files,
                              std::vector<std::shared_ptr<util::ZipArchive>>& archives) {
  // A module path entry can hold a large tree (a home directory, "/usr"): the scan gives way to
  // the evaluation's time-out as the evaluation's other long steps do.
  int64_t step = 0;
  for (const auto& entry : modulePath_) {
    std::error_code ec;
    if (std::filesystem::is_directory(entry, ec)) {
      if (std::filesystem::is_symlink(std::filesystem::symlink_status(entry, ec))) continue;
      std::filesystem::recursive_directory_iterator it(entry, ec), end;
      if (ec) throw util::IoError(entry.string() + ": " + ec.message());
      for (; it != end; it.increment(ec)) {
        if (ec) throw util::IoError(entry.string() + ": " + ec.message());
        runtime::Cancellation::checkEvery(step++);
        std::error_code e;
        auto status = it->symlink_status(e);
        if (!std::filesystem::is_regular_file(status)) continue;
        std::string text = it->path().string();
        if (text.ends_with(".class")) continue;
        std::string key = util::IoUtils::toNormalizedPathString(util::IoUtils::relativize(it->path(), entry));
        files.try_emplace(key, ModulePathFile{std::filesystem::canonical(it->path(), e), nullptr, {}});
      }
      if (ec) throw util::IoError(entry.string() + ": " + ec.message());
    } else if (isArchive(entry)) {
      // Its modules are known by the archive's real path, as a directory's files are by theirs,
      // so that a jar: URI of the same file names the same modules however the entry was written.
      std::filesystem::path real = std::filesystem::canonical(entry, ec);
      if (ec) real = std::filesystem::absolute(entry);
      auto archive = util::FileSystemManager::getFileSystem(real);
      archives.push_back(archive);
      for (const auto& name : archive->fileNames()) {
        runtime::Cancellation::checkEvery(step++);
        if (name.ends_with(".class")) continue;
        // Archives written on some hosts separate their entry names with backslashes; the key
        // takes forward slashes, as a directory entry's key does, while the read keeps the name.
        files.try_emplace(util::IoUtils::toNormalizedPathString(name), ModulePathFile{real, archive, name});
      }
    }
  }
}

std::shared_ptr<const ModulePathResolver::FileCache> ModulePathResolver::cache() {
  std::lock_guard lock(mutex_);
  if (closed_) throw util::IllegalStateError("Module path loader has already been closed.");
  if (!fileCache_) {
    std::unordered_map<std::string, ModulePathFile> files;
    std::vector<std::shared_ptr<util::ZipArchive>> archives;
    try {
      scan(files, archives);
    } catch (...) {
      // Nothing of a failed scan is kept, so a later lookup scans again instead of trusting a
      // partial map.
      for (auto& fs : archives) util::FileSystemManager::close(fs);
      throw;
    }
    fileCache_ = std::make_shared<const FileCache>(std::move(files));
    fileSystems_ = std::move(archives);
  }
  return fileCache_;
}

ModulePathFile ModulePathResolver::resolve(const util::Uri& uri) {
  auto files = cache();
  auto it = files->find(keyOf(uri));
  if (it == files->end()) throw util::FileNotFoundError();
  return it->second;
}

bool ModulePathResolver::hasElement(const util::Uri& uri) {
  try {
    return cache()->count(keyOf(uri)) > 0;
  } catch (const util::IoError& e) {
    throw util::UncheckedIoError(e.message(), std::current_exception());
  }
}

void ModulePathResolver::close() {
  std::lock_guard lock(mutex_);
  if (closed_ || !fileCache_) return;
  for (auto& fs : fileSystems_) util::FileSystemManager::close(fs);
  fileSystems_.clear();
  fileCache_.reset();
  closed_ = true;
}

}  // namespace vyl::core::module
