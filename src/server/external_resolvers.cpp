// Module and resource reads and listings as reader requests, with the security checks and the answers' meaning.
#include "server/external_resolvers.h"

namespace vyl::server {

using core::util::IoError;
using core::util::Uri;
using T = Message::Type;

namespace {

// Checks the class and the type code, because one record class serves several codes: ReadResponse
// carries both READ_MODULE_RESPONSE and READ_RESOURCE_RESPONSE. The returned reference points into
// the message, so it is valid only while `response` is held.
template <class Response>
const Response& expect(const MessagePtr& response, Message::Type type) {
  // The cast of a null pointer gives null, so a null response ends in the same ProtocolException.
  const auto* typed = dynamic_cast<const Response*>(response.get());
  if (!typed || response->type() != type) throw ProtocolException("unexpected response");
  return *typed;
}

// Sends the reader request of `type` for the URI with the given request id.
auto sender(const std::shared_ptr<MessageTransport>& transport, Message::Type type, int64_t evaluatorId,
            const Uri& uri) {
  // The transport and the URI are captured by reference, so the lambda must run while both still
  // exist; the type and evaluator id are copied.
  return [&transport, type, evaluatorId, &uri](int64_t requestId, MessageTransport::ResponseHandler handler) {
    transport->send(std::make_shared<Messages::ReaderRequest>(type, requestId, evaluatorId, uri), std::move(handler));
  };
}

std::vector<core::module::PathElement> pathElements(const MessagePtr& response, Message::Type type) {
  const auto& list = expect<Messages::ListResponse>(response, type);
  // The error is tested first, so an answer holding both an error and elements fails. With
  // neither, the result is an empty list.
  if (list.error()) throw IoError(*list.error());
  return list.pathElements().value_or(std::vector<core::module::PathElement>{});
}

}  // namespace

std::string ExternalModuleResolverImpl::resolveModule(core::SecurityManager& securityManager, const Uri& uri) {
  // The check stands outside the cache lookup, so it runs on each call, even for a URI whose
  // answer is already held.
  securityManager.checkResolveModule(uri);
  return doReadModule(uri);
}

std::vector<core::module::PathElement> ExternalModuleResolverImpl::listElements(core::SecurityManager& securityManager,
                                                                                const Uri& uri) {
  securityManager.checkResolveModule(uri);
  return lists_.get(uri, ids_, sender(transport_, T::LIST_MODULES_REQUEST, evaluatorId_, uri),
                    [](const MessagePtr& r) { return pathElements(r, T::LIST_MODULES_RESPONSE); });
}

// Existence is found by reading the module through the same cache as resolveModule. An IoError
// means false, while a ProtocolException passes out. The security check stays outside the try, so
// what it throws is not turned into false.
bool ExternalModuleResolverImpl::hasElement(core::SecurityManager& securityManager, const Uri& uri) {
  securityManager.checkResolveModule(uri);
  try {
    doReadModule(uri);
    return true;
  } catch (const IoError&) {
    return false;
  }
}

std::string ExternalModuleResolverImpl::doReadModule(const Uri& uri) {
  return reads_.get(uri, ids_, sender(transport_, T::READ_MODULE_REQUEST, evaluatorId_, uri), [](const MessagePtr& r) {
    const auto& read = expect<Messages::ReadResponse>(r, T::READ_MODULE_RESPONSE);
    if (read.error()) throw IoError(*read.error());
    // An answer with neither contents nor error counts as an empty module.
    return read.contents().value_or("");
  });
}

std::optional<core::resource::Resource> ExternalResourceResolverImpl::read(const Uri& uri) {
  std::optional<std::string> bytes = doRead(uri);
  // No contents means no resource, whereas empty contents still give a Resource of zero bytes.
  if (!bytes) return std::nullopt;
  return core::resource::Resource(uri, std::vector<uint8_t>(bytes->begin(), bytes->end()));
}

std::vector<core::module::PathElement> ExternalResourceResolverImpl::listElements(
    core::SecurityManager& securityManager, const Uri& uri) {
  securityManager.checkReadResource(uri);
  return lists_.get(uri, ids_, sender(transport_, T::LIST_RESOURCES_REQUEST, evaluatorId_, uri),
                    [](const MessagePtr& r) { return pathElements(r, T::LIST_RESOURCES_RESPONSE); });
}

bool ExternalResourceResolverImpl::hasElement(core::SecurityManager& securityManager, const Uri& uri) {
  securityManager.checkReadResource(uri);
  try {
    // A resource with empty contents exists, since only the presence of the optional is tested.
    return doRead(uri).has_value();
  } catch (const IoError&) {
    return false;
  }
}

std::optional<std::string> ExternalResourceResolverImpl::doRead(const Uri& uri) {
  return reads_.get(uri, ids_, sender(transport_, T::READ_RESOURCE_REQUEST, evaluatorId_, uri),
                    [](const MessagePtr& r) {
                      const auto& read = expect<Messages::ReadResponse>(r, T::READ_RESOURCE_RESPONSE);
                      if (read.error()) throw IoError(*read.error());
                      // Passed on as an optional, unlike module contents, so that `read` can tell
                      // a missing resource from an empty one.
                      return read.contents();
                    });
}

}  // namespace vyl::server
