// `Server`: evaluators for one client over a transport: the read loop's handlers, the evaluation worker, closing.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/evaluator.h"
#include "core/evaluator_builder.h"
#include "core/module/module_key.h"
#include "core/resource/resource.h"
#include "server/external_reader_process_impl.h"
#include "server/server_messages.h"

namespace vyl::core::module {
class ModulePathResolver;
}

namespace vyl::server {

// One worker thread, started with the first task, running tasks in arrival order. After
// `shutdown` it takes no new task; those it holds still run, and destruction waits for them.
class SingleThreadExecutor {
 public:
  ~SingleThreadExecutor();
  void execute(std::function<void()> task);
  void shutdown();

 private:
  void run();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool shutdown_ = false;
  std::thread thread_;
};

// The server's debug log: one line "[vyl-server] <text>" on standard error when VYL_DEBUG is
// exactly "1" (read at every call).
void log(const std::string& text);

// Closes `closable`; a failure is logged, not raised.
template <class C>
void closeQuietly(C& closable) {
  try {
    closable.close();
  } catch (const std::exception& e) {
    log(e.what());
  }
}

class Server {
 public:
  // A server over the streams (the `server` command passes standard input and output).
  static std::unique_ptr<Server> stream(std::shared_ptr<InputStream> input, std::shared_ptr<OutputStream> output);

  explicit Server(std::shared_ptr<MessageTransport> transport);
  ~Server();

  // Runs the read loop on the calling thread until the input ends or the transport closes.
  void start();
  // Closes the transport and every evaluator, and shuts the worker down.
  void close();

 private:
  void handleCreateEvaluator(const CreateEvaluatorRequest& request);
  void handleEvaluate(const std::shared_ptr<const EvaluateRequest>& request);
  void handleCloseEvaluator(const CloseEvaluator& message);

  // A rejected setting (an argument error) is a ProtocolException with its message.
  std::shared_ptr<core::Evaluator> createEvaluator(const CreateEvaluatorRequest& request, int64_t evaluatorId);
  std::vector<std::shared_ptr<core::module::ModuleKeyFactory>> createModuleKeyFactories(
      const CreateEvaluatorRequest& request, int64_t evaluatorId,
      const std::shared_ptr<core::module::ModulePathResolver>& modulePathResolver);
  std::vector<std::shared_ptr<core::resource::ResourceReader>> createResourceReaders(
      const CreateEvaluatorRequest& request, int64_t evaluatorId,
      const std::shared_ptr<core::module::ModulePathResolver>& modulePathResolver);
  static core::DeclaredDependencies buildDeclaredDependencies(const core::util::Uri& projectFileUri,
                                                              const Dependencies& dependencies,
                                                              const std::optional<core::util::Uri>& packageUri);
  std::shared_ptr<ExternalReaderProcessImpl> getExternalProcess(int64_t evaluatorId, const ExternalReader& reader);
  void closeExternalProcesses(int64_t evaluatorId);

  std::shared_ptr<MessageTransport> transport_;
  std::mutex lock_;
  std::unordered_map<int64_t, std::shared_ptr<core::Evaluator>> evaluators_;
  std::unordered_map<int64_t, std::map<ExternalReader, std::shared_ptr<ExternalReaderProcessImpl>>>
      externalReaderProcesses_;
  std::mt19937_64 evaluatorIds_{std::random_device{}()};
  SingleThreadExecutor executor_;
};

}  // namespace vyl::server
