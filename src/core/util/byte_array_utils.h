// `ByteArrayUtils`: Base64, lower-case hex, MD5/SHA-1/SHA-256 digests in hex, and SHA-256 folded to an Int.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vyl::core::util {

class ByteArrayUtils {
 public:
  ByteArrayUtils() = delete;
  using Bytes = std::span<const uint8_t>;

  // Standard alphabet with "=" padding, no line breaks.
  static std::string base64(Bytes bytes);
  // Two lower-case digits a byte, high bits first.
  static std::string toHex(Bytes bytes);
  // The hex digest by algorithm name: "MD5", "SHA-1" or "SHA-256".
  static std::string hash(Bytes bytes, std::string_view algorithm);
  static std::string md5(Bytes bytes) { return hash(bytes, "MD5"); }
  static std::string sha1(Bytes bytes) { return hash(bytes, "SHA-1"); }
  static std::string sha256(Bytes bytes) { return hash(bytes, "SHA-256"); }
  // The first eight digest bytes read little-endian as a signed 64-bit integer.
  static int64_t hashInt(Bytes bytes, std::string_view algorithm);
  static int64_t sha256Int(Bytes bytes) { return hashInt(bytes, "SHA-256"); }

  static Bytes of(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }
};

}  // namespace vyl::core::util
