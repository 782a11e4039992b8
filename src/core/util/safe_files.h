// `SafeFiles`: real paths that see through every symbolic link, and files written whole or not at all.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vyl::core::util::SafeFiles {

// `path` with every symbolic link along it resolved, also a dangling one and one that points
// at a path that does not exist yet; the elements past the existing part are kept as they
// are, then the whole is normalized. Relative paths are taken from the current directory, and
// an empty path is that directory itself.
std::filesystem::path realPath(const std::filesystem::path& path);

// Replaces the content of the file at `path` (its real path) by `bytes`: they go to a new
// file beside it, which is then renamed over it, so a reader sees the old content or the new
// one and a failed write (or a crash) leaves the old file untouched. A link is followed: it
// stays, and its target gets the content. An existing file keeps its owner and permissions. A
// file that is no regular file (a device, a named pipe, /dev/stdout), one with other names (hard
// links) and one whose owner this process cannot give a new file are written into as they
// are, since a file renamed over them would take their place. Failures are
// `std::filesystem::filesystem_error`s.
void write(const std::filesystem::path& path, std::string_view bytes);

// Adds `bytes` at the end of the file at `path` (created if missing), in place: meant for a file
// that was just written whole by `write`, to which further pieces are joined.
void append(const std::filesystem::path& path, std::string_view bytes);

// The text by which a failure of the file system is told to the user: the failed step, the
// system's reason and the path, without the library's "filesystem error: " in front.
std::string describe(const std::system_error& error);

// All of `stream`, to its end. A read that fails (standard input that is a directory, say) is
// a `std::system_error` whose text begins with `what`, never a text cut short.
std::string readAll(std::FILE* stream, const char* what);

}  // namespace vyl::core::util::SafeFiles
