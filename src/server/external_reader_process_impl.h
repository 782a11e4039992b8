// `ExternalReaderProcessImpl`: a reader program started on first use, its receive thread, spec queries and closing.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/evaluatorSettings/external_reader.h"
#include "core/module/external_reader.h"
#include "server/answer_cache.h"
#include "server/byte_streams.h"

namespace vyl::server {

class ExternalReaderProcessImpl final : public core::module::ExternalReaderProcess {
 public:
  explicit ExternalReaderProcessImpl(core::evaluatorSettings::ExternalReader spec);
  ~ExternalReaderProcessImpl() override;

  std::shared_ptr<core::module::ExternalModuleResolver> getModuleResolver(int64_t evaluatorId) override;
  std::shared_ptr<core::module::ExternalResourceResolver> getResourceResolver(int64_t evaluatorId) override;
  std::optional<core::module::ModuleReaderSpec> getModuleReaderSpec(const std::string& scheme) override;
  std::optional<core::module::ResourceReaderSpec> getResourceReaderSpec(const std::string& scheme) override;
  // Sends the close message, waits up to 3000 ms for the program to exit, then kills it.
  void close() override;

 private:
  // The running process's transport, starting it first if needed (under the lock).
  std::shared_ptr<MessageTransport> getTransport();
  void start();
  bool isAlive();  // under the lock
  void runTransport(std::shared_ptr<MessageTransport> transport);
  void log(const std::string& message) const;
  // One initialise request per scheme; the answer (or failure) is kept.
  template <class Response, class Spec>
  std::optional<Spec> askSpec(AnswerCache<std::string, std::optional<Spec>>& specs, Message::Type requestType,
                              const std::string& scheme);

  core::evaluatorSettings::ExternalReader spec_;
  std::optional<std::string> logPrefix_;
  AnswerCache<std::string, std::optional<core::module::ModuleReaderSpec>> moduleSpecs_;
  AnswerCache<std::string, std::optional<core::module::ResourceReaderSpec>> resourceSpecs_;
  RequestIds ids_;

  std::mutex lock_;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::atomic<bool> closed_{false};
  std::shared_ptr<MessageTransport> transport_;
  std::shared_ptr<FdInputStream> childOutput_;
  std::shared_ptr<FdOutputStream> childInput_;
  std::thread receiveThread_;
};

}  // namespace vyl::server
