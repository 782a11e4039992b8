// `Messages`: the reader records (codes 0x26 to 0x2d) with which a peer serves module and resource reads and listings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/module/external_reader.h"
#include "core/module/path_element.h"
#include "core/util/uri.h"
#include "server/message.h"

namespace vyl::server::Messages {

// The wire specs have the fields, equality and text forms of the evaluator's reader specs.
using ModuleReaderSpec = core::module::ModuleReaderSpec;
using ResourceReaderSpec = core::module::ResourceReaderSpec;
using core::module::PathElement;

// ReadResourceRequest (0x26), ReadModuleRequest (0x28), ListResourcesRequest (0x2a) and
// ListModulesRequest (0x2c): one record shape, told apart by its type.
class ReaderRequest final : public Message {
 public:
  ReaderRequest(Type type, int64_t requestId, int64_t evaluatorId, core::util::Uri uri);
  Type type() const override { return type_; }
  MessageKind kind() const override { return MessageKind::Request; }
  int64_t requestId() const override { return requestId_; }
  int64_t evaluatorId() const { return evaluatorId_; }
  const core::util::Uri& uri() const { return uri_; }
  std::string toString() const override;
  std::string simpleName() const override;
  bool operator==(const ReaderRequest& o) const {
    return type_ == o.type_ && requestId_ == o.requestId_ && evaluatorId_ == o.evaluatorId_ && uri_ == o.uri_;
  }

 private:
  Type type_;
  int64_t requestId_;
  int64_t evaluatorId_;
  core::util::Uri uri_;
};

// ReadResourceResponse (0x27): contents are bytes; ReadModuleResponse (0x29): contents are text.
class ReadResponse final : public Message {
 public:
  ReadResponse(Type type, int64_t requestId, int64_t evaluatorId, std::optional<std::string> contents,
               std::optional<std::string> error)
      : type_(type), requestId_(requestId), evaluatorId_(evaluatorId), contents_(std::move(contents)),
        error_(std::move(error)) {}
  Type type() const override { return type_; }
  MessageKind kind() const override { return MessageKind::Response; }
  int64_t requestId() const override { return requestId_; }
  int64_t evaluatorId() const { return evaluatorId_; }
  const std::optional<std::string>& contents() const { return contents_; }
  const std::optional<std::string>& error() const { return error_; }
  std::string toString() const override;
  std::string simpleName() const override;
  bool operator==(const ReadResponse&) const = default;

 private:
  Type type_;
  int64_t requestId_;
  int64_t evaluatorId_;
  std::optional<std::string> contents_;
  std::optional<std::string> error_;
};

// ListResourcesResponse (0x2b) and ListModulesResponse (0x2d).
class ListResponse final : public Message {
 public:
  ListResponse(Type type, int64_t requestId, int64_t evaluatorId, std::optional<std::vector<PathElement>> pathElements,
               std::optional<std::string> error)
      : type_(type), requestId_(requestId), evaluatorId_(evaluatorId), pathElements_(std::move(pathElements)),
        error_(std::move(error)) {}
  Type type() const override { return type_; }
  MessageKind kind() const override { return MessageKind::Response; }
  int64_t requestId() const override { return requestId_; }
  int64_t evaluatorId() const { return evaluatorId_; }
  const std::optional<std::vector<PathElement>>& pathElements() const { return pathElements_; }
  const std::optional<std::string>& error() const { return error_; }
  std::string toString() const override;
  std::string simpleName() const override;
  bool operator==(const ListResponse&) const = default;

 private:
  Type type_;
  int64_t requestId_;
  int64_t evaluatorId_;
  std::optional<std::vector<PathElement>> pathElements_;
  std::optional<std::string> error_;
};

}  // namespace vyl::server::Messages
