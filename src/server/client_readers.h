// What a server-made evaluator uses of its client: `ClientLogger` and `ClientModuleKeyFactory`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/logger.h"
#include "core/module/module_key.h"
#include "server/external_resolvers.h"

namespace vyl::server {

// Sends every trace line (level 0) and warning (level 1) to the client as a one-way message.
class ClientLogger final : public core::Logger {
 public:
  ClientLogger(int64_t evaluatorId, std::shared_ptr<MessageTransport> transport)
      : evaluatorId_(evaluatorId), transport_(std::move(transport)) {}
  void trace(const std::string& message, const core::StackFrame& frame) override;
  void warn(const std::string& message, const core::StackFrame& frame) override;

 private:
  int64_t evaluatorId_;
  std::shared_ptr<MessageTransport> transport_;
};

// Keys for the module schemes the client serves (compared exactly, case-sensitive); all reads
// of one evaluator go through one resolver, so each URI is asked of the client once.
class ClientModuleKeyFactory final : public core::module::ModuleKeyFactory {
 public:
  ClientModuleKeyFactory(std::vector<core::module::ModuleReaderSpec> readerSpecs,
                         std::shared_ptr<MessageTransport> transport, int64_t evaluatorId);
  std::optional<std::shared_ptr<core::module::ModuleKey>> create(const core::util::Uri& uri) override;

 private:
  std::vector<core::module::ModuleReaderSpec> readerSpecs_;
  std::shared_ptr<ExternalModuleResolverImpl> resolver_;
};

}  // namespace vyl::server
