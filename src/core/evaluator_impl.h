// `EvaluatorImpl`: the evaluator with its one language context, its buffered logger and its optional time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/evaluator.h"
#include "core/evaluator_builder.h"
#include "core/loggers.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/value.h"
#include "core/timeout_scheduler.h"

namespace vyl::core::ast {
class NodeArena;
}  // namespace vyl::core::ast
namespace vyl::core::runtime {
class ModuleResolver;
class VmContext;
class VmTyped;
}  // namespace vyl::core::runtime

namespace vyl::core {

class EvaluatorImpl final : public Evaluator {
 public:
  EvaluatorImpl(StackFrameTransformer transformer, bool color, std::shared_ptr<SecurityManager> securityManager,
                std::shared_ptr<http::HttpClient> httpClient, std::shared_ptr<Logger> logger,
                std::vector<std::shared_ptr<module::ModuleKeyFactory>> factories,
                std::vector<std::shared_ptr<resource::ResourceReader>> readers,
                std::map<std::string, std::string> environmentVariables,
                std::map<std::string, std::string> externalProperties, std::optional<std::chrono::nanoseconds> timeout,
                std::optional<std::filesystem::path> moduleCacheDir,
                std::optional<DeclaredDependencies> projectDependencies, std::optional<std::string> outputFormat,
                runtime::TraceMode traceMode, bool powerAssertionsEnabled);
  ~EvaluatorImpl() override;

  std::string evaluateOutputText(const ModuleSource& source) override;
  std::vector<uint8_t> evaluateOutputBytes(const ModuleSource& source) override;
  ExportedValue evaluateOutputValueAs(const ModuleSource& source, const VClassInfo& expectedClass) override;
  std::vector<std::pair<std::string, std::shared_ptr<FileOutput>>> evaluateOutputFiles(
      const ModuleSource& source) override;
  std::string evaluateExpressionString(const ModuleSource& source, const std::string& expression) override;
  std::vector<uint8_t> evaluateExpressionVylBinary(const ModuleSource& source, const std::string& expression) override;
  TestResults evaluateTest(const ModuleSource& source, bool overwrite) override;
  void evaluateCommand(const ModuleSource& source, const std::set<std::string>& reservedFlagNames,
                       const std::set<std::string>& reservedFlagShortNames,
                       const std::function<void(const command::CommandSpec&)>& callback) override;
  void close() override;

  // The bytes of the `output.files` entry of that index, read in this evaluator.
  std::vector<uint8_t> evaluateFileOutputBytes(size_t index);
  bool isClosed() const;
  const std::string& getLogs() const { return logger_->getLogs(); }

 private:
  // Runs `supplier` inside the context on an evaluation-sized stack, under the time-out, and
  // maps every failure to a `VylException`.
  void doEvaluate(const std::function<void()>& supplier);
  void doEvaluate(const ModuleSource& source, const std::function<void(runtime::VmTyped*)>& function);
  ModuleSource normalizeModuleSource(const ModuleSource& source);
  std::exception_ptr mapFailure(std::exception_ptr failure, TimeoutScheduler::Task* task);
  void handleTimeout(TimeoutScheduler::Task* task);
  void closeContext();
  // The expression text evaluated within the module, its names resolved in the module's scope.
  runtime::Value evaluateExpression(runtime::VmTyped* module, const std::string& expression);

  StackFrameTransformer frameTransformer_;
  bool color_;
  std::shared_ptr<SecurityManager> securityManager_;
  std::shared_ptr<runtime::ModuleResolver> moduleResolver_;
  std::shared_ptr<BufferedLogger> logger_;
  std::optional<util::Uri> projectFileUri_;
  std::shared_ptr<packages::PackageResolver> packageResolver_;
  std::optional<std::chrono::nanoseconds> timeout_;
  std::unique_ptr<TimeoutScheduler> timeoutScheduler_;
  std::unique_ptr<runtime::VmContext> context_;
  std::string messagePacker_;  // the bytes of the latest binary evaluation
  // The nodes of the expression that the running evaluation evaluates: they serve that
  // evaluation alone, and a server evaluates expressions on one evaluator without end.
  std::unique_ptr<ast::NodeArena> expressionNodes_;

  // File objects handed out by `evaluateOutputFiles`, freed with the context; the entries
  // reach this evaluator through `self_`, which dies when it closes.
  std::vector<runtime::Ref<runtime::VmTyped>> fileObjects_;
  std::shared_ptr<EvaluatorImpl*> self_ = std::make_shared<EvaluatorImpl*>(this);

  mutable std::mutex stateMutex_;
  // Signalled when a call leaves the context or the evaluator closes: a call from another
  // thread waits for its turn, since the context serves one call at a time.
  std::condition_variable idle_;
  bool running_ = false;  // an evaluate call is inside the context
  bool closed_ = false;   // `close` was called; a running call finishes closing
  bool contextClosed_ = false;
};

}  // namespace vyl::core
