// `Resource`: the URI and bytes of a read resource, and `ResourceReader`, the reader interface of one scheme.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/module/reader_base.h"

namespace vyl::core::resource {

// Equal when the URIs are equal and both hold the very same byte buffer (contents are not compared).
struct Resource {
  util::Uri uri;
  std::shared_ptr<const std::vector<uint8_t>> bytes;

  Resource(util::Uri u, std::vector<uint8_t> b)
      : uri(std::move(u)), bytes(std::make_shared<const std::vector<uint8_t>>(std::move(b))) {}
  bool operator==(const Resource& o) const { return uri == o.uri && bytes == o.bytes; }
  size_t hash() const { return 31 * uri.hash() + std::hash<const void*>()(bytes.get()); }
  // "Resource[uri=<uri>, bytes=<identity token>]"
  std::string toString() const;
};

// What a read gives: a text (`env:`, `prop:`) or a resource.
using ReadResult = std::variant<std::string, Resource>;

class ResourceReader : public module::ReaderBase {
 public:
  virtual void close() {}
  // The scheme served, without the colon.
  virtual std::string getUriScheme() const = 0;
  // Nothing when the resource does not exist.
  virtual std::optional<ReadResult> read(const util::Uri& uri) = 0;
};

}  // namespace vyl::core::resource
