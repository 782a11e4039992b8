// Names and text forms of the reader records.
#include "server/reader_messages.h"

#include <stdexcept>

namespace vyl::server::Messages {

namespace {

// Gives the reader requests and responses their names and one-line text forms, which share the
// same layout. Each text starts with the name derived from the message type, followed by the two
// ids and the record's own fields. A type outside this family makes the name lookup throw, and the
// request constructor uses that as its check.
std::string nameOf(Message::Type type) {
  switch (type) {
    case Message::Type::READ_RESOURCE_REQUEST: return "ReadResourceRequest";
    case Message::Type::READ_RESOURCE_RESPONSE: return "ReadResourceResponse";
    case Message::Type::READ_MODULE_REQUEST: return "ReadModuleRequest";
    case Message::Type::READ_MODULE_RESPONSE: return "ReadModuleResponse";
    case Message::Type::LIST_RESOURCES_REQUEST: return "ListResourcesRequest";
    case Message::Type::LIST_RESOURCES_RESPONSE: return "ListResourcesResponse";
    case Message::Type::LIST_MODULES_REQUEST: return "ListModulesRequest";
    case Message::Type::LIST_MODULES_RESPONSE: return "ListModulesResponse";
    default: throw std::logic_error("Not a reader message type");
  }
}

std::string ids(int64_t requestId, int64_t evaluatorId) {
  return "requestId=" + std::to_string(requestId) + ", evaluatorId=" + std::to_string(evaluatorId);
}

}  // namespace

ReaderRequest::ReaderRequest(Type type, int64_t requestId, int64_t evaluatorId, core::util::Uri uri)
    : type_(type), requestId_(requestId), evaluatorId_(evaluatorId), uri_(std::move(uri)) {
  nameOf(type);  // refuses a type that is not one of the four requests' family
}

std::string ReaderRequest::simpleName() const { return nameOf(type_); }

std::string ReaderRequest::toString() const {
  return simpleName() + "[" + ids(requestId_, evaluatorId_) + ", uri=" + uri_.toString() + "]";
}

std::string ReadResponse::simpleName() const { return nameOf(type_); }

std::string ReadResponse::toString() const {
  std::string contents;
  // A missing value prints as null, which keeps it apart from empty text contents, shown as
  // nothing after the equals sign.
  if (!contents_) {
    contents = "null";
  } else if (type_ == Type::READ_RESOURCE_RESPONSE) {
    // The number is the byte count: five bytes of contents print as [B@5.
    contents = "[B@" + std::to_string(contents_->size());  // bytes are shown by a token, not by value
  } else {
    contents = *contents_;
  }
  return simpleName() + "[" + ids(requestId_, evaluatorId_) + ", contents=" + contents +
         ", error=" + text::optional(error_) + "]";
}

std::string ListResponse::simpleName() const { return nameOf(type_); }

std::string ListResponse::toString() const {
  // Stays null when no list was given; an empty list prints as [] instead, so the two can be told
  // apart in a log.
  std::string elements = "null";
  if (pathElements_) {
    elements = "[";
    for (size_t i = 0; i < pathElements_->size(); ++i) elements += (i ? ", " : "") + (*pathElements_)[i].toString();
    elements += "]";
  }
  return simpleName() + "[" + ids(requestId_, evaluatorId_) + ", pathElements=" + elements +
         ", error=" + text::optional(error_) + "]";
}

}  // namespace vyl::server::Messages
