// The evaluator: resolves, loads and reads modules in its context and turns every failure into a `VylException`.
#include "core/evaluator_impl.h"
#include "core/test/test_runner.h"
#include "core/command/command_spec_parser.h"

#include <stdexcept>

#include "core/ast/internal/to_string_node.h"
#include "core/ast/node_arena.h"
#include "core/packages/package_services.h"
#include "core/packages/project_dependencies.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/identifier.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/resource_manager.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/module/external_reader.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_value_renderer.h"
#include "core/runtime/vm_vyl_binary_encoder.h"
#include "core/stdlib/vyl_converter.h"
#include "core/util/io_errors.h"
#include "core/value_exporter.h"
#include "core/util/io_utils.h"
#include "core/vyl_exception.h"

namespace vyl::core {

using runtime::MemberKey;
using runtime::Ref;
using runtime::Value;
using runtime::VmExceptionBuilder;
using runtime::VmTyped;
using runtime::VmUtils;

namespace {

// Raised by an evaluate call on a closed evaluator, before anything is evaluated.
class EvaluatorClosedError : public std::logic_error {
 public:
  // A type of its own lets `FileOutputImpl::getBytes` pick out this one failure and reword it.
  // `doEvaluate` throws it ahead of its own `try`, so that call does not map it to a
  // `VylException`.
  EvaluatorClosedError() : std::logic_error("The evaluator has been closed.") {}
};

// The evaluator whose evaluation runs on this thread: a file's bytes asked for from inside it
// (a command writing its files) are read in that evaluation, not in a call of their own.
thread_local const EvaluatorImpl* evaluatingHere = nullptr;

// Copies the bytes out, so the result no longer depends on the VM value once the context is left.
// Callers run this inside an evaluation of the evaluator.
std::vector<uint8_t> readBytesMember(runtime::VmObjectLike* object) {
  Value value = VmUtils::readMember(object, MemberKey(runtime::Identifier::BYTES_PROPERTY));
  auto* bytes = value.dyn<runtime::VmBytes>();
  if (!bytes) throw VmExceptionBuilder().bug("`bytes` of an output is not a `Bytes` value.").build();
  return {bytes->bytes().begin(), bytes->bytes().end()};
}

// The text leaves the VM as a UTF-8 copy. Another type of value is told as an internal bug, not as
// the user's error.
std::string readText(runtime::VmTyped* module) {
  Value text = VmUtils::readTextProperty(VmUtils::readModuleOutput(module));
  if (!text.isString()) throw VmExceptionBuilder().bug("`text` of an output is not a `String`.").build();
  return text.asString()->toUtf8();
}

}  // namespace

// One `output.files` entry: the evaluator keeps the file object, the entry keeps its index.
class FileOutputImpl final : public FileOutput {
 public:
  // The weak pointer does not keep the evaluator going. It expires when `closeContext` resets
  // `self_`, which is how an entry held for long learns that its file object is gone.
  FileOutputImpl(std::weak_ptr<EvaluatorImpl*> evaluator, size_t index) : evaluator_(std::move(evaluator)), index_(index) {}
  std::vector<uint8_t> getBytes() override;

