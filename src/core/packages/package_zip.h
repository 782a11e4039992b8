// Package archives: entries read from memory with their names checked, and the deterministic archive the packager writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vyl::core::packages::PackageZip {

struct Entry {
  std::string name;  // as stored: "/"-separated, directories ending in "/"
  std::vector<uint8_t> bytes;
};

// Every entry of the archive, in archive order. An archive that is no zip, or that holds an
// absolute name, a ".." segment or a symbolic link, fails with IoError.
std::vector<Entry> readEntries(const std::vector<uint8_t>& archive);

// Checks the names and kinds of every entry of an archive on disk, as `readEntries` does.
void checkEntries(const std::filesystem::path& archive);

// Writes an archive of the given files (archive name, file on disk) in the order given, deflated,
// each dated 1980-02-01 00:00:00, with no directory entries, comment or extra fields. The same
// files give the same bytes. Returns the SHA-256 of those bytes in lowercase hexadecimal.
// Sizes and offsets are 32-bit fields (all ones marks the 64-bit form, which is not written):
// an archive any of whose offsets, sizes or whole length would pass `limit` bytes is refused,
// and nothing is written.
std::string writeArchive(const std::filesystem::path& target,
                         const std::vector<std::pair<std::string, std::filesystem::path>>& files,
                         uint64_t limit = 0xFFFFFFFEu);

}  // namespace vyl::core::packages::PackageZip
