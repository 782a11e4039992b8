// Base64 and digests through OpenSSL, and hex text.
#include "core/util/byte_array_utils.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/runtime/vm_exception.h"
#include "core/util/openssl_library.h"

namespace vyl::core::util {

namespace {
// The digest bytes; a missing algorithm is an internal error.
std::basic_string<uint8_t> digest(ByteArrayUtils::Bytes bytes, std::string_view algorithm) {
  const CryptoLibrary& c = CryptoLibrary::get();
  const EVP_MD* md = algorithm == "MD5"       ? c.EVP_md5()
                     : algorithm == "SHA-1"   ? c.EVP_sha1()
                     : algorithm == "SHA-256" ? c.EVP_sha256()
                                              : nullptr;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!md || c.EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1) {
    auto cause = std::make_exception_ptr(std::runtime_error(std::string(algorithm) + " MessageDigest not available"));
    throw runtime::VmExceptionBuilder().unreachableCode().withCause(cause, std::string(algorithm) + " MessageDigest not available").build();
  }
  return {out, out + length};
}
}  // namespace

std::string ByteArrayUtils::base64(Bytes bytes) {
  // Encoded in chunks that are multiples of three bytes, so only the last one is padded and no
  // length passed to OpenSSL exceeds its int range.
  constexpr size_t kChunk = size_t{3} << 20;
  if (bytes.empty()) return {};
  const CryptoLibrary& c = CryptoLibrary::get();
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  size_t written = 0;
  for (size_t i = 0; i < bytes.size(); i += kChunk) {
    size_t n = std::min(kChunk, bytes.size() - i);
    written += static_cast<size_t>(c.EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                   bytes.data() + i, static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

std::string ByteArrayUtils::toHex(Bytes bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string ByteArrayUtils::hash(Bytes bytes, std::string_view algorithm) {
  auto d = digest(bytes, algorithm);
  return toHex(Bytes(d.data(), d.size()));
}

int64_t ByteArrayUtils::hashInt(Bytes bytes, std::string_view algorithm) {
  auto d = digest(bytes, algorithm);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | d[static_cast<size_t>(i)];
  return static_cast<int64_t>(v);
}

}  // namespace vyl::core::util
