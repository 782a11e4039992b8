// Micro, output and parser benchmarks: each prepares its repetition and hands it to the driver.
#include "core/stdlib/benchmark/benchmark_nodes.h"

#include "core/ast/member/object_member.h"
#include "core/ast/vyl_root_node.h"
#include "core/module/module_keys.h"
#include "core/runtime/member_key.h"
#include "core/runtime/module_info.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/util/host_errors.h"
#include "core/util/io_utils.h"
#include "core/stdlib/benchmark/benchmark_utils.h"

namespace vyl::core::stdlib::benchmark {

using runtime::MemberKey;
using runtime::VmExceptionBuilder;
using runtime::VmObject;
using runtime::VmUtils;

// Each of the three `run` nodes evaluates its receiver, insists on a typed object, prepares what
// it needs once, and wraps the work to be timed in a `Repetition` lambda for
// `BenchmarkUtils::runBenchmark`. Only what stands inside the lambda is timed, so member lookup,
// key building and argument checks stay outside it. The output and parser nodes load modules
// through keys, where `UncachedModuleKey` keeps one repetition from reusing the module of the one
// before. The lambdas capture locals by reference, which holds because the driver finishes all its
// calls before it returns.
Value MicrobenchmarkNodes::run::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* benchmark = receiver.dyn<runtime::VmTyped>();
  if (!benchmark) unsupported(receiver);
  MemberKey key(runtime::Identifier::get(std::string_view("expression")));
  // The member and the object that defines it (the owner its body runs with).
  ast::member::ObjectMember* member = nullptr;
  VmObject* owner = nullptr;
  // The search goes from the benchmark up its parents and stops at the first object that defines
  // the member, so the nearest definition wins. The owner may thus be a parent, while the receiver
  // passed to the body stays the benchmark itself.
  for (VmObject* o = benchmark; o && !member; o = o->getParent()) {
    if ((member = o->getMember(key))) owner = o;
  }
  if (!member) throw exceptionBuilder().cannotFindMember(benchmark, key).build();
  // A constant member has no body to call, so there would be nothing to time.
  if (member->hasConstantValue() || !member->getCallTarget())
    throw exceptionBuilder().evalError("constantMicrobenchmark").build();
  ast::VylRootNode* target = member->getCallTarget();
  const Value args[] = {receiver, Value::ofHeap(owner), key.toValue()};
  BenchmarkUtils::Repetition repetition = [&](int64_t n) {
    Value last;
    for (int64_t i = 0; i < n; ++i) last = ast::callRoot(target, args, 3, this);
    return last;
  };
  return Value::of(BenchmarkUtils::runBenchmark(benchmark, repetition));
}

UncachedModuleKey::UncachedModuleKey(std::shared_ptr<module::ModuleKey> delegate) : delegate_(std::move(delegate)) {}

std::shared_ptr<module::ResolvedModuleKey> UncachedModuleKey::resolve(SecurityManager& securityManager) {
  // The resolved key answers for this key, so that the module it loads is not cached either.
  class Resolved final : public module::ResolvedModuleKey {
   public:
    Resolved(std::shared_ptr<module::ModuleKey> original, std::shared_ptr<module::ResolvedModuleKey> delegate)
        : original_(std::move(original)), delegate_(std::move(delegate)) {}
    std::shared_ptr<module::ModuleKey> getOriginal() override { return original_; }
    const util::Uri& getUri() const override { return delegate_->getUri(); }
    std::string loadSource() override { return delegate_->loadSource(); }

   private:
    std::shared_ptr<module::ModuleKey> original_;
    std::shared_ptr<module::ResolvedModuleKey> delegate_;
  };
  // `shared_from_this` needs this key to be owned by a `shared_ptr` already, so keys of this class
  // must be made with `make_shared`, as both users below do.
  return std::make_shared<Resolved>(shared_from_this(), delegate_->resolve(securityManager));
}

namespace {

// A value of another type is reported as an internal bug rather than as an evaluation error of the
// user's program.
std::string readString(runtime::VmTyped* object, std::string_view name) {
  Value value = VmUtils::readMember(object, MemberKey(runtime::Identifier::get(name)));
  if (!value.isString()) throw VmExceptionBuilder().bug("`" + std::string(name) + "` is not a String.").build();
  return value.asString()->toUtf8();
}

}  // namespace

