// Log lines to the client, and module keys of the client's schemes.
#include "server/client_readers.h"

#include "core/module/module_keys.h"
#include "server/server_messages.h"

namespace vyl::server {

void ClientLogger::trace(const std::string& message, const core::StackFrame& frame) {
  transport_->send(std::make_shared<LogMessage>(evaluatorId_, 0, message, frame.moduleUri));
}

void ClientLogger::warn(const std::string& message, const core::StackFrame& frame) {
  transport_->send(std::make_shared<LogMessage>(evaluatorId_, 1, message, frame.moduleUri));
}

ClientModuleKeyFactory::ClientModuleKeyFactory(std::vector<core::module::ModuleReaderSpec> readerSpecs,
                                               std::shared_ptr<MessageTransport> transport, int64_t evaluatorId)
    : readerSpecs_(std::move(readerSpecs)),
      resolver_(std::make_shared<ExternalModuleResolverImpl>(std::move(transport), evaluatorId)) {}

std::optional<std::shared_ptr<core::module::ModuleKey>> ClientModuleKeyFactory::create(const core::util::Uri& uri) {
  if (!uri.scheme()) return std::nullopt;
  for (const auto& spec : readerSpecs_) {
    // The first spec of a scheme that the client lists twice wins.
    if (spec.scheme == *uri.scheme()) return std::make_shared<core::module::ModuleKeys::ExternalResolver>(uri, spec, resolver_);
  }
  return std::nullopt;
}

}  // namespace vyl::server
