// The server's records (codes 0x20 to 0x25) and the settings records nested in a create request.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/evaluatorSettings/external_reader.h"
#include "core/packages/package_services.h"
#include "core/runtime/module_loading_services.h"
#include "server/reader_messages.h"

namespace vyl::server {

// Tells which of Dependency's optional parts applies: checksums for REMOTE, project for LOCAL.
enum class DependencyType : uint8_t { LOCAL, REMOTE };

// Declared ahead because the two types refer to each other: a Dependency points to a Project, and
// a Project holds a vector of Dependency values.
struct Project;

// A dependency of a create request's project: remote (a package URI with optional checksums) or
// local (a project of its own, with a package URI).
struct Dependency {
  DependencyType type = DependencyType::REMOTE;
  core::util::Uri packageUri;
  std::optional<core::packages::Checksums> checksums;  // remote only
  // A pointer works here while Project is still incomplete. Copies of a Dependency share the same
  // project, and the const keeps one holder from changing it for the others.
  std::shared_ptr<const Project> project;              // local only
  // Written out by hand because a defaulted comparison would compare the addresses held by the
  // shared pointers and not the projects behind them.
  bool operator==(const Dependency& o) const;
  std::string toString() const;
};

using Dependencies = std::vector<std::pair<std::string, Dependency>>;  // in wire order

struct Project {
  core::util::Uri projectFileUri;
  std::optional<core::util::Uri> packageUri;
  // A vector of pairs keeps the order and would keep a repeated name, where a map would do
  // neither. Equality therefore depends on the order of the entries.
  Dependencies dependencies;
  // The defaulted comparison reaches Dependency::operator== for each entry, so nested local
  // projects are compared by content.
  bool operator==(const Project&) const = default;
  // "Project(projectFileUri=..., packageUri=..., dependencies={...})"
  std::string toString() const;
};

// The address keeps its user information for use; only toString hides the password in it.
struct Proxy {
  core::util::Uri address;
  // Unset and an empty list are different values, both in the comparison and in the text ("null"
  // and "[]").
  std::optional<std::vector<std::string>> noProxy;
  bool operator==(const Proxy&) const = default;
  std::string toString() const;
};

using HttpHeaders = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>>;

struct Http {
  // The string serves as a byte container, so it may hold NUL bytes and its size() is the length.
  std::optional<std::string> caCertificates;  // PEM bytes as sent
  std::optional<Proxy> proxy;
  // Pairs stay in the order they were added, so two lists with the same rewrites in another order
  // are unequal.
  std::optional<std::vector<std::pair<core::util::Uri, core::util::Uri>>> rewrites;
  std::optional<HttpHeaders> headers;
  bool operator==(const Http&) const = default;
  std::string toString() const;
};

using ExternalReader = core::evaluatorSettings::ExternalReader;
// A reader's command line as texts that are shown (debug lines, reports) give it: the
// arguments that hold credentials are hidden.
std::vector<std::string> redactedArguments(const std::vector<std::string>& arguments);
// Picked when the argument is already an optional, as with ExternalReader's arguments; an unset
// value stays unset, so it still shows as "null" and not as "[]".
std::optional<std::vector<std::string>> redactedArguments(const std::optional<std::vector<std::string>>& arguments);
// "ExternalReader(executable=..., arguments=[...], workingDir=...)"
std::string externalReaderText(const ExternalReader& reader);

// Has no constructor for its many settings: it starts with id 0 and everything unset, and whoever
// builds it assigns the fields. An unset setting is distinct from an empty list or map, so code
// that reads or copies a request must keep the two apart.
class CreateEvaluatorRequest final : public Message {
 public:
  // Public like the other fields; the trailing underscore keeps it apart from the requestId()
  // override, which could not share its name.
  int64_t requestId_ = 0;
  std::optional<std::vector<std::string>> allowedModules;
  std::optional<std::vector<std::string>> allowedResources;
  std::optional<std::vector<Messages::ModuleReaderSpec>> clientModuleReaders;
  std::optional<std::vector<Messages::ResourceReaderSpec>> clientResourceReaders;
  std::optional<std::vector<std::filesystem::path>> modulePaths;
  // The map is sorted by name, so two requests whose variables were inserted in different orders
  // still compare equal.
  std::optional<std::map<std::string, std::string>> env;
  std::optional<std::map<std::string, std::string>> properties;
  // Whole seconds: a finer duration does not convert implicitly and has to be rounded explicitly
  // by the code that sets it.
  std::optional<std::chrono::seconds> timeout;
  std::optional<std::filesystem::path> rootDir;
  std::optional<std::filesystem::path> cacheDir;
  std::optional<std::string> outputFormat;
  std::optional<Project> project;
  std::optional<Http> http;
  std::optional<std::map<std::string, ExternalReader>> externalModuleReaders;
  std::optional<std::map<std::string, ExternalReader>> externalResourceReaders;
  std::optional<core::runtime::TraceMode> traceMode;

