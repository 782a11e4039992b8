// The server: dispatch of client messages, evaluations on the worker, and evaluators built from create requests.
#include "server/server.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/evaluator_builder.h"
#include "core/http/http_client_builder.h"
#include "core/module/module_key_factories.h"
#include "core/module/module_path_resolver.h"
#include "core/packages/declared_dependencies.h"
#include "core/resource/resource_readers.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"
#include "core/vyl_exception.h"
#include "core/whole_message.h"
#include "server/client_readers.h"
#include "server/server_codec.h"

namespace vyl::server {

namespace F = core::module::ModuleKeyFactories;
namespace R = core::resource::ResourceReaders;

// Shutting down first is what lets the join end: `run` returns only once `shutdown_` is set and
// the queue is empty, so the tasks accepted earlier have run by then. If no task was ever given,
// there is no thread to join.
SingleThreadExecutor::~SingleThreadExecutor() {
  shutdown();
  if (thread_.joinable()) thread_.join();
}

// A task given after `shutdown` is dropped without telling the caller. The thread is started under
// the lock, so two first callers cannot both start one; the new thread then waits for the same
// lock in `run` until this block ends.
void SingleThreadExecutor::execute(std::function<void()> task) {
  {
    std::lock_guard lock(lock_);
    if (shutdown_) return;
    tasks_.push_back(std::move(task));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  // At most one thread waits, so waking one is enough. A wake-up sent before `run` begins to wait
  // is not lost, because its wait tests the queue first.
  changed_.notify_one();
}

// Sets the flag and wakes the worker, but does not wait for it; the join is left to the
// destructor. A second call changes nothing, so `Server::close` may be followed by the server's
// destructor.
void SingleThreadExecutor::shutdown() {
  {
    std::lock_guard lock(lock_);
    shutdown_ = true;
  }
  changed_.notify_one();
}

// Tasks must not let an exception out: it would leave the thread's function and end the process
// through `std::terminate`.
void SingleThreadExecutor::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(lock_);
      changed_.wait(lock, [&] { return shutdown_ || !tasks_.empty(); });
      // After the wait, an empty queue can only mean shutdown. With two tasks still queued at
      // shutdown, the loop runs the first, then the second, and returns on the third pass.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run without the lock, so that `execute` can queue more and `shutdown` can return while a
    // long task is at work.
    task();
  }
}

namespace {

// The whole text of a failure. Those that may quote a client's text keep it whole beside
// `what()`, which ends at the first U+0000.
std::string messageOf(const std::exception& e) {
  if (const auto* protocol = dynamic_cast<const ProtocolException*>(&e)) return protocol->message();
  return core::wholeMessage(e);
}

}  // namespace

void log(const std::string& text) {
  if (debugLogOn()) {
    // Whole: a message's text form may hold U+0000.
    writeStandardError("[vyl-server] " + text + "\n");
  }
}

// Whether the transport traces its messages is settled here: with debugging off it gets an empty
// logger. Switching `VYL_DEBUG` on later changes what `log` prints but gives this transport no
// logger.
std::unique_ptr<Server> Server::stream(std::shared_ptr<InputStream> input, std::shared_ptr<OutputStream> output) {
  auto transport = std::make_shared<EncodingMessageTransport>(std::make_unique<ServerMessagePackDecoder>(std::move(input)),
                                                              std::make_unique<ServerMessagePackEncoder>(std::move(output)),
                                                              debugLogOn() ? TransportLogger([](const std::string& line) { log(line); })
                                                                           : TransportLogger());
  return std::make_unique<Server>(std::move(transport));
}

Server::Server(std::shared_ptr<MessageTransport> transport) : transport_(std::move(transport)) {}

Server::~Server() {
  // The join comes when `executor_` itself is destroyed. It is declared last in the class and so
  // is the first member to go, while `transport_`, which queued tasks reach through `this`, is
  // still alive. Moving its declaration up would break that.
  executor_.shutdown();
  // The worker ends its queued tasks before the evaluators and processes go.
}

