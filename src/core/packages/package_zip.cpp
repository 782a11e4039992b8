// Reading package archives from memory and writing them byte for byte reproducibly.
#include "core/packages/package_zip.h"

#include <sys/stat.h>
#include <zlib.h>

#include <fstream>
#include <memory>

#include "core/util/byte_array_utils.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/util/zip_library.h"

namespace vyl::core::packages::PackageZip {

using util::IoError;

namespace {
// Reads zip archives through libzip and writes them with its own record layout around zlib's
// deflate. `readEntries` opens an archive held in memory and `checkEntries` one on disk; both walk
// it with `forEachEntry`, which puts an entry through `checkEntry` before the callback sees it.
// `writeArchive` builds the whole archive in one string, entry data first and the central
// directory after it, and opens the target only once its size checks have passed. The failures
// found here are thrown as IoError, and the libzip handles are released on those paths too.
const util::ZipLibrary& zipLib() { return util::ZipLibrary::get(); }
}  // namespace

namespace {

std::string zipErrorText(zip_error_t* error) { return zipLib().zip_error_strerror(error); }

// The archive must not name anything outside its own root.
void checkEntry(zip_t* archive, zip_uint64_t index, const std::string& name) {
  // `forEachEntry` passes an empty string when libzip gives no name, so such an entry is refused
  // here together with one whose name is really empty.
  bool bad = name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string::npos;
  // Splits at both kinds of slash and compares whole pieces: `a/../b` and `a\..\b` are refused,
  // while `a..b/c` passes. For `lib/` the last start is 4, the length of the name, which gives an
  // empty piece and ends the loop.
  for (size_t start = 0; !bad;) {
    size_t slash = name.find_first_of("/\\", start);
    std::string_view piece = std::string_view(name).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (piece == "..") bad = true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // Unix zip tools keep the file mode in the upper 16 bits of the external attributes. For
  // example, 0xA1FF0000 gives mode 0xA1FF, a symbolic link. On other systems those bits mean
  // something else, hence the test of `system` first.
  if (!bad && zipLib().zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
      system == ZIP_OPSYS_UNIX && S_ISLNK((attributes >> 16) & 0xFFFF)) {
    bad = true;
  }
  if (bad) throw IoError("Package archive has an entry that is not allowed: `" + name + "`");
}

// The callback runs for an entry as soon as that entry has passed, not after all have. When a
// later entry throws, earlier ones have already been handled, so a caller must drop what it
// gathered.
template <class Each>
void forEachEntry(zip_t* archive, Each&& each) {
  zip_int64_t n = zipLib().zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* raw = zipLib().zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    std::string name = raw ? raw : "";
    checkEntry(archive, static_cast<zip_uint64_t>(i), name);
    each(static_cast<zip_uint64_t>(i), name);
  }
}

// Reads in steps of 16 KiB until libzip reports 0 bytes; the size recorded in the archive is not
// consulted. The file handle is closed on the failing path as well as at the end.
std::vector<uint8_t> readEntry(zip_t* archive, zip_uint64_t index, const std::string& name) {
  zip_file_t* f = zipLib().zip_fopen_index(archive, index, 0);
  if (!f) throw IoError("Cannot read " + name + " in package archive: " + zipLib().zip_strerror(archive));
  std::vector<uint8_t> bytes;
  uint8_t buffer[16384];
  for (;;) {
    zip_int64_t got = zipLib().zip_fread(f, buffer, sizeof buffer);
    if (got < 0) {
      // The text is copied before the close because it belongs to the handle `f`.
      std::string message = "Cannot read " + name + " in package archive: " + zipLib().zip_file_strerror(f);
      zipLib().zip_fclose(f);
      throw IoError(message);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  zipLib().zip_fclose(f);
  return bytes;
}

}  // namespace

std::vector<Entry> readEntries(const std::vector<uint8_t>& bytes) {
  zip_error_t error;
  zipLib().zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It reads straight from `bytes`, which must
  // therefore stay unchanged until the archive is discarded; both ways out of this function
  // discard it first.
  zip_source_t* source = zipLib().zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string message = zipErrorText(&error);
    zipLib().zip_error_fini(&error);
    throw IoError("Cannot read package archive: " + message);
  }
  zip_t* archive = zipLib().zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    std::string message = zipErrorText(&error);
    // After a failed open the source still belongs to the caller and must be freed here. After a
    // successful one the archive owns it, and `zip_discard` releases both.
    zipLib().zip_source_free(source);
    zipLib().zip_error_fini(&error);
    throw IoError("Cannot read package archive: " + message);
  }
  zipLib().zip_error_fini(&error);
  std::vector<Entry> entries;
  try {
    forEachEntry(archive, [&](zip_uint64_t index, const std::string& name) {
      // A directory entry is kept with empty bytes and is never opened for reading.
      entries.push_back({name, name.ends_with('/') ? std::vector<uint8_t>{} : readEntry(archive, index, name)});
    });
  } catch (...) {
    zipLib().zip_discard(archive);
    throw;
  }
  // Discarding rather than closing fits an archive that was only read: there is nothing to write
  // back.
  zipLib().zip_discard(archive);
  return entries;
}

void checkEntries(const std::filesystem::path& path) {
  int code = 0;
  zip_t* archive = zipLib().zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    zip_error_t error;
    // `zip_open` reports failure as a bare number, which has to be wrapped in a `zip_error_t`
    // before it can be turned into text.
    zipLib().zip_error_init_with_code(&error, code);
    std::string message = path.string() + ": " + zipErrorText(&error);
    zipLib().zip_error_fini(&error);
    throw IoError(message);
  }
  try {
    // The callback is empty because the checks in `forEachEntry` are all that is wanted; no entry
    // data is unpacked.
    forEachEntry(archive, [](zip_uint64_t, const std::string&) {});
  } catch (...) {
    zipLib().zip_discard(archive);
    throw;
  }
  zipLib().zip_discard(archive);
}

