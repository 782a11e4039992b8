// Loading the source of resolved module keys.
#include "core/module/resolved_module_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/util/zip_archive.h"

namespace vyl::core::module {

namespace {
// Reads a file without following a symbolic link at its last segment.
std::vector<uint8_t> readNoFollow(const std::filesystem::path& path) {
  std::error_code ec;
  // Opening a directory read-only succeeds on POSIX, so it is refused beforehand. The status is
  // that of a link itself: a link to a directory passes here and fails in the open below. An error
  // in `ec` is left for the open to report.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) throw util::IoError("Is a directory");
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the messages may change `errno`.
    int err = errno;
    if (err == ENOENT) throw util::NoSuchFileError(path.string());
    if (err == ELOOP) throw util::IoError(path.string() + ": Too many levels of symbolic links or unable to access attributes of symbolic link");
    throw util::IoError(path.string() + ": " + std::strerror(err));
  }
  // Closes the descriptor whether the read returns or throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return util::IoUtils::readOpenFile(fd, path);
}
}  // namespace

// The archive is tested first because a key made for an entry has an empty `path_`.
std::string FileKey::loadSource() {
  if (archive_) {
    auto bytes = archive_->read(entry_);
    return util::IoUtils::decodeUtf8Strict(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (fromSecurePath_) return util::IoUtils::decodeUtf8(readNoFollow(path_));
  auto bytes = util::IoUtils::readFile(path_);
  return util::IoUtils::decodeUtf8Strict(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string UrlKey::loadSource() { return util::IoUtils::readClassPathResourceAsString(resourceName_); }

}  // namespace vyl::core::module
