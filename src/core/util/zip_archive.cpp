// Reading zip archives with libzip, and the process-wide sharing of open archives.
#include "core/util/zip_archive.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "core/runtime/cancellation.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/util/zip_library.h"

namespace vyl::core::util {

namespace {
const ZipLibrary& zipLib() { return ZipLibrary::get(); }

// Where the archive proper begins in a file that carries other data in front of it, such as a
// self-executing archive made by writing a launcher script and then the archive: its offsets
// count from the archive's own start, so the central directory lies that many bytes further on
// than its end record says. 0 when the file has no such lead (or no end record to tell).
uint64_t archiveStart(const std::filesystem::path& path) {
  constexpr uint64_t kEndRecord = 22, kMaxComment = 0xFFFF;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return 0;
  auto size = static_cast<uint64_t>(static_cast<std::streamoff>(in.tellg()));
  if (size < kEndRecord) return 0;
  uint64_t window = std::min(size, kEndRecord + kMaxComment);
  std::vector<unsigned char> tail(window);
  in.seekg(static_cast<std::streamoff>(size - window));
  in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(window));
  if (static_cast<uint64_t>(in.gcount()) != window) return 0;
  auto u32 = [&](uint64_t at) {
    return uint64_t(tail[at]) | uint64_t(tail[at + 1]) << 8 | uint64_t(tail[at + 2]) << 16 | uint64_t(tail[at + 3]) << 24;
  };
  for (uint64_t i = window - kEndRecord + 1; i-- > 0;) {
    if (tail[i] != 'P' || tail[i + 1] != 'K' || tail[i + 2] != 5 || tail[i + 3] != 6) continue;
    uint64_t comment = uint64_t(tail[i + 20]) | uint64_t(tail[i + 21]) << 8;
    if (i + kEndRecord + comment > window) continue;  // a signature inside the comment
    uint64_t directoryLength = u32(i + 12), directoryOffset = u32(i + 16);
    if (directoryOffset == 0xFFFFFFFF) return 0;  // zip64 records are the library's own business
    uint64_t endPosition = size - window + i;
    if (endPosition < directoryLength + directoryOffset) return 0;
    return endPosition - directoryLength - directoryOffset;
  }
  return 0;
}

// Opens the archive that starts `start` bytes into the file, or answers null.
zip* openFrom(const std::filesystem::path& path, uint64_t start) {
  zip_error_t ze;
  zipLib().zip_error_init(&ze);
  zip_source_t* source = zipLib().zip_source_file_create(path.c_str(), start, 0, &ze);
  zip* handle = source ? zipLib().zip_open_from_source(source, ZIP_RDONLY, &ze) : nullptr;
  if (source && !handle) zipLib().zip_source_free(source);
  zipLib().zip_error_fini(&ze);
  return handle;
}
}  // namespace

std::shared_ptr<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
  int error = 0;
  zip* handle = zipLib().zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!handle && error != ZIP_ER_NOENT) {
    if (uint64_t start = archiveStart(path); start > 0) handle = openFrom(path, start);
  }
  if (!handle) {
    zip_error_t ze;
    zipLib().zip_error_init_with_code(&ze, error);
    std::string message = path.string() + ": " + zipLib().zip_error_strerror(&ze);
    zipLib().zip_error_fini(&ze);
    if (error == ZIP_ER_NOENT) throw NoSuchFileError(path.string());
    throw IoError(message);
  }
  return std::shared_ptr<ZipArchive>(new ZipArchive(path, handle));
}

ZipArchive::ZipArchive(std::filesystem::path path, zip* handle) : path_(std::move(path)), handle_(handle) {
  std::vector<std::pair<std::string, uint64_t>> byName;
  zip_int64_t n = zipLib().zip_get_num_entries(handle_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* raw = zipLib().zip_get_name(handle_, static_cast<zip_uint64_t>(i), 0);
    if (!raw) continue;
    std::string name = raw;
    while (name.starts_with("/")) name.erase(0, 1);
    if (name.empty()) continue;
    entries_.push_back(name);
    bool dir = name.ends_with("/");
    if (dir) name.pop_back();
    // Every parent of an entry is a directory, whether or not the archive lists it.
    for (size_t p = name.find('/'); p != std::string::npos; p = name.find('/', p + 1))
      directories_.push_back(name.substr(0, p));
    if (dir) {
      directories_.push_back(name);
    } else {
      files_.push_back(name);
      byName.emplace_back(name, static_cast<uint64_t>(i));
    }
  }
  std::sort(directories_.begin(), directories_.end());
  directories_.erase(std::unique(directories_.begin(), directories_.end()), directories_.end());
  // A name that the archive holds twice reads its later entry, as an archive unpacked in order
  // would leave it; the library's own lookup by name would give the earlier one.
  std::stable_sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < byName.size(); ++i) {
    if (i + 1 < byName.size() && byName[i + 1].first == byName[i].first) continue;
    sortedFiles_.push_back(byName[i].first);
    sortedFileIndices_.push_back(byName[i].second);
  }
}

