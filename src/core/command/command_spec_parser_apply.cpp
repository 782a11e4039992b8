// Applying a command: the options object, each level's execution state, and the result of the chosen command's module amended with them.
#include "core/command/command_spec_parser.h"

#include "core/ast/member/object_member.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::command {

using runtime::Identifier;
using runtime::MemberKey;
using runtime::Ref;
using runtime::Value;
using runtime::VmExceptionBuilder;
using runtime::VmTyped;
using runtime::VmUtils;

namespace {

// Turns parsed option values into a runnable command state, and later into output bytes and files.
// `apply` builds the options object and stores it with the module in a `SubcommandState`, which
// leaves as type-erased contents beside a `reify` callback; no output is evaluated at that point.
// A nested command needs its parent's state, so levels are applied from the root down. The
// callback passes through `reify`, which renders errors, to `evaluateResult`, which amends the
// module and reads its `output`.
constexpr const char* kResultModuleUri = "repl:text";

// The module amended with `state`'s members: the command module as it runs with its options
// (and, below a parent, its `parent`), built like an amending module's object.
Ref<VmTyped> amendedModule(const CommandSpecParser::SubcommandState& state, Ref<runtime::ModuleInfo> info) {
  Ref<runtime::MemberMap> members = runtime::MemberMap::create(static_cast<int32_t>(state.members.size()));
  for (const auto& [name, member] : state.members) members->put(MemberKey(name), member);
  Ref<VmTyped> module = VmUtils::createEmptyModule();
  module->lateInitVmClass(Ref<runtime::VmClass>(state.module->getVmClass()));
  // The command module becomes the parent of a fresh object that carries the new members, so the
  // module itself is not changed and can be amended again for another state.
  module->lateInitParent(Ref<runtime::VmObject>(state.module.get()));
  module->addProperties(*members);
  if (info) module->setExtraStorage(info);
  return module;
}

}  // namespace

bool CommandSpecParser::SubcommandState::operator==(const SubcommandState& other) const {
  return module == other.module && members == other.members;
}

int32_t CommandSpecParser::SubcommandState::hashCode() const {
  uint32_t h = static_cast<uint32_t>(module->hashCode());
  uint32_t m = 0;
  for (const auto& [name, member] : members) {
    // Hashes by address and sums the terms, so member order does not affect the hash although
    // `operator==` compares in order. Unsigned arithmetic lets the sum wrap without signed
    // overflow.
    m += static_cast<uint32_t>(std::hash<const void*>()(name)) ^
         static_cast<uint32_t>(std::hash<const void*>()(member.get()));
  }
  return static_cast<int32_t>(31u * h + m);
}

std::string CommandSpecParser::SubcommandState::toString() const {
  std::string out = "SubcommandState[module=" + runtime::utf16ToUtf8(module->toString()) + ", members={";
  for (size_t i = 0; i < members.size(); ++i) out += (i ? ", " : "") + members[i].first->toString();
  return out + "}]";
}

CommandSpec::State CommandSpecParser::apply(VmTyped* module, runtime::VmClass* optionsClass,
                                            const CommandSpec::OptionValues& values,
                                            const CommandSpec::State* parent) const {
  Ref<VmTyped> options = buildObject(optionsClass, values);
  // The cast is unchecked: the parent's contents must be a `SubcommandState`, which is what this
  // method stores.
  const SubcommandState* parentState = parent ? static_cast<const SubcommandState*>(parent->contents.get()) : nullptr;
  std::shared_ptr<const SubcommandState> state = buildExecutionModule(module, options, parentState);
  CommandSpec::State result;
  result.contents = state;
  result.reify = std::make_shared<const std::function<CommandSpec::Result(const std::shared_ptr<const void>&)>>(
      [this](const std::shared_ptr<const void>& contents) {
        return reify(*static_cast<const SubcommandState*>(contents.get()));
      });
  return result;
}

Ref<VmTyped> CommandSpecParser::buildObject(runtime::VmClass* optionsClass, const CommandSpec::OptionValues& values) {
  // The size is an upper bound, since absent values are skipped below.
  runtime::VmObjectBuilder builder(static_cast<int32_t>(values.size()));
  for (const auto& [name, value] : values) {
    if (value.isAbsent()) continue;  // not given: the class's own default applies
    builder.addProperty(Identifier::get(std::string_view(name)), value);
  }
  return builder.toTyped(optionsClass);
}

