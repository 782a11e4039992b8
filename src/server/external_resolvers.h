// The module and resource resolvers that carry one evaluator's reads and listings over a transport.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/module/external_reader.h"
#include "server/answer_cache.h"

namespace vyl::server {

// Each URI is asked about once per resolver and kind; answers and failures stay for the
// resolver's life.
class ExternalModuleResolverImpl final : public core::module::ExternalModuleResolver {
 public:
  // Shares ownership of the transport, so it lives at least as long as this resolver.
  ExternalModuleResolverImpl(std::shared_ptr<MessageTransport> transport, int64_t evaluatorId)
      : transport_(std::move(transport)), evaluatorId_(evaluatorId) {}
  std::string resolveModule(core::SecurityManager& securityManager, const core::util::Uri& uri) override;
  std::vector<core::module::PathElement> listElements(core::SecurityManager& securityManager,
                                                      const core::util::Uri& uri) override;
  bool hasElement(core::SecurityManager& securityManager, const core::util::Uri& uri) override;

 private:
  // The cached read behind resolveModule and hasElement. It makes no security check, so callers
  // must do that first.
  std::string doReadModule(const core::util::Uri& uri);

  std::shared_ptr<MessageTransport> transport_;
  // Sent in each request, and so fixed for the resolver's life.
  int64_t evaluatorId_;
  // Passed to both caches, so reads and listings draw request ids from one source.
  RequestIds ids_;
  // Module text by URI. The value is not optional because absent contents are stored as an empty
  // string.
  AnswerCache<core::util::Uri, std::string, core::util::UriHash> reads_;
  // Kept apart from the reads, as the same URI may be both read and listed.
  AnswerCache<core::util::Uri, std::vector<core::module::PathElement>, core::util::UriHash> lists_;
};

// The resource counterpart of the resolver above; here an answer can also say that nothing exists.
class ExternalResourceResolverImpl final : public core::module::ExternalResourceResolver {
 public:
  ExternalResourceResolverImpl(std::shared_ptr<MessageTransport> transport, int64_t evaluatorId)
      : transport_(std::move(transport)), evaluatorId_(evaluatorId) {}
  std::optional<core::resource::Resource> read(const core::util::Uri& uri) override;
  std::vector<core::module::PathElement> listElements(core::SecurityManager& securityManager,
                                                      const core::util::Uri& uri) override;
  bool hasElement(core::SecurityManager& securityManager, const core::util::Uri& uri) override;

 private:
  // Gives nullopt when the answer has neither contents nor error, and throws IoError when it has
  // an error.
  std::optional<std::string> doRead(const core::util::Uri& uri);

  std::shared_ptr<MessageTransport> transport_;
  int64_t evaluatorId_;
  RequestIds ids_;
  // Raw bytes held in a string; nullopt is a kept answer too.
  AnswerCache<core::util::Uri, std::optional<std::string>, core::util::UriHash> reads_;
  AnswerCache<core::util::Uri, std::vector<core::module::PathElement>, core::util::UriHash> lists_;
};

}  // namespace vyl::server