// ---- writing: local headers, deflated data, central directory; written by hand so that
// nothing but the bytes of the files decides the archive's bytes.

namespace {

// Zip fields are little-endian whatever the machine. Through `put32`, 0x04034b50 becomes the bytes
// 50 4b 03 04. Bits above the lowest 16 are dropped, so range checks belong to the caller.
void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

constexpr uint32_t kDosTime = 0x0000;
// The year since 1980 sits above bit 8, the month in bits 5 to 8 and the day in bits 0 to 4: 0x41
// is 0, 2 and 1.
constexpr uint32_t kDosDate = 0x0041;  // 1980-02-01

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(path.string() + ": cannot be read");
  std::string bytes;
  if (!util::IoUtils::readRest(in, bytes)) throw IoError(path.string() + ": cannot be read");
  return bytes;
}

std::string deflateRaw(const std::string& data) {
  z_stream stream{};
  // The negative window size asks for raw deflate without zlib's header and trailer, which is the
  // form a zip entry holds.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw IoError("Cannot compress archive entry");
  }
  // Room for the worst case lets a single `deflate` call with Z_FINISH complete; any status but
  // Z_STREAM_END then counts as failure. The string is cut to the real length afterwards.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw IoError("Cannot compress archive entry");
  return out;
}

}  // namespace

std::string writeArchive(const std::filesystem::path& target,
                         const std::vector<std::pair<std::string, std::filesystem::path>>& files, uint64_t limit) {
  std::string out;
  std::string central;
  // A size equal to `limit` still passes.
  auto fits = [&](uint64_t size) {
    if (size > limit) throw IoError("Package archive is too large");
  };
  for (const auto& [name, path] : files) {
    std::string data = readFile(path);
    // These checks come before the casts to 32 bits below, for the data length and for the offset
    // at which this entry's local header will start.
    fits(data.size());
    fits(out.size());
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    std::string compressed = deflateRaw(data);
    uint32_t offset = static_cast<uint32_t>(out.size());
    // Writes either the local header or the central directory record, so the fields they share
    // cannot differ between the two. The order of the calls is the zip layout itself. The data is
    // compressed beforehand, so the sizes and checksum are known and can stand in front of the
    // data.
    auto header = [&](std::string& to, bool centralRecord) {
      put32(to, centralRecord ? 0x02014b50 : 0x04034b50);
      if (centralRecord) put16(to, 20);  // made by
      put16(to, 20);                      // needed to extract
      put16(to, 0x0800);                  // names in UTF-8
      put16(to, 8);                       // deflate
      put16(to, kDosTime);
      put16(to, kDosDate);
      put32(to, crc);
      put32(to, static_cast<uint32_t>(compressed.size()));
      put32(to, static_cast<uint32_t>(data.size()));
      put16(to, static_cast<uint32_t>(name.size()));
      put16(to, 0);  // extra field
      if (centralRecord) {
        put16(to, 0);  // comment
        put16(to, 0);  // disk
        put16(to, 0);  // internal attributes
        put32(to, 0);  // external attributes
        put32(to, offset);
      }
      to += name;
    };
    fits(compressed.size());
    header(out, false);
    out += compressed;
    header(central, true);
  }
  // The end record counts entries in 16 bits, where 65536 would be written as 0.
  if (files.size() > 0xFFFF) throw IoError("Package archive has too many entries");
  // The central directory's offset and size, and the archive as a whole, must fit too.
  fits(out.size());
  fits(central.size());
  // 22 is the length of the end record written below: 4+2+2+2+2+4+4+2 bytes.
  fits(out.size() + central.size() + 22);
  uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(files.size()));
  put16(out, static_cast<uint32_t>(files.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Closing flushes what is still buffered, so the stream is tested only afterwards; an earlier
  // test could miss a full disk.
  file.close();
  if (!file) throw IoError(target.string() + ": cannot be written");
  // The hash is taken from the bytes in memory; the file is not read back.
  return util::ByteArrayUtils::sha256(util::ByteArrayUtils::of(out));
}

}  // namespace vyl::core::packages::PackageZip
