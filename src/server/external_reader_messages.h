// `ExternalReaderMessages`: the records (codes 0x2e to 0x32) that initialise an external reader's schemes and end it.
#pragma once

#include <optional>
#include <string>

#include "server/reader_messages.h"

namespace vyl::server::ExternalReaderMessages {

// InitializeModuleReaderRequest (0x2e) and InitializeResourceReaderRequest (0x30).
class InitializeReaderRequest final : public Message {
 public:
  // The type is taken as given, not checked: the caller has to pass one of the two initialize
  // request types, as `askSpec` does, with an id fresh from `RequestIds`.
  InitializeReaderRequest(Type type, int64_t requestId, std::string scheme)
      : type_(type), requestId_(requestId), scheme_(std::move(scheme)) {}
  Type type() const override { return type_; }
  MessageKind kind() const override { return MessageKind::Request; }
  int64_t requestId() const override { return requestId_; }
  const std::string& scheme() const { return scheme_; }
  // Id 7 and scheme `foo` with the module type give `InitializeModuleReaderRequest[requestId=7,
  // scheme=foo]`; the scheme goes in unescaped.
  std::string toString() const override {
    return simpleName() + "[requestId=" + std::to_string(requestId_) + ", scheme=" + scheme_ + "]";
  }
  // Every type other than the module request gets the resource name.
  std::string simpleName() const override {
    return type_ == Type::INITIALIZE_MODULE_READER_REQUEST ? "InitializeModuleReaderRequest"
                                                           : "InitializeResourceReaderRequest";
  }
  // The type takes part, so a module and a resource request with the same id and scheme differ.
  bool operator==(const InitializeReaderRequest&) const = default;

 private:
  Type type_;
  int64_t requestId_;
  std::string scheme_;
};

// InitializeModuleReaderResponse (0x2f) with a module spec, InitializeResourceReaderResponse
// (0x31) with a resource spec; an absent spec means the scheme is not served.
template <class Spec, Message::Type kType>
class InitializeReaderResponse final : public Message {
 public:
  InitializeReaderResponse(int64_t requestId, std::optional<Spec> spec) : requestId_(requestId), spec_(std::move(spec)) {}
  // Fixed at compile time, which makes the two responses unrelated classes: the `dynamic_cast` in
  // `askSpec` yields null for the wrong kind, and that becomes a `ProtocolException`.
  Type type() const override { return kType; }
  MessageKind kind() const override { return MessageKind::Response; }
  int64_t requestId() const override { return requestId_; }
  // The reference lives only as long as the message; `askSpec` copies the spec out, and its cache
  // keeps an absent one too, so an unserved scheme is asked once.
  const std::optional<Spec>& spec() const { return spec_; }
  std::string toString() const override {
    // The parentheses are needed because `+` binds tighter than `?:`. Id 7 without a spec ends in
    // `[requestId=7, spec=null]`.
    return simpleName() + "[requestId=" + std::to_string(requestId_) + ", spec=" + (spec_ ? spec_->toString() : "null") +
           "]";
  }
  std::string simpleName() const override {
    return kType == Type::INITIALIZE_MODULE_READER_RESPONSE ? "InitializeModuleReaderResponse"
                                                            : "InitializeResourceReaderResponse";
  }
  bool operator==(const InitializeReaderResponse&) const = default;

 private:
  int64_t requestId_;
  std::optional<Spec> spec_;
};

using InitializeModuleReaderResponse =
    InitializeReaderResponse<Messages::ModuleReaderSpec, Message::Type::INITIALIZE_MODULE_READER_RESPONSE>;
using InitializeResourceReaderResponse =
    InitializeReaderResponse<Messages::ResourceReaderSpec, Message::Type::INITIALIZE_RESOURCE_READER_RESPONSE>;

// CloseExternalProcess (0x32): no fields; all are equal.
class CloseExternalProcess final : public Message {
 public:
  Type type() const override { return Type::CLOSE_EXTERNAL_PROCESS; }
  // No response is awaited: `close` sends this without a handler, then polls for the process to
  // exit until its deadline.
  MessageKind kind() const override { return MessageKind::OneWay; }
  std::string toString() const override { return "CloseExternalProcess[]"; }
  std::string simpleName() const override { return "CloseExternalProcess"; }
  // Written out instead of defaulted, so the result does not depend on comparing the `Message`
  // base.
  bool operator==(const CloseExternalProcess&) const { return true; }
};

}  // namespace vyl::server::ExternalReaderMessages