void Server::start() {
  // Creating and closing evaluators happen inside these handlers, but evaluations are only queued
  // from them, so a long evaluation does not hold up the reading of later messages. The type is
  // tested before each cast, because a static cast checks nothing itself.
  transport_->start(
      [this](const MessagePtr& message) {
        if (message->type() == Message::Type::CLOSE_EVALUATOR) {
          handleCloseEvaluator(static_cast<const CloseEvaluator&>(*message));
          return;
        }
        throw ProtocolException("Unexpected incoming one-way message: " + message->toString());
      },
      [this](const MessagePtr& message) {
        if (message->type() == Message::Type::CREATE_EVALUATOR_REQUEST) {
          handleCreateEvaluator(static_cast<const CreateEvaluatorRequest&>(*message));
        } else if (message->type() == Message::Type::EVALUATE_REQUEST) {
          // Passed as a shared pointer, not as a reference, because the queued task still needs
          // the request after this handler has returned.
          handleEvaluate(std::static_pointer_cast<const EvaluateRequest>(message));
        } else {
          throw ProtocolException("Unexpected incoming request message: " + message->toString());
        }
      });
}

void Server::close() {
  closeQuietly(*transport_);
  std::unordered_map<int64_t, std::shared_ptr<core::Evaluator>> evaluators;
  {
    std::lock_guard lock(lock_);
    // Copied so that the closing below runs without `lock_`, which the handlers need too. The
    // copied pointers keep the evaluators alive until their close has returned, and a close that
    // fails does not stop the next one.
    evaluators = evaluators_;
  }
  for (auto& [id, evaluator] : evaluators) closeQuietly(*evaluator);
  executor_.shutdown();
}

void Server::handleCreateEvaluator(const CreateEvaluatorRequest& request) {
  // The unsigned 64-bit random value is converted to signed, so an id may be negative. It is drawn
  // before the build because the logger, the client readers and the external processes are all
  // tied to it.
  int64_t evaluatorId = static_cast<int64_t>(evaluatorIds_());
  CreateEvaluatorResponse response(request.requestId(), std::nullopt, std::nullopt);
  std::shared_ptr<core::Evaluator> evaluator;
  // A build can fail after `getExternalProcess` has registered processes under this id; a time-out
  // out of range, for one, is found only after the readers are made. The failure path has to close
  // them, since the client never learns the id and cannot ask for it.
  try {
    evaluator = createEvaluator(request, evaluatorId);
  } catch (const std::exception& e) {
    // Any setting the evaluator cannot be built with is the client's to hear about; the
    // service and its other evaluators go on.
    closeExternalProcesses(evaluatorId);
    response.error = messageOf(e);
    transport_->send(std::make_shared<CreateEvaluatorResponse>(response));
    return;
  }
  {
    std::lock_guard lock(lock_);
    evaluators_[evaluatorId] = evaluator;
  }
  // The response carries either an id or an error, not both: the failure path has already returned
  // by here.
  response.evaluatorId = evaluatorId;
  transport_->send(std::make_shared<CreateEvaluatorResponse>(response));
}