ZipArchive::~ZipArchive() { zipLib().zip_discard(handle_); }

bool ZipArchive::isFile(const std::string& name) const {
  return std::binary_search(sortedFiles_.begin(), sortedFiles_.end(), name);
}

bool ZipArchive::isDirectory(const std::string& name) const {
  return name.empty() || std::binary_search(directories_.begin(), directories_.end(), name);
}

std::vector<uint8_t> ZipArchive::read(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = std::lower_bound(sortedFiles_.begin(), sortedFiles_.end(), name);
  if (found == sortedFiles_.end() || *found != name) {
    throw FileNotFoundError("JAR entry " + name + " not found in " + path_.string());
  }
  zip_uint64_t index = sortedFileIndices_[static_cast<size_t>(found - sortedFiles_.begin())];
  zip_stat_t st;
  zipLib().zip_stat_init(&st);
  if (zipLib().zip_stat_index(handle_, index, 0, &st) != 0) {
    throw FileNotFoundError("JAR entry " + name + " not found in " + path_.string());
  }
  zip_file_t* f = zipLib().zip_fopen_index(handle_, index, 0);
  if (!f) throw IoError(std::string("Cannot read ") + name + " in " + path_.string() + ": " + zipLib().zip_strerror(handle_));
  struct Closer {
    zip_file_t* f;
    ~Closer() { zipLib().zip_fclose(f); }
  } closer{f};
  std::vector<uint8_t> out;
  // The size an entry declares is the archive's word only, and a few megabytes of archive can
  // inflate to gigabytes: the read is bounded as a file's is, and gives way to a time-out.
  if ((st.valid & ZIP_STAT_SIZE) && st.size <= IoUtils::MAX_READ_BYTES) out.reserve(static_cast<size_t>(st.size));
  uint8_t buffer[65536];
  for (;;) {
    zip_int64_t got = zipLib().zip_fread(f, buffer, sizeof buffer);
    if (got < 0) {
      throw IoError(std::string("Cannot read ") + name + " in " + path_.string() + ": " + zipLib().zip_file_strerror(f));
    }
    if (got == 0) break;
    out.insert(out.end(), buffer, buffer + got);
    if (out.size() > IoUtils::MAX_READ_BYTES) throw IoError(name + " in " + path_.string() + " (File too large)");
    runtime::Cancellation::check();
  }
  return out;
}

namespace {
struct Shared {
  std::shared_ptr<ZipArchive> archive;
  int users = 0;
};
std::mutex managerMutex;
std::map<std::filesystem::path, Shared>& openArchives() {
  static std::map<std::filesystem::path, Shared> archives;
  return archives;
}
// The key of an archive: its real path, or the path as given when it has none (a missing file,
// which no open archive is).
std::filesystem::path archiveKey(const std::filesystem::path& archive) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(archive, ec);
  return ec ? archive : real;
}
}  // namespace

std::shared_ptr<ZipArchive> FileSystemManager::getFileSystem(const std::filesystem::path& archive) {
  std::filesystem::path key = archiveKey(archive);
  std::lock_guard lock(managerMutex);
  auto& map = openArchives();
  auto it = map.find(key);
  if (it != map.end()) {
    ++it->second.users;
    return it->second.archive;
  }
  auto opened = ZipArchive::open(archive);
  map[key] = Shared{opened, 1};
  return opened;
}

void FileSystemManager::close(const std::shared_ptr<ZipArchive>& archive) {
  if (!archive) return;
  std::lock_guard lock(managerMutex);
  auto& map = openArchives();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->second.archive != archive) continue;
    if (--it->second.users <= 0) map.erase(it);
    return;
  }
}

std::shared_ptr<ZipArchive> FileSystemManager::findOpen(const std::filesystem::path& archive) {
  std::filesystem::path key = archiveKey(archive);
  std::lock_guard lock(managerMutex);
  auto& map = openArchives();
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second.archive;
}

}  // namespace vyl::core::util
