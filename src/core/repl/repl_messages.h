// `ReplRequest` and `ReplResponse`: the immutable records through which a front end talks to the REPL server.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/util/uri.h"

namespace vyl::core::repl {

// A request of a front end; its identifier names the synthetic module of an `Eval` input.
class ReplRequest {
 public:
  enum class Kind { Eval, Load, Reset };
  class Eval;
  class Load;
  class Reset;

  virtual ~ReplRequest() = default;
  Kind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  // Diagnostic text form, without the identifier.
  virtual std::string toString() const = 0;

 protected:
  // An empty identifier is an invalid argument.
  ReplRequest(Kind kind, std::string id);

 private:
  Kind kind_;
  std::string id_;
};

class ReplRequest::Eval final : public ReplRequest {
 public:
  Eval(std::string id, std::string text, bool evalDefinitions, bool forceResults);
  const std::string& text() const { return text_; }
  bool evalDefinitions() const { return evalDefinitions_; }
  bool forceResults() const { return forceResults_; }
  std::string toString() const override;

 private:
  std::string text_;
  bool evalDefinitions_;
  bool forceResults_;
};

class ReplRequest::Load final : public ReplRequest {
 public:
  Load(std::string id, util::Uri url);
  const util::Uri& url() const { return url_; }
  std::string toString() const override;

 private:
  util::Uri url_;
};

class ReplRequest::Reset final : public ReplRequest {
 public:
  explicit Reset(std::string id);
  std::string toString() const override;
};

// One answer of the server; every kind carries one text.
class ReplResponse {
 public:
  enum class Kind { EvalSuccess, EvalError, InternalError, InvalidRequest };
  class EvalSuccess;
  class EvalError;
  class InternalError;
  class InvalidRequest;

  virtual ~ReplResponse() = default;
  Kind kind() const { return kind_; }
  // The result, the report, the failure's text form or the message.
  const std::string& text() const { return text_; }
  std::string toString() const;

 protected:
  ReplResponse(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

 private:
  Kind kind_;
  std::string text_;
};

class ReplResponse::EvalSuccess final : public ReplResponse {
 public:
  explicit EvalSuccess(std::string result) : ReplResponse(Kind::EvalSuccess, std::move(result)) {}
  const std::string& getResult() const { return text(); }
};

class ReplResponse::EvalError final : public ReplResponse {
 public:
  explicit EvalError(std::string message) : ReplResponse(Kind::EvalError, std::move(message)) {}
  const std::string& getMessage() const { return text(); }
};

class ReplResponse::InternalError final : public ReplResponse {
 public:
  explicit InternalError(std::exception_ptr cause);
  const std::exception_ptr& getCause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

class ReplResponse::InvalidRequest final : public ReplResponse {
 public:
  explicit InvalidRequest(std::string message) : ReplResponse(Kind::InvalidRequest, std::move(message)) {}
};

using ReplResponses = std::vector<std::shared_ptr<const ReplResponse>>;

// The kind of a failure and its message, "kind: message".
std::string describeFailure(const std::exception_ptr& failure);

}  // namespace vyl::core::repl