void Server::handleEvaluate(const std::shared_ptr<const EvaluateRequest>& request) {
  std::shared_ptr<core::Evaluator> evaluator;
  {
    std::lock_guard lock(lock_);
    auto it = evaluators_.find(request->evaluatorId);
    // This pointer is shared with the queued task, so an evaluator that the client closes while an
    // evaluation waits is still a live object when the task runs.
    if (it != evaluators_.end()) evaluator = it->second;
  }
  EvaluateResponse base(request->requestId(), request->evaluatorId, std::nullopt, std::nullopt);
  if (!evaluator) {
    base.error = "Evaluator with ID " + std::to_string(request->evaluatorId) + " was not found.";
    // Sent at once from the reading thread, so this error can overtake the answers to evaluations
    // requested earlier.
    transport_->send(std::make_shared<EvaluateResponse>(base));
    return;
  }
  // `mutable` lets the task fill in its own copy of `base` and move it out at the end.
  executor_.execute([this, request, evaluator, base]() mutable {
    try {
      core::ModuleSource source{request->moduleUri, request->moduleText};
      // An absent expression becomes `module`; one that is present but empty is passed on as it
      // is.
      std::vector<uint8_t> bytes = evaluator->evaluateExpressionVylBinary(source, request->expr.value_or("module"));
      base.result.emplace(bytes.begin(), bytes.end());
    } catch (const core::VylBugException& e) {
      // The colon is added only when there is text: `boom` gives `org.vyl.core.VylBugException:
      // boom`, an empty message the bare name. Handlers are tried in order, so the general one
      // must stay last.
      base.error = std::string("org.vyl.core.VylBugException") + (e.message().empty() ? "" : ": " + e.message());
    } catch (const core::VylException& e) {
      // The whole report: a value it shows may hold U+0000, where `what()` would cut it short.
      base.error = e.message();
    } catch (const std::exception& e) {
      // Every evaluation is answered, so that no client waits for ever.
      base.error = "org.vyl.core.VylBugException: " + messageOf(e);
    }
    try {
      // Moved: a result can be large, and a copy of it would stand beside the frame it is written to.
      transport_->send(std::make_shared<EvaluateResponse>(std::move(base)));
    } catch (const std::exception& e) {
      // The answer itself could not be sent, so the log is the only place left for the failure.
      // Letting it out of the task would end the process.
      log(e.what());
    }
  });
}

// The evaluator leaves the map before it is closed, so a later evaluate request for the id is
// answered as not found. Evaluations already queued stay in the queue and hold their own pointer.
void Server::handleCloseEvaluator(const CloseEvaluator& message) {
  std::shared_ptr<core::Evaluator> evaluator;
  {
    std::lock_guard lock(lock_);
    auto it = evaluators_.find(message.evaluatorId);
    if (it != evaluators_.end()) {
      evaluator = it->second;
      evaluators_.erase(it);
    }
  }
  // A one-way message has no response that could carry an error, so an unknown id, such as that of
  // a repeated close, is only logged.
  if (!evaluator) {
    log("Ignoring close request for unknown evaluator ID `" + std::to_string(message.evaluatorId) + "`.");
    return;
  }
  // Both closes run without `lock_`, the evaluator before the processes its readers use.
  evaluator->close();
  closeExternalProcesses(message.evaluatorId);
}

// Moving the processes out and erasing the entry under the lock means that a second call for the
// same id finds nothing and returns. An evaluator without external readers has no entry either.
void Server::closeExternalProcesses(int64_t evaluatorId) {
  std::map<ExternalReader, std::shared_ptr<ExternalReaderProcessImpl>> processes;
  {
    std::lock_guard lock(lock_);
    auto it = externalReaderProcesses_.find(evaluatorId);
    if (it == externalReaderProcesses_.end()) return;
    processes = std::move(it->second);
    externalReaderProcesses_.erase(it);
  }
  for (auto& [reader, process] : processes) process->close();
}

// Keeps one process for each pair of evaluator and reader. Two schemes, or a module and a resource
// reader, whose `ExternalReader` values compare equal share it, while another evaluator gets its
// own. `[]` creates a missing entry as null, and it is filled before the lock is released, so
// concurrent callers get the same process.
std::shared_ptr<ExternalReaderProcessImpl> Server::getExternalProcess(int64_t evaluatorId, const ExternalReader& reader) {
  std::lock_guard lock(lock_);
  auto& processes = externalReaderProcesses_[evaluatorId];
  auto& process = processes[reader];
  if (!process) process = std::make_shared<ExternalReaderProcessImpl>(reader);
  return process;
}

