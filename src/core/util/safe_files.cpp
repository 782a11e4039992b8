// Real paths through symbolic links, and whole-file writes through a temporary file and a rename.
#include "core/util/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace vyl::core::util::SafeFiles {

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows in one lookup; a longer chain is a loop.
constexpr int kMaxLinks = 40;

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// `path` absolute and free of links, each link resolved when the walk reaches it: what the
// kernel does on a lookup, except that a link to nothing resolves too.
fs::path resolve(const fs::path& path, int depth) {
  // An empty path names the current directory, as "." does; the library refuses to make it absolute.
  fs::path absolute = path.empty() ? fs::current_path() : fs::absolute(path);
  fs::path real = absolute.root_path();
  for (const fs::path& element : absolute.relative_path()) {
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      real = real.parent_path();
      continue;
    }
    fs::path next = real / element;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(next, ec))) {
      real = std::move(next);
      continue;
    }
    if (depth >= kMaxLinks) fail("Cannot resolve symbolic link", next, ELOOP);
    fs::path target = fs::read_symlink(next, ec);
    if (ec) fail("Cannot read symbolic link", next, ec.value());
    real = resolve(target.is_absolute() ? target : real / target, depth + 1);
  }
  return real;
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write", path, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Writes into the file at `path` as it is, opened with `mode` (O_TRUNC, O_APPEND): for a file
// that is no regular file (a device such as /dev/null or a terminal, a named pipe) or is reached
// through a descriptor (/dev/stdout), a rename would put a regular file in its place and its
// reader would never see the bytes.
void writeInPlace(const fs::path& path, std::string_view bytes, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | mode, 0666);
  if (fd < 0) fail("Cannot write", path, errno);
  try {
    writeAll(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) fail("Cannot write", path, errno);
}

// Whether `path` names an open file descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N): a
// file renamed over the file it leads to would not reach whoever holds that descriptor.
bool namesADescriptor(const fs::path& path) {
  std::string text = fs::absolute(path).lexically_normal().string();
  return text == "/dev/stdout" || text == "/dev/stderr" || text.starts_with("/dev/fd/") || text.starts_with("/proc/");
}

}  // namespace

fs::path realPath(const fs::path& path) { return resolve(path, 0); }

void write(const fs::path& path, std::string_view bytes) {
  struct stat given {};
  if (::stat(path.c_str(), &given) == 0 &&
      ((!S_ISREG(given.st_mode) && !S_ISDIR(given.st_mode)) || namesADescriptor(path))) {
    // Added, not truncated: a descriptor opened for appending (`>>`) keeps what it held.
    writeInPlace(path, bytes, O_APPEND);
    return;
  }
  fs::path target = resolve(path, 0);
  struct stat existing {};
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) fail("Cannot write a directory", target, EISDIR);
  // A rename needs only the directory's permission: a file its owner made read-only would be
  // replaced all the same, where opening it for writing is refused.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) fail("Cannot write", target, errno);
  // A file with other names keeps them all: a rename would leave them on the old content.
  if (exists && existing.st_nlink > 1) {
    writeInPlace(target, bytes, O_TRUNC);
    return;
  }
  static thread_local std::mt19937_64 random{std::random_device{}()};
  // The temporary's name holds the file's, cut where the two together would be longer than a
  // name may be: a file whose own name is within the limit is written, not refused.
  const std::string name = target.filename().string();
  long nameMax = ::pathconf(target.parent_path().c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = 255;
  if (name.size() > static_cast<size_t>(nameMax)) fail("Cannot write", target, ENAMETOOLONG);
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    std::string suffix = "." + std::to_string(random() % 1000000000) + ".tmp";
    size_t room = static_cast<size_t>(nameMax) > suffix.size() + 1 ? static_cast<size_t>(nameMax) - suffix.size() - 1 : 0;
    size_t kept = std::min(name.size(), room);
    // Not inside a UTF-8 sequence.
    while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
    temp = target.parent_path() / ("." + name.substr(0, kept) + suffix);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && exists && (errno == EACCES || errno == EPERM)) {
      // A directory that takes no new file: the file itself may still be writable, and is then
      // written where it is.
      writeInPlace(target, bytes, O_TRUNC);
      return;
    }
    if (fd < 0 && (errno != EEXIST || attempt > 100)) fail("Cannot write", target, errno);
  }
  try {
    // The new file must be the old one's in all but content: same owner (also when root
    // rewrites another user's file), then same permissions, which a change of owner may clear.
    if (exists) {
      struct stat made {};
      if (::fstat(fd, &made) != 0) fail("Cannot write", target, errno);
      if ((made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
          ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // Not ours to give away: the file is written where it is, keeping its owner.
        ::close(fd);
        fd = -1;
        ::unlink(temp.c_str());
        writeInPlace(target, bytes, O_TRUNC);
        return;
      }
      if (::fchmod(fd, existing.st_mode & 07777) != 0) fail("Cannot write", target, errno);
    }
    writeAll(fd, bytes, target);
    // On disk before the rename, so that not even a crash leaves a renamed but empty file.
    if (::fsync(fd) != 0) fail("Cannot write", target, errno);
    if (::close(fd) != 0) {
      fd = -1;
      fail("Cannot write", target, errno);
    }
    fd = -1;
    if (::rename(temp.c_str(), target.c_str()) != 0) fail("Cannot replace", target, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

std::string describe(const std::system_error& error) {
  std::string message = error.what();
  constexpr std::string_view prefix = "filesystem error: ";
  if (message.starts_with(prefix)) message.erase(0, prefix.size());
  return message;
}

// Only ever adds to a file that this run has just written whole, so it adds in place: a copy
// of the whole file per addition would make many modules joined in one file quadratic.
void append(const fs::path& path, std::string_view bytes) { writeInPlace(path, bytes, O_APPEND | O_CREAT); }

std::string readAll(std::FILE* stream, const char* what) {
  std::string text;
  char buffer[65536];
  size_t n;
  errno = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  if (std::ferror(stream)) {
    int error = errno ? errno : EIO;
    std::clearerr(stream);
    throw std::system_error(error, std::generic_category(), what);
  }
  return text;
}

}  // namespace vyl::core::util::SafeFiles