std::shared_ptr<const CommandSpecParser::SubcommandState> CommandSpecParser::buildExecutionModule(
    VmTyped* module, Ref<VmTyped> options, const SubcommandState* parent) const {
  auto state = std::make_shared<SubcommandState>();
  state->module = Ref<VmTyped>(module);
  const Identifier* optionsName = Identifier::get(std::string_view("options"));
  state->members.emplace_back(optionsName, VmUtils::createSyntheticObjectProperty(optionsName, "", Value::of(options)));
  if (parent) {
    // The parent command as it runs: its module amended with its own members, up to the root.
    const Identifier* parentName = Identifier::get(std::string_view("parent"));
    // One amendment is enough for any depth, because the parent's members already include its own
    // `parent`. For root, `a` and `b` under `a`, applying `b` amends `a`, whose `parent` member
    // already holds the amended root.
    Ref<VmTyped> parentObject = amendedModule(*parent, Ref<runtime::ModuleInfo>(parent->module->getModuleInfo()));
    state->members.emplace_back(parentName,
                                VmUtils::createSyntheticObjectProperty(parentName, "", Value::of(parentObject)));
  }
  return state;
}

CommandSpec::Result CommandSpecParser::reify(const SubcommandState& state) const {
  CommandSpec::Result result;
  // `handleErrors` only passes a `Value` through, so the result leaves by reference and the
  // returned `Value` is a dummy. On an error the call throws and `result` is never returned.
  handleErrors([&] {
    result = evaluateResult(state);
    return Value();
  });
  return result;
}

CommandSpec::Result CommandSpecParser::evaluateResult(const SubcommandState& state) const {
  try {
    securityManager_.checkResolveModule(util::Uri::parse(kResultModuleUri));
  } catch (const SecurityManagerException& e) {
    // Rethrown as a `VmException` so that `handleErrors` renders the refusal through its
    // evaluation error branch. The check comes before anything of the module is read.
    throw VmExceptionBuilder().withCause(std::current_exception(), e.what()).build();
  }
  runtime::ModuleInfo* commandInfo = state.module->getModuleInfo();
  auto info = runtime::makeRef<runtime::ModuleInfo>(runtime::SourceSection::unavailable(),
                                                     runtime::SourceSection::unavailable(),
                                                     std::vector<runtime::SourceSection>{}, kResultModuleUri,
                                                     kResultModuleUri, true);
  // The result module goes by the URI checked above but takes over the command module's keys when
  // that module has info.
  if (commandInfo) info->initModuleKeys(commandInfo->getModuleKey(), commandInfo->getResolvedModuleKey());
  // `output` and `vmBytes` below are raw pointers into evaluated values, so this reference has to
  // stay in scope while they are read.
  Ref<VmTyped> module = amendedModule(state, info);
  VmTyped* output = VmUtils::readModuleOutput(module.get());
  Value bytes = VmUtils::readMember(output, MemberKey(Identifier::BYTES_PROPERTY));
  auto* vmBytes = bytes.dyn<runtime::VmBytes>();
  if (!vmBytes) throw VmExceptionBuilder().bug("`bytes` of an output is not a `Bytes` value.").build();
  CommandSpec::Result result;
  result.outputBytes.assign(vmBytes->bytes().begin(), vmBytes->bytes().end());
  std::vector<std::shared_ptr<FileOutput>> files;
  // The callback must return a `Value`, which cannot hold a `FileOutput`, so it returns the
  // position in `files` instead. Two files give 0 and 1, and the loop below swaps each index back
  // for its object, keeping the order of `entries`.
  auto entries = VmUtils::readFilesProperty(output, [&](VmTyped* file) {
    files.push_back(fileOutputFactory_(file));
    return Value::ofInt(static_cast<int64_t>(files.size() - 1));
  });
  for (auto& [path, index] : entries) {
    result.outputFiles.emplace_back(runtime::utf16ToUtf8(path), files.at(static_cast<size_t>(index.asInt())));
  }
  return result;
}

}  // namespace vyl::core::command
