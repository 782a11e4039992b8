// `ZipArchive`: a zip or jar archive read as a tree of entries, and `FileSystemManager`, which shares open archives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace vyl::core::util {

// An open archive. Entry names have no leading "/" and use "/"; directories end in "/" in the
// archive but are named here without it. Safe to use from several threads.
class ZipArchive {
 public:
  // Opens the archive; a missing or unreadable file, or one that is no zip archive, throws IoError.
  static std::shared_ptr<ZipArchive> open(const std::filesystem::path& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The names of every file entry, in archive order.
  const std::vector<std::string>& fileNames() const { return files_; }
  // The names of every entry, files and directories, in archive order; a directory keeps its
  // final "/".
  const std::vector<std::string>& entryNames() const { return entries_; }
  bool isFile(const std::string& name) const;
  // A directory named by an entry of its own or by the entries below it.
  bool isDirectory(const std::string& name) const;
  // The bytes of a file entry; a missing one throws FileNotFoundError.
  std::vector<uint8_t> read(const std::string& name) const;

 private:
  ZipArchive(std::filesystem::path path, zip* handle);

  std::filesystem::path path_;
  zip* handle_;
  std::vector<std::string> files_;
  std::vector<std::string> entries_;
  std::vector<std::string> directories_;  // sorted
  std::vector<std::string> sortedFiles_;     // each name once
  std::vector<uint64_t> sortedFileIndices_;  // the entry each name reads: the last of its name
  mutable std::mutex mutex_;
};

// Shares archives between the module path resolvers and the package cache of all evaluators,
// counting users: an archive is opened once and closed with its last user. An archive is known
// by the file it is, so every path that leads to it ("./lib.zip", "a/../lib.zip", a link to it)
// finds the one that is open.
class FileSystemManager {
 public:
  // The shared archive, with one more user counted. Throws IoError when it cannot be opened.
  static std::shared_ptr<ZipArchive> getFileSystem(const std::filesystem::path& archive);
  // Releases one use; the last one closes the archive.
  static void close(const std::shared_ptr<ZipArchive>& archive);
  // The archive currently open for the file a path names, without counting a use.
  static std::shared_ptr<ZipArchive> findOpen(const std::filesystem::path& archive);
};

}  // namespace vyl::core::util