std::shared_ptr<core::Evaluator> Server::createEvaluator(const CreateEvaluatorRequest& request, int64_t evaluatorId) {
  // Argument errors raised while the settings are applied become a `ProtocolException` below.
  // Other exceptions pass through unchanged to `handleCreateEvaluator`, which answers those as
  // well.
  try {
    std::vector<std::filesystem::path> modulePaths = request.modulePaths.value_or(std::vector<std::filesystem::path>{});
    core::EvaluatorBuilder builder = core::EvaluatorBuilder::unconfigured();
    builder.setStackFrameTransformer(core::StackFrameTransformers::defaults());
    builder.setColor(false);

    // The proxy goes to this evaluator's own client only: one client's settings never reach
    // the evaluators of another request.
    core::http::HttpClientBuilder http;
    if (const auto& settings = request.http) {
      if (settings->proxy) http.setProxy(settings->proxy->address, settings->proxy->noProxy.value_or(std::vector<std::string>{}));
      if (settings->caCertificates) {
        http.addCertificates(std::make_shared<const std::vector<uint8_t>>(settings->caCertificates->begin(),
                                                                          settings->caCertificates->end()));
      }
      if (settings->rewrites) http.setRewritesInOrder(*settings->rewrites);
      if (settings->headers) http.setHeaders(*settings->headers);
    }
    builder.setHttpClient(http.buildLazily());

    core::SecurityManagers::StandardBuilder security;
    auto compile = [](const std::vector<std::string>& texts) {
      std::vector<core::UriPattern> patterns;
      for (const std::string& text : texts) patterns.push_back(core::UriPattern::compile(text));
      return patterns;
    };
    // An absent list leaves the builder's own setting in place; a list that is present but empty
    // replaces it with no patterns at all.
    if (request.allowedModules) security.setAllowedModules(compile(*request.allowedModules));
    if (request.allowedResources) security.setAllowedResources(compile(*request.allowedResources));
    security.setRootDir(request.rootDir);
    builder.setSecurityManager(security.build());

    builder.setLogger(std::make_shared<ClientLogger>(evaluatorId, transport_));
    // One resolver serves both the module keys and the resource readers, so both look along the
    // same paths.
    auto modulePathResolver = std::make_shared<core::module::ModulePathResolver>(modulePaths);
    builder.addModuleKeyFactories(createModuleKeyFactories(request, evaluatorId, modulePathResolver));
    builder.addResourceReaders(createResourceReaders(request, evaluatorId, modulePathResolver));
    if (request.env) builder.setEnvironmentVariables(*request.env);
    if (request.properties) builder.setExternalProperties(*request.properties);
    if (request.timeout) {
      // The evaluator counts its time-out in nanoseconds; more seconds than those can hold
      // could not be scheduled, and converting them would overflow.
      int64_t seconds = request.timeout->count();
      // The division gives 9223372036: that many seconds still fit in nanoseconds, and 9223372037
      // would not. The lower bound is tested against `-kLimit` rather than by negating `seconds`,
      // which would overflow for the smallest value.
      constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000000000;
      if (seconds > kLimit || seconds < -kLimit) {
        throw ProtocolException("A time-out of " + std::to_string(seconds) + " seconds is too large.");
      }
      builder.setTimeout(std::chrono::duration_cast<std::chrono::nanoseconds>(*request.timeout));
    } else {
      builder.setTimeout(std::nullopt);
    }
    builder.setModuleCacheDir(request.cacheDir);
    // The top project is given no package URI; local dependencies bring their own as the recursion
    // goes down.
    if (request.project) {
      core::DeclaredDependencies dependencies =
          buildDeclaredDependencies(request.project->projectFileUri, request.project->dependencies, std::nullopt);
      log("Got dependencies: " + dependencies.toString());
      builder.setProjectDependencies(std::move(dependencies));
    }
    builder.setOutputFormat(request.outputFormat);
    if (request.traceMode) builder.setTraceMode(*request.traceMode);
    return std::shared_ptr<core::Evaluator>(builder.build());
  } catch (const std::invalid_argument& e) {
    std::string message = messageOf(e);
    // An exception without text would leave the client with an empty error, so its type name
    // stands in.
    if (message.empty()) message = std::string("Failed to create an evalutor. ") + typeid(e).name();
    // The original exception goes along as the cause.
    throw ProtocolException(message, std::current_exception());
  }
}

