// Starting the reader program (argument vector, no shell), its receive thread, the per-scheme spec queries, closing.
#include "server/external_reader_process_impl.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime/error_messages.h"
#include "core/util/string_utils.h"
#include "server/external_reader_messages.h"
#include "server/external_resolvers.h"
#include "server/server_codec.h"
#include "server/server_messages.h"

extern char** environ;

namespace vyl::server {

using core::module::ExternalReaderProcessException;
using core::runtime::ErrorMessages;
using T = Message::Type;

ExternalReaderProcessImpl::ExternalReaderProcessImpl(core::evaluatorSettings::ExternalReader spec)
    : spec_(std::move(spec)) {
  if (debugLogOn()) logPrefix_ = "[vyl-core][external-process][" + spec_.executable + "] ";
}

ExternalReaderProcessImpl::~ExternalReaderProcessImpl() { close(); }

namespace {

// One line on standard error, written whole: a message's text form may hold U+0000.
void writeLine(const std::string& line) { writeStandardError(line + "\n"); }

// The setting as the report of a failed conversation names it. The report is shown whatever
// the debug setting, so credentials among the arguments are hidden, as in the debug lines.
std::string settingText(const core::evaluatorSettings::ExternalReader& spec) {
  core::evaluatorSettings::ExternalReader shown = spec;
  shown.arguments = redactedArguments(spec.arguments);
  return shown.toString();
}

}  // namespace

void ExternalReaderProcessImpl::log(const std::string& message) const {
  if (logPrefix_) writeLine(*logPrefix_ + message);
}

bool ExternalReaderProcessImpl::isAlive() {
  if (pid_ <= 0 || exited_) return false;
  int status;
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_ || (done < 0 && errno == ECHILD)) exited_ = true;
  return !exited_;
}

std::shared_ptr<MessageTransport> ExternalReaderProcessImpl::getTransport() {
  std::lock_guard lock(lock_);
  if (closed_) throw std::logic_error("External reader process has already been closed.");
  if (pid_ > 0) {
    if (isAlive()) return transport_;
    throw ExternalReaderProcessException(ErrorMessages::create("externalReaderAlreadyTerminated"));
  }
  start();
  return transport_;
}

void ExternalReaderProcessImpl::start() {
  // The platform takes each word as a C string: a NUL byte would silently run a shorter name or
  // pass shorter arguments than the setting says.
  auto hasNul = [](const std::string& word) { return word.find('\0') != std::string::npos; };
  if (hasNul(spec_.executable) || (spec_.arguments && std::any_of(spec_.arguments->begin(), spec_.arguments->end(), hasNul)) ||
      (spec_.workingDir && hasNul(*spec_.workingDir))) {
    std::string message = "Cannot run program \"" + core::util::StringUtils::showNul(spec_.executable) +
                          "\": invalid null character in command";
    throw ExternalReaderProcessException(message, std::make_exception_ptr(core::util::IoError(message)));
  }
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) {
    throw ExternalReaderProcessException(std::string("Cannot create a pipe: ") + std::strerror(errno));
  }
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    int error = errno;
    ::close(toChild[0]);
    ::close(toChild[1]);
    throw ExternalReaderProcessException(std::string("Cannot create a pipe: ") + std::strerror(error));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  if (spec_.workingDir) posix_spawn_file_actions_addchdir_np(&actions, spec_.workingDir->c_str());
  // The child gets the argument vector as it stands: no shell, no splitting, no expansion.
  std::vector<char*> argv;
  argv.push_back(spec_.executable.data());
  if (spec_.arguments) {
    for (std::string& a : *spec_.arguments) argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, spec_.executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (rc != 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    std::string message = "Cannot run program \"" + spec_.executable + "\"" +
                          (spec_.workingDir ? " (in directory \"" + *spec_.workingDir + "\")" : std::string()) +
                          ": " + std::strerror(rc);
    throw ExternalReaderProcessException(message, std::make_exception_ptr(core::util::IoError(message)));
  }
  pid_ = pid;
  exited_ = false;
  childOutput_ = std::make_shared<FdInputStream>(fromChild[0], true);
  childInput_ = std::make_shared<FdOutputStream>(toChild[1], true, true);
  transport_ = std::make_shared<EncodingMessageTransport>(
      std::make_unique<ExternalReaderMessagePackDecoder>(childOutput_),
      std::make_unique<ExternalReaderMessagePackEncoder>(childInput_),
      logPrefix_ ? TransportLogger([this](const std::string& line) { log(line); }) : TransportLogger());
  receiveThread_ = std::thread([this, transport = transport_] { runTransport(transport); });
}