 private:
  std::weak_ptr<EvaluatorImpl*> evaluator_;
  size_t index_;
};

EvaluatorImpl::EvaluatorImpl(StackFrameTransformer transformer, bool color,
                             std::shared_ptr<SecurityManager> securityManager,
                             std::shared_ptr<http::HttpClient> httpClient, std::shared_ptr<Logger> logger,
                             std::vector<std::shared_ptr<module::ModuleKeyFactory>> factories,
                             std::vector<std::shared_ptr<resource::ResourceReader>> readers,
                             std::map<std::string, std::string> environmentVariables,
                             std::map<std::string, std::string> externalProperties,
                             std::optional<std::chrono::nanoseconds> timeout,
                             std::optional<std::filesystem::path> moduleCacheDir,
                             std::optional<DeclaredDependencies> projectDependencies,
                             std::optional<std::string> outputFormat, runtime::TraceMode traceMode,
                             bool powerAssertionsEnabled)
    : frameTransformer_(std::move(transformer)),
      color_(color),
      securityManager_(std::move(securityManager)),
      moduleResolver_(std::make_shared<runtime::ModuleResolver>(std::move(factories))),
      logger_(std::make_shared<BufferedLogger>(std::move(logger))),
      timeout_(timeout) {
  // Copied here because `projectDependencies` is moved from a few lines below.
  // `normalizeModuleSource` needs the URI later.
  if (projectDependencies) projectFileUri_ = projectDependencies->projectFileUri;
  auto resourceManager = std::make_shared<runtime::ResourceManager>(securityManager_, std::move(readers));
  // Receives copies of the HTTP client and the cache directory. The originals are moved into the
  // context holder below, so this call must come first.
  packageResolver_ = packages::PackageResolver::getInstance(securityManager_, httpClient, moduleCacheDir);
  std::shared_ptr<packages::ProjectDependencies> projectManager;
  if (projectDependencies) {
    // The project dependencies get raw pointers to the resolver, the security manager and the
    // package resolver. These must outlive them, which is why the evaluator and the context holder
    // keep shared ownership of all three.
    projectManager = std::make_shared<packages::ProjectDependencies>(std::move(*projectDependencies), moduleResolver_.get(),
                                                                     securityManager_.get(), packageResolver_.get());
  }
  // The lambda captures the parameters by reference and moves several of them into the holder, so
  // code placed after this call must not use them.
  context_ = VmUtils::createContext([&] {
    runtime::VmContext::get().initialize(std::make_unique<runtime::VmContext::Holder>(
        frameTransformer_, securityManager_, std::move(httpClient), moduleResolver_, resourceManager, logger_,
        std::move(environmentVariables), externalProperties, std::move(moduleCacheDir), std::move(outputFormat),
        packageResolver_, std::move(projectManager), traceMode, powerAssertionsEnabled));
  });
  // Exists exactly when a time-out is set, which lets `doEvaluate` test `timeout_` and then use
  // the scheduler without a check of its own.
  if (timeout_) timeoutScheduler_ = std::make_unique<TimeoutScheduler>();
}

EvaluatorImpl::~EvaluatorImpl() {
  close();
  timeoutScheduler_.reset();  // joins the thread while everything its task may touch is alive
}

// The answer can be outdated as soon as the lock is released. A caller that goes on to evaluate
// must still expect `EvaluatorClosedError`, as `FileOutputImpl::getBytes` does.
bool EvaluatorImpl::isClosed() const {
  std::lock_guard lock(stateMutex_);
  return closed_;
}

void EvaluatorImpl::close() {
  {
    std::lock_guard lock(stateMutex_);
    // The first call does the work; later calls skip to the join at the end, so closing twice is
    // harmless.
    if (!closed_) {
      closed_ = true;
      if (timeoutScheduler_) timeoutScheduler_->shutdown();
      // Decides who closes the context. With an evaluation inside it, the context is just
      // cancelled here and the outermost `doEvaluate` closes it on its way out; otherwise nobody
      // is inside and it can go at once.
      if (running_) {
        context_->cancel();  // the evaluating thread sees it at its next call or loop, and closes
      } else {
        closeContext();
      }
      idle_.notify_all();  // calls waiting for their turn find the evaluator closed
    }
  }
  // Outside the lock: a task that is firing takes it in its own `close`. On the time-out
  // thread itself (the task closing the evaluator) this waits for nothing.
  if (timeoutScheduler_) timeoutScheduler_->join();
}

// Both callers hold `stateMutex_`. The flag makes the work happen once, whether it is reached from
// `close` or from the end of an evaluation.
void EvaluatorImpl::closeContext() {
  if (contextClosed_) return;
  contextClosed_ = true;
  // Lets the weak pointers of the file outputs expire before their objects are dropped, so a later
  // `getBytes` reports that the evaluator is gone.
  self_.reset();
  {
    runtime::VmContext::Enter enter(*context_);
    // The file objects are values of this context, so they are released while it is entered and
    // before it is closed.
    fileObjects_.clear();
  }
  context_->close();
  try {
    packageResolver_->close();
  } catch (const std::exception&) {  // a failure to release cached archives loses nothing
  }
}

// Every evaluation passes through here, except file reads made inside a running one. It waits for
// its turn, starts the timer, runs `supplier` in the entered context, maps a failure, gives the
// turn back and rethrows last. `supplier` must copy out what it needs, as the context may be
// closed by the time this returns.
void EvaluatorImpl::doEvaluate(const std::function<void()>& supplier) {
  bool wasRunning;  // a call from inside this evaluator's running evaluation, which goes on after it
  {
    // A call made while another thread's call is inside the context (the files of one output
    // read on several threads) waits for it: two calls in one context at once would share its
    // values, caches and node arena without any synchronisation. A call made on the thread of
    // the running evaluation itself (a host callback) cannot wait for that evaluation to end.
    std::unique_lock lock(stateMutex_);
    idle_.wait(lock, [&] { return !running_ || closed_ || evaluatingHere == this; });
    // Tested after the wait, because closing the evaluator also ends the wait.
    if (closed_) throw EvaluatorClosedError();
    // The outermost call saves false and a nested call saves true. Restoring the saved value lets
    // the nested call end without giving away the turn of the outer one.
    wasRunning = running_;
    running_ = true;
  }
  logger_->clear();
  std::shared_ptr<TimeoutScheduler::Task> task;
  if (timeout_) {
    // The conversion drops fractions of a millisecond: 1,500,000 ns becomes 1 ms.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*timeout_);
    // A time-out closes the whole evaluator, not just this call: the evaluation is cancelled and
    // later calls fail as closed.
    task = timeoutScheduler_->schedule(ms, [this] { close(); });
  }
  // Failures are kept here instead of being thrown at once, so that the task is forgotten, the
  // turn given back and a closed context released on success and failure alike.
  std::exception_ptr failure;
  try {
    // `evaluatingHere` is set inside the lambda, so it is set on whichever thread runs the
    // evaluation. `Here` restores the previous evaluator, which matters when one evaluator is
    // called during another's evaluation.
    runtime::StackGuard::runWithLargeStack([&] {
      struct Here {
        const EvaluatorImpl* previous = evaluatingHere;
        explicit Here(const EvaluatorImpl* e) { evaluatingHere = e; }
        ~Here() { evaluatingHere = previous; }
      } here{this};
      runtime::VmContext::Enter enter(*context_);
      // A nested call may build an arena of its own. Moving the outer one aside keeps the nodes of
      // the expression still being evaluated alive until they are put back.
      std::unique_ptr<ast::NodeArena> outerNodes = std::move(expressionNodes_);
      try {
        supplier();
      } catch (...) {
        // Mapped at this point, with the context still entered and this call's nodes still in
        // place, because the report is made from them.
        failure = mapFailure(std::current_exception(), task.get());
      }
      // The value is used and a failure's report made (its trace points into the nodes).
      expressionNodes_ = std::move(outerNodes);
    });
    // An evaluation can finish just as the timer fires. The evaluator is then already being
    // closed, so the call is told as timed out even though it has a result.
    if (!failure) {
      try {
        handleTimeout(task.get());
      } catch (...) {
        failure = std::current_exception();
      }
    }
  } catch (...) {
    // Catches what is thrown outside the inner `try`, such as a failure to enter the context. It
    // is rethrown below without being mapped.
    failure = std::current_exception();
  }
  if (task) timeoutScheduler_->forget(task);
  {
    std::lock_guard lock(stateMutex_);
    running_ = wasRunning;
    // When `close` ran during the evaluation it left the context to this point. A nested call
    // leaves it alone, since the outer evaluation is still inside.
    if (closed_ && !wasRunning) closeContext();
  }
  // Comes after `running_` is restored, since the waiting calls test it on waking. After a nested
  // call they find it still true and wait on.
  idle_.notify_all();
  if (failure) std::rethrow_exception(failure);
}

// Returns the exception to report instead of throwing it. The specific types are caught before
// `std::exception`, so that the general handler does not turn a VM error or a finished
// `VylException` into a bug report. A null `task` skips the time-out checks.
std::exception_ptr EvaluatorImpl::mapFailure(std::exception_ptr failure, TimeoutScheduler::Task* task) {
  auto timeoutFailure = [&]() -> std::exception_ptr {
    try {
      handleTimeout(task);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  };
  try {
    std::rethrow_exception(failure);
  } catch (const runtime::VmException& e) {
    // A stack overflow that counts as an internal bug gets a short report of its own, with the
    // original as its cause. This is decided before the time-out is considered.
    if (e.isStackOverflow() && VmUtils::isVylBug(e)) {
      return VmExceptionBuilder().bug("Stack overflow").withCause(failure).build().toVylException(frameTransformer_,
                                                                                                  color_);
    }
    // The time-out comes first: an error that surfaces once the time has run out is reported as
    // the time-out. Null means the timer had not fired, and the VM error stands.
    if (auto timedOut = timeoutFailure()) return timedOut;
    return e.toVylException(frameTransformer_, color_);
  } catch (const VylException&) {
    return failure;
  } catch (const runtime::VmCancelledException&) {
    // A cancellation says nothing about its reason, so the timer is asked and its error takes the
    // place of the cancellation.
    if (auto timedOut = timeoutFailure()) return timedOut;
    return std::make_exception_ptr(VylBugException("Unreachable code.", nullptr));
  } catch (const std::exception&) {
    // Other standard exceptions are unexpected here and are wrapped as an internal bug that
    // carries the original.
    return std::make_exception_ptr(VylBugException(failure));
  } catch (...) {
    return failure;
  }
}

void EvaluatorImpl::handleTimeout(TimeoutScheduler::Task* task) {
  // One call settles the race with the timer: either the task is cancelled in time and nothing
  // happens, or it has already fired and the error below is thrown.
  if (!task || !task->cancelOrFired()) return;
  // Counted as a double, so that a limit of 1500 ms is reported as 1.5 seconds and not as 1.
  double seconds = std::chrono::duration<double>(*timeout_).count();
  throw VylException(runtime::ErrorMessages::create("evaluationTimedOut", {runtime::MessageArg(seconds)}));
}

// Changes just a source without text whose relative path starts with `@`, such as "@dep/a.vyl", by
// resolving it against the project file. Others come back as they are. It runs inside
// `doEvaluate`, which turns the VM errors thrown below into a `VylException`.
ModuleSource EvaluatorImpl::normalizeModuleSource(const ModuleSource& source) {
  if (source.text || source.uri.isAbsolute()) return source;
  std::optional<std::string> path = source.uri.path();
  if (!path || !path->starts_with('@')) return source;
  try {
    if (!projectFileUri_) {
      // Thrown inside the `try` on purpose of form: the `PackageLoadError` handler below gives it
      // the same shape as a failed package lookup.
      throw packages::PackageLoadError(runtime::ErrorMessages::create("cannotResolveDependencyNoProject"));
    }
    auto projectKey = moduleResolver_->resolve(*projectFileUri_);
    return ModuleSource::ofUri(util::IoUtils::resolve(*securityManager_, *projectKey, source.uri));
  } catch (const util::UriSyntaxException&) {
    // `source.uri` has been parsed before it gets here, so a syntax error at this stage is an
    // internal one.
    throw VylBugException("Unreachable code.", std::current_exception());
  } catch (const util::IoError&) {
    throw VmExceptionBuilder()
        .evalError("ioErrorLoadingModule", {runtime::MessageArgument(source.uri.toString())})
        .withCause(std::current_exception())
        .build();
  } catch (const SecurityManagerException& e) {
    throw VmExceptionBuilder().adhocEvalError(e.what()).withCause(std::current_exception()).build();
  } catch (const packages::PackageLoadError& e) {
    throw VmExceptionBuilder().adhocEvalError(e.what()).withCause(std::current_exception()).build();
  } catch (const module::ExternalReaderProcessException& e) {
    throw VmExceptionBuilder().adhocEvalError(e.what()).withCause(std::current_exception()).build();
  }
}

// Loads the module inside the evaluation, so failures to resolve or load it are mapped and timed
// like those of `function`. The reference is held until `function` returns; the raw pointer must
// not be kept beyond that.
void EvaluatorImpl::doEvaluate(const ModuleSource& source, const std::function<void(VmTyped*)>& function) {
  doEvaluate([&] {
    ModuleSource normalized = normalizeModuleSource(source);
    auto key = moduleResolver_->resolve(normalized);
    Ref<VmTyped> module = runtime::VmLanguage::get().loadModule(key);
    function(module.get());
  });
}

std::string EvaluatorImpl::evaluateOutputText(const ModuleSource& source) {
  std::string result;
  // The lambda fills a local. If the evaluation fails, `doEvaluate` rethrows and that local is
  // never returned.
  doEvaluate(source, [&](VmTyped* module) { result = readText(module); });
  return result;
}

std::vector<uint8_t> EvaluatorImpl::evaluateOutputBytes(const ModuleSource& source) {
  std::vector<uint8_t> result;
  doEvaluate(source, [&](VmTyped* module) { result = readBytesMember(VmUtils::readModuleOutput(module)); });
  return result;
}

ExportedValue EvaluatorImpl::evaluateOutputValueAs(const ModuleSource& source, const VClassInfo& expectedClass) {
  ExportedValue result;
  doEvaluate(source, [&](VmTyped* module) {
    VmTyped* output = VmUtils::readModuleOutput(module);
    Value value = VmUtils::readMember(output, MemberKey(runtime::Identifier::VALUE));
    runtime::VmClass* clazz = VmUtils::getClass(value);
    // The class must be the expected one itself; a value of a subclass is refused as well.
    if (clazz && clazz->getClassInfo() == expectedClass) {
      // Members may still be unevaluated, so they are forced before the export. Strings and values
      // outside the heap skip this step.
      if (value.isHeap() && !value.isString()) static_cast<runtime::VmValue*>(value.heap())->force(false);
      result = ValueExporter::exportValue(value);
      return;
    }
    runtime::ModuleInfo* info = module->getModuleInfo();
    VmExceptionBuilder builder;
    builder.evalError("invalidModuleOutput",
                      {runtime::MessageArgument("output.value"), runtime::MessageArgument(expectedClass.getDisplayName()),
                       runtime::MessageArgument(clazz ? clazz->getClassInfo().getDisplayName() : std::string("?")),
                       runtime::MessageArgument(info ? info->getModuleUri() : std::string())});
    ast::member::ObjectMember* member = VmUtils::findMember(output, MemberKey(runtime::Identifier::VALUE));
    const runtime::SourceSection* section = member ? &member->getSourceSection() : nullptr;
    // True when there is no member to point at, its source is unavailable or it is the default
    // from `vyl:base`. The error then points at the module instead of at a line the user did not
    // write.
    bool isBaseDefault = !section || !section->isAvailable() || section->source()->uri() == "vyl:base";
    if (!isBaseDefault) {
      builder.withSourceSection(member->getBodySection()).withMemberName("value");
    } else if (info) {
      builder.withSourceSection(info->getSourceSection()).withMemberName(info->getModuleName());
      // Only a module that neither amends nor extends another can take an `amends` clause. One
      // that amends shares the amended module's class, so its superclass alone does not tell.
      runtime::VmClass* superclass = module->getVmClass() ? module->getVmClass()->getSuperclass() : nullptr;
      if (!info->isAmend() && superclass && superclass->getClassInfo().qualifiedName() == "vyl.base#Module" &&
          expectedClass.isModuleClass()) {
        std::u16string uri = runtime::VmValueRenderer::singleLine(1000).render(
            Value::ofString(runtime::VmString::fromUtf8(expectedClass.moduleUri())));
        builder.withHint("Try adding `amends " + runtime::utf16ToUtf8(uri) + "` to the module header.");
      }
    }
    throw builder.build();
  });
  return result;
}

std::vector<std::pair<std::string, std::shared_ptr<FileOutput>>> EvaluatorImpl::evaluateOutputFiles(
    const ModuleSource& source) {
  std::vector<std::pair<std::string, std::shared_ptr<FileOutput>>> result;
  doEvaluate(source, [&](VmTyped* module) {
    auto files = VmUtils::readFilesProperty(VmUtils::readModuleOutput(module), [&](VmTyped* file) {
      // The index is the position in a list shared by all calls. If earlier calls stored three
      // files, the next one gets 3, so older outputs keep pointing at their own objects until the
      // evaluator closes.
      fileObjects_.emplace_back(file);
      return Value::ofInt(static_cast<int64_t>(fileObjects_.size() - 1));
    });
    for (auto& [path, index] : files) {
      // The entry holds an index and no content. The bytes are read when `getBytes` is called,
      // which outside an evaluation is a timed call of its own.
      result.emplace_back(runtime::utf16ToUtf8(path),
                          std::make_shared<FileOutputImpl>(self_, static_cast<size_t>(index.asInt())));
    }
  });
  return result;
}

std::vector<uint8_t> EvaluatorImpl::evaluateFileOutputBytes(size_t index) {
  std::vector<uint8_t> result;
  // Going through `doEvaluate` here would clear the log and start a second timer in the middle of
  // the running evaluation, so the bytes are read directly.
  if (evaluatingHere == this) {  // a command writing its files from inside its own evaluation
    try {
      result = readBytesMember(fileObjects_.at(index).get());
    } catch (const runtime::VmCancelledException&) {
      throw;  // the enclosing evaluation tells its time-out, which it alone knows of
    } catch (...) {
      // No task is passed, since the timer belongs to the enclosing call. Other failures still
      // reach the command as they would from a separate read.
      std::rethrow_exception(mapFailure(std::current_exception(), nullptr));
    }
    return result;
  }
  // `doEvaluate` makes reads on several threads take turns, so they never use the context at the
  // same time.
  doEvaluate([&] { result = readBytesMember(fileObjects_.at(index).get()); });
  return result;
}

std::vector<uint8_t> FileOutputImpl::getBytes() {
  std::shared_ptr<EvaluatorImpl*> evaluator = evaluator_.lock();
  // Both tests are needed: after a `close` during an evaluation, the weak pointer still works
  // until that evaluation ends, while `isClosed` is true at once.
  if (!evaluator || (*evaluator)->isClosed()) throw VylException("The evaluator is no longer available");
  try {
    return (*evaluator)->evaluateFileOutputBytes(index_);
  } catch (const EvaluatorClosedError&) {
    // Closed after the test above, by another thread or the time-out of a call this read
    // waited for.
    throw VylException("The evaluator is no longer available");
  }
}

std::string EvaluatorImpl::evaluateExpressionString(const ModuleSource& source, const std::string& expression) {
  // Read directly from the module's output, with no expression parsed. A value that is not a
  // `String` is an error on this path, whereas other expressions are converted to text.
  if (expression == "output.text") return evaluateOutputText(source);
  std::string result;
  doEvaluate(source, [&](VmTyped* module) {
    Value value = evaluateExpression(module, expression);
    // Must follow `evaluateExpression`, which creates the arena this node is placed in.
    auto* toString =
        expressionNodes_->make<ast::internal::ToStringNode>(runtime::SourceSection::unavailable(), nullptr);
    Value converted = toString->convert(value);
    result = converted.asString()->toUtf8();
  });
  return result;
}

Value EvaluatorImpl::evaluateExpression(VmTyped* module, const std::string& expression) {
  // Replaces the arena, so this must run inside `doEvaluate`, which has put an outer call's nodes
  // aside. It is a member and not a local because a failure's trace still points into the nodes
  // when it is mapped.
  expressionNodes_ = std::make_unique<ast::NodeArena>();
  return VmUtils::evaluateExpression(module, runtime::utf8ToUtf16(expression), *securityManager_, *moduleResolver_,
                                     expressionNodes_.get());
}

std::vector<uint8_t> EvaluatorImpl::evaluateExpressionVylBinary(const ModuleSource& source,
                                                                const std::string& expression) {
  std::vector<uint8_t> result;
  doEvaluate(source, [&](VmTyped* module) {
    Value value;
    // These four expressions are read straight from the module, without parsing and without a node
    // arena.
    if (expression == "module") {
      value = Value::ofHeap(module);
    } else if (expression == "output.text") {
      value = VmUtils::readTextProperty(VmUtils::readModuleOutput(module));
    } else if (expression == "output.value") {
      value = VmUtils::readMember(VmUtils::readModuleOutput(module), MemberKey(runtime::Identifier::VALUE));
    } else if (expression == "output.bytes") {
      value = VmUtils::readMember(VmUtils::readModuleOutput(module), MemberKey(runtime::Identifier::BYTES_PROPERTY));
    } else {
      value = evaluateExpression(module, expression);
    }
    // Evaluates what is still pending in the value before the encoder starts writing it.
    runtime::forceValue(value, false);
    // One buffer serves every binary evaluation of this evaluator; it keeps its capacity.
    messagePacker_.clear();
    runtime::VmVylBinaryEncoder encoder(messagePacker_, stdlib::VylConverter());
    encoder.renderDocument(value);
    // Copied, because the next binary evaluation clears the buffer.
    result.assign(messagePacker_.begin(), messagePacker_.end());
  });
  return result;
}

TestResults EvaluatorImpl::evaluateTest(const ModuleSource& source, bool overwrite) {
  TestResults results;
  doEvaluate(source, [&](VmTyped* module) {
    // The runner receives the evaluator's own logger, which `doEvaluate` cleared at the start of
    // this call.
    results = test::TestRunner(*logger_, frameTransformer_, overwrite, color_).run(module);
  });
  return results;
}

void EvaluatorImpl::evaluateCommand(const ModuleSource& source, const std::set<std::string>& reservedFlagNames,
                                    const std::set<std::string>& reservedFlagShortNames,
                                    const std::function<void(const command::CommandSpec&)>& callback) {
  doEvaluate(source, [&](VmTyped* module) {
    command::CommandSpecParser parser(
        *moduleResolver_, *securityManager_, frameTransformer_, reservedFlagNames, reservedFlagShortNames,
        [this](VmTyped* file) -> std::shared_ptr<FileOutput> {
          // Same scheme as in `evaluateOutputFiles`: the object stays with the evaluator, and the
          // command gets an entry with its index.
          fileObjects_.emplace_back(file);
          return std::make_shared<FileOutputImpl>(self_, fileObjects_.size() - 1);
        },
        color_);
    std::shared_ptr<const command::CommandSpec> spec = parser.parse(module);
    // Runs inside the evaluation, so the time-out covers the callback too and its exceptions are
    // mapped like those of the module. Files it reads take the direct path in
    // `evaluateFileOutputBytes`. The spec is held until the callback returns.
    callback(*spec);
  });
}

}  // namespace vyl::core