  Type type() const override { return Type::CREATE_EVALUATOR_REQUEST; }
  MessageKind kind() const override { return MessageKind::Request; }
  int64_t requestId() const override { return requestId_; }
  std::string toString() const override;
  std::string simpleName() const override { return "CreateEvaluatorRequest"; }
  // Takes in the Message base and requestId_ as well, so the same settings under two different ids
  // are unequal. Each field's type must be comparable, or this operator becomes deleted.
  bool operator==(const CreateEvaluatorRequest&) const = default;
};

// Answers a create request under the same kind of id. evaluatorId and error are independent
// optionals, and the type itself does not enforce that exactly one of them is set.
class CreateEvaluatorResponse final : public Message {
 public:
  // Parameters share their names with the members: inside the parentheses the name means the
  // parameter, outside them the member. A constructor body added here would see the moved-from
  // parameter `error`, not the member.
  CreateEvaluatorResponse(int64_t requestId, std::optional<int64_t> evaluatorId, std::optional<std::string> error)
      : requestId_(requestId), evaluatorId(evaluatorId), error(std::move(error)) {}
  int64_t requestId_;
  std::optional<int64_t> evaluatorId;
  std::optional<std::string> error;

  Type type() const override { return Type::CREATE_EVALUATOR_RESPONSE; }
  MessageKind kind() const override { return MessageKind::Response; }
  int64_t requestId() const override { return requestId_; }
  std::string toString() const override;
  std::string simpleName() const override { return "CreateEvaluatorResponse"; }
  bool operator==(const CreateEvaluatorResponse&) const = default;
};

class CloseEvaluator final : public Message {
 public:
  // Explicit, so that a plain integer id is not silently turned into a message.
  explicit CloseEvaluator(int64_t evaluatorId) : evaluatorId(evaluatorId) {}
  int64_t evaluatorId;

  Type type() const override { return Type::CLOSE_EVALUATOR; }
  // One-way messages carry no request id, so requestId() is not overridden here.
  MessageKind kind() const override { return MessageKind::OneWay; }
  std::string toString() const override { return "CloseEvaluator(evaluatorId=" + std::to_string(evaluatorId) + ")"; }
  std::string simpleName() const override { return "CloseEvaluator"; }
  bool operator==(const CloseEvaluator&) const = default;
};

// Carries two ids: requestId_ identifies this exchange, while evaluatorId names the evaluator that
// is to do the work. Both are plain int64_t values next to each other in the constructor, so
// swapping them compiles without an error.
class EvaluateRequest final : public Message {
 public:
  EvaluateRequest(int64_t requestId, int64_t evaluatorId, core::util::Uri moduleUri, std::optional<std::string> moduleText,
                  std::optional<std::string> expr)
      : requestId_(requestId), evaluatorId(evaluatorId), moduleUri(std::move(moduleUri)),
        moduleText(std::move(moduleText)), expr(std::move(expr)) {}
  int64_t requestId_;
  int64_t evaluatorId;
  core::util::Uri moduleUri;
  std::optional<std::string> moduleText;
  std::optional<std::string> expr;

  Type type() const override { return Type::EVALUATE_REQUEST; }
  MessageKind kind() const override { return MessageKind::Request; }
  int64_t requestId() const override { return requestId_; }
  std::string toString() const override;
  std::string simpleName() const override { return "EvaluateRequest"; }
  bool operator==(const EvaluateRequest&) const = default;
};

// Repeats the evaluatorId beside the request id. As in CreateEvaluatorResponse, result and error
// are separate optionals and no check ties them together.
class EvaluateResponse final : public Message {
 public:
  EvaluateResponse(int64_t requestId, int64_t evaluatorId, std::optional<std::string> result,
                   std::optional<std::string> error)
      : requestId_(requestId), evaluatorId(evaluatorId), result(std::move(result)), error(std::move(error)) {}
  int64_t requestId_;
  int64_t evaluatorId;
  std::optional<std::string> result;  // bytes of the binary value encoding
  std::optional<std::string> error;

  Type type() const override { return Type::EVALUATE_RESPONSE; }
  MessageKind kind() const override { return MessageKind::Response; }
  int64_t requestId() const override { return requestId_; }
  std::string toString() const override;
  std::string simpleName() const override { return "EvaluateResponse"; }
  bool operator==(const EvaluateResponse&) const = default;
};

class LogMessage final : public Message {
 public:
  LogMessage(int64_t evaluatorId, int32_t level, std::string message, std::string frameUri)
      : evaluatorId(evaluatorId), level(level), message(std::move(message)), frameUri(std::move(frameUri)) {}
  int64_t evaluatorId;
  int32_t level;  // 0 trace, 1 warning
  std::string message;
  // Kept as a plain string, unlike EvaluateRequest::moduleUri, so the text is stored without being
  // parsed as a URI.
  std::string frameUri;

  Type type() const override { return Type::LOG_MESSAGE; }
  MessageKind kind() const override { return MessageKind::OneWay; }
  std::string toString() const override;
  std::string simpleName() const override { return "LogMessage"; }
  bool operator==(const LogMessage&) const = default;
};

}  // namespace vyl::server