void ExternalReaderProcessImpl::runTransport(std::shared_ptr<MessageTransport> transport) {
  // The report is written before the requests still waiting fail: a caller that gives up on
  // this reader (and ends the program) must not overtake it.
  auto report = [this](const std::exception_ptr& failure) {
    if (closed_) return;  // closing cut the conversation short
    std::string line = "Exception in thread \"ExternalReaderProcessImpl rxThread for " + settingText(spec_) + "\"";
    try {
      std::rethrow_exception(failure);
    } catch (const ProtocolException& e) {
      line += ": " + e.message();
    } catch (const std::exception& e) {
      line += std::string(": ") + e.what();
    } catch (...) {
    }
    writeLine(line);
  };
  try {
    transport->start(
        [](const MessagePtr& m) { throw ProtocolException("Unexpected incoming one-way message: " + m->toString()); },
        [](const MessagePtr& m) { throw ProtocolException("Unexpected incoming request message: " + m->toString()); },
        report);
  } catch (...) {
    // Reported above; the requests still waiting were failed by the transport, and the reader
    // is not heard any more.
  }
}

std::shared_ptr<core::module::ExternalModuleResolver> ExternalReaderProcessImpl::getModuleResolver(int64_t evaluatorId) {
  return std::make_shared<ExternalModuleResolverImpl>(getTransport(), evaluatorId);
}

std::shared_ptr<core::module::ExternalResourceResolver> ExternalReaderProcessImpl::getResourceResolver(
    int64_t evaluatorId) {
  return std::make_shared<ExternalResourceResolverImpl>(getTransport(), evaluatorId);
}

template <class Response, class Spec>
std::optional<Spec> ExternalReaderProcessImpl::askSpec(AnswerCache<std::string, std::optional<Spec>>& specs,
                                                       Message::Type requestType, const std::string& scheme) {
  return specs.get(
      scheme, ids_,
      [&](int64_t requestId, MessageTransport::ResponseHandler handler) {
        getTransport()->send(std::make_shared<ExternalReaderMessages::InitializeReaderRequest>(requestType, requestId, scheme),
                             std::move(handler));
      },
      [](const MessagePtr& response) {
        const auto* r = dynamic_cast<const Response*>(response.get());
        if (!r) throw ProtocolException("unexpected response");
        return r->spec();
      });
}

std::optional<core::module::ModuleReaderSpec> ExternalReaderProcessImpl::getModuleReaderSpec(const std::string& scheme) {
  return askSpec<ExternalReaderMessages::InitializeModuleReaderResponse>(moduleSpecs_, T::INITIALIZE_MODULE_READER_REQUEST,
                                                                        scheme);
}

std::optional<core::module::ResourceReaderSpec> ExternalReaderProcessImpl::getResourceReaderSpec(
    const std::string& scheme) {
  return askSpec<ExternalReaderMessages::InitializeResourceReaderResponse>(
      resourceSpecs_, T::INITIALIZE_RESOURCE_READER_REQUEST, scheme);
}

void ExternalReaderProcessImpl::close() {
  std::thread receiver;
  {
    std::lock_guard lock(lock_);
    if (closed_) return;
    closed_ = true;
    if (transport_ && isAlive()) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
      // A reader that takes in no more input leaves a request's write waiting, with the
      // encoder held; the close message would queue behind it for ever. Writes still waiting
      // when the wait for the exit is over are given up, and the process is killed.
      childInput_->giveUpAt(deadline);
      try {
        transport_->send(std::make_shared<ExternalReaderMessages::CloseExternalProcess>());
        while (isAlive() && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      } catch (...) {
      }
    }
    if (pid_ > 0 && isAlive()) {
      ::kill(pid_, SIGKILL);
      int status;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      exited_ = true;
    }
    if (transport_) transport_->close();
    // The receive loop ends now even when a child of the reader still holds its output open.
    if (childOutput_) childOutput_->interrupt();
    receiver = std::move(receiveThread_);
  }
  if (receiver.joinable()) receiver.join();
}

}  // namespace vyl::server