Value OutputBenchmarkNodes::run::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* benchmark = receiver.dyn<runtime::VmTyped>();
  if (!benchmark) unsupported(receiver);
  Value source = VmUtils::readMember(benchmark, MemberKey(runtime::Identifier::get(std::string_view("sourceModule"))));
  auto* sourceModule = source.dyn<runtime::VmTyped>();
  runtime::ModuleInfo* info = sourceModule ? sourceModule->getModuleInfo() : nullptr;
  // An object that amends a module has no module of its own to load again.
  if (!info) throw exceptionBuilder().evalError("expectedModuleAsArgument").build();
  // One key serves all repetitions: since it reports itself as not cached, loading it again builds
  // a new module instead of finding the last one.
  auto key = std::make_shared<UncachedModuleKey>(info->getModuleKey());
  runtime::VmLanguage& language = runtime::VmLanguage::get(this);
  BenchmarkUtils::Repetition repetition = [&](int64_t n) {
    Value sink;
    for (int64_t i = 0; i < n; ++i) {
      // The reference is local to the loop body, so each module is held until its output text has
      // been read and is let go before the next load.
      runtime::Ref<runtime::VmTyped> module = language.loadModule(key, this);
      sink = VmUtils::readTextProperty(VmUtils::readModuleOutput(module.get()));
    }
    return sink;
  };
  return Value::of(BenchmarkUtils::runBenchmark(benchmark, repetition));
}

Value ParserBenchmarkNodes::run::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* benchmark = receiver.dyn<runtime::VmTyped>();
  if (!benchmark) unsupported(receiver);
  std::string sourceText = readString(benchmark, "sourceText");
  std::string sourceUri = readString(benchmark, "sourceUri");
  std::shared_ptr<module::ModuleKey> key;
  // This URI goes neither through `createUri` nor through the module resolver: the key is made
  // directly from the URI and the text. The text is moved into the key in either branch, so
  // `sourceText` must not be read after this statement.
  if (sourceUri == "repl:text") {
    key = std::make_shared<module::ModuleKeys::Synthetic>(util::Uri::parse(sourceUri), std::move(sourceText));
  } else {
    // The text is the user's, so a URI it cannot name is an evaluation error like any import's:
    // bad syntax as an invalid module URI, and a relative URI, which no key factory serves, as
    // having no module loader.
    util::Uri uri;
    try {
      uri = util::IoUtils::createUri(sourceUri);
    } catch (const util::IllegalArgumentError& e) {
      auto error = exceptionBuilder().evalError("invalidModuleUri", {sourceUri});
      // The hint is added only when the parser gave a reason, so that no empty hint is shown.
      if (!e.message().empty()) error.withHint(e.message());
      throw error.build();
    }
    if (!uri.isAbsolute()) throw exceptionBuilder().evalError("noModuleLoaderRegistered", {uri.toString()}).build();
    auto resolved = runtime::VmContext::get().getHolder().getModuleResolver().resolve(uri, this);
    // The order of the wrappers matters: the inner key joins the resolved key with the given text,
    // and `UncachedModuleKey` must be outermost because the loader sees its `isCached` answer.
    key = std::make_shared<UncachedModuleKey>(
        std::make_shared<module::ModuleKeys::CachedModuleKey>(std::move(resolved), std::move(sourceText)));
  }
  runtime::VmLanguage& language = runtime::VmLanguage::get(this);
  BenchmarkUtils::Repetition repetition = [&](int64_t n) {
    Value sink;
    // Unlike the output benchmark, this stops at the loaded module and renders nothing. The
    // temporary reference lives to the end of the statement, so the module is still held while
    // `sink` is assigned.
    for (int64_t i = 0; i < n; ++i) sink = Value::ofHeap(language.loadModule(key, this).get());
    return sink;
  };
  return Value::of(BenchmarkUtils::runBenchmark(benchmark, repetition));
}

}  // namespace vyl::core::stdlib::benchmark