// Remote dependencies first, then the local ones, each in the request's order; a package URI
// that does not parse fails with its syntax error.
core::DeclaredDependencies Server::buildDeclaredDependencies(const core::util::Uri& projectFileUri,
                                                             const Dependencies& dependencies,
                                                             const std::optional<core::util::Uri>& packageUri) {
  // Because of the two passes, a remote package URI that does not parse is reported before any
  // local project at this level is entered, even if the local one is listed first.
  core::DeclaredDependencies result;
  for (const auto& [name, dependency] : dependencies) {
    if (dependency.type != DependencyType::REMOTE) continue;
    result.remoteDependencies.emplace_back(
        name, core::packages::RemoteDependency{core::packages::PackageUri(dependency.packageUri), dependency.checksums});
  }
  for (const auto& [name, dependency] : dependencies) {
    if (dependency.type != DependencyType::LOCAL) continue;
    // A `LOCAL` entry must have `project` set; `unpackDependencies` sets both together.
    const Project& project = *dependency.project;
    result.localDependencies.emplace_back(
        name, std::make_shared<const core::DeclaredDependencies>(
                  buildDeclaredDependencies(project.projectFileUri, project.dependencies, project.packageUri)));
  }
  result.projectFileUri = projectFileUri;
  if (packageUri) result.myPackageUri = core::packages::PackageUri(*packageUri);
  return result;
}

std::vector<std::shared_ptr<core::module::ModuleKeyFactory>> Server::createModuleKeyFactories(
    const CreateEvaluatorRequest& request, int64_t evaluatorId,
    const std::shared_ptr<core::module::ModulePathResolver>& modulePathResolver) {
  std::vector<std::shared_ptr<core::module::ModuleKeyFactory>> factories;
  // One factory serves all the client's module readers, so an empty list adds nothing, just like
  // an absent one.
  if (request.clientModuleReaders && !request.clientModuleReaders->empty()) {
    factories.push_back(std::make_shared<ClientModuleKeyFactory>(*request.clientModuleReaders, transport_, evaluatorId));
  }
  if (request.externalModuleReaders) {
    // The map is sorted by scheme, so these factories follow that order and not the order on the
    // wire.
    for (const auto& [scheme, reader] : *request.externalModuleReaders) {
      factories.push_back(F::externalProcess(scheme, getExternalProcess(evaluatorId, reader), evaluatorId));
    }
  }
  // The built-in factories come after the client's and the external ones; `createResourceReaders`
  // does the reverse and starts with its built-in readers.
  for (auto& f : {F::standardLibrary(), F::file(), F::modulePath(modulePathResolver), F::pkg(), F::projectPackage(),
                  F::http(), F::genericUrl()}) {
    factories.push_back(f);
  }
  return factories;
}

std::vector<std::shared_ptr<core::resource::ResourceReader>> Server::createResourceReaders(
    const CreateEvaluatorRequest& request, int64_t evaluatorId,
    const std::shared_ptr<core::module::ModulePathResolver>& modulePathResolver) {
  std::vector<std::shared_ptr<core::resource::ResourceReader>> readers = {
      R::environmentVariable(), R::externalProperty(), R::file(), R::http(), R::https(), R::pkg(), R::projectPackage(),
      R::modulePath(modulePathResolver)};
  if (request.externalResourceReaders) {
    for (const auto& [scheme, reader] : *request.externalResourceReaders) {
      readers.push_back(R::externalProcess(scheme, getExternalProcess(evaluatorId, reader), evaluatorId));
    }
  }
  if (request.clientResourceReaders) {
    for (const auto& spec : *request.clientResourceReaders) {
      // Each resource reader gets a resolver of its own, unlike the module readers, which share
      // one factory.
      readers.push_back(R::externalResolver(spec, std::make_shared<ExternalResourceResolverImpl>(transport_, evaluatorId)));
    }
  }
  return readers;
}

}  // namespace vyl::server
