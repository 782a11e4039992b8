// The test runner's module run and facts: amends check, fact evaluation, power-assertion failures, error records.
#include "core/test/test_runner.h"

#include "core/ast/member/object_member.h"
#include "core/module/module_key.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/module_info.h"
#include "core/runtime/ordered_key_map.h"
#include "core/runtime/power_assertions.h"
#include "core/runtime/stack_trace_text.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/module/module_keys.h"
#include "core/util/ansi_string_builder.h"
#include "core/vyl_exception.h"

namespace vyl::core::test {

using runtime::MemberKey;
using runtime::Value;
using runtime::VmException;
using runtime::VmUtils;
using util::AnsiStringBuilder;
using AnsiCode = AnsiStringBuilder::AnsiCode;

namespace {

runtime::VmClass* testModuleClass() {
  static const std::shared_ptr<module::ModuleKey> key =
      std::make_shared<module::ModuleKeys::StandardLibrary>(util::Uri::parse("vyl:test"));
  return runtime::VmLanguage::get().loadModule(key)->getVmClass();
}

// Drops the computed values of a listing and of the objects its type-check layers stand for,
// so that reading a member again evaluates its expression again.
void clearCachedValues(runtime::VmObject* object) {
  while (object) {
    object->clearCachedValues();
    auto* layer = dynamic_cast<runtime::VmListingOrMapping*>(object);
    object = layer && layer->isCastLayer() ? object->parentObject() : nullptr;
  }
}

// A fact's text as written, its terminal controls shown as visible characters (as its diagram and
// error reports show them), so a module cannot act on the terminal through a failure message;
// its line breaks, CRLF ones too, stay line breaks.
std::string shownSource(std::string_view text) {
  std::string out;
  std::vector<std::string_view> lines = runtime::ReportText::splitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += runtime::ReportText::replaceControls(lines[i]);
  }
  return out;
}

}  // namespace

std::string TestRunner::keyText(const MemberKey& key) {
  Value value = key.value();
  if (value.isString()) return value.asString()->toUtf8();
  if (value.isNull()) return "null";
  return runtime::utf16ToUtf8(key.toString());
}

void TestRunner::forEachGroupMember(
    runtime::VmListing* group, const std::function<void(const MemberKey&, ast::member::ObjectMember*)>& visit) {
  // A listing that amends another and overrides one of its elements (`[0] = ...`, a member
  // predicate) holds two definitions of that element: the overridden one of its parent, and
  // its own. The element is one fact or example, and only the nearer definition computes it.
  // A key whose first definition is hidden (the listing's `default`, which a body may set) is no
  // fact or example at any level, as it is no member for rendering or counting either.
  runtime::OrderedKeyMap<ast::member::ObjectMember*> members;  // null: passed over
  group->iterateMembers([&](const MemberKey& key, ast::member::ObjectMember* member) {
    if (ast::member::ObjectMember** nearer = members.find(key)) {
      if (*nearer) *nearer = member;
    } else {
      members.put(key, member->isLocalOrHiddenOrExternal() ? nullptr : member);
    }
    return true;
  });
  for (const auto& entry : members)
    if (entry.value) visit(entry.key, entry.value);
}

TestRunner::TestRunner(BufferedLogger& logger, StackFrameTransformer frameTransformer, bool overwrite, bool useColor)
    : logger_(logger),
      frameTransformer_(std::move(frameTransformer)),
      overwrite_(overwrite),
      useColor_(useColor),
      valueTrackerFactory_(runtime::VmContext::get().valueTrackerFactory()) {}

TestResults::Error TestRunner::toError(const VmException& e) const {
  std::string message;
  if (e.messageBuilder()) {
    // A type mismatch writes its message itself; without it the error would have no message.
    AnsiStringBuilder sb(false);
    e.messageBuilder()(sb, false);
    message = sb.toString();
  } else if (e.isExternalMessage()) {
    message = runtime::ErrorMessages::create(e.message(), e.messageArguments());
  } else {
    message = e.localizedMessage();
  }
  std::shared_ptr<const VylException> converted;
  try {
    std::rethrow_exception(e.toVylException(frameTransformer_, useColor_));
  } catch (const VylBugException& bug) {
    converted = std::make_shared<VylBugException>(bug);
  } catch (const VylException& error) {
    converted = std::make_shared<VylException>(error);
  }
  return TestResults::Error{std::move(message), std::move(converted)};
}

void TestRunner::GroupResult::recordError(const VmException& e, TestRunner& runner) {
  result.errors.push_back(runner.toError(e));
  result.totalAsserts++;
}

std::string TestRunner::displayUri(const ast::member::ObjectMember& member, const std::string& fallback) const {
  const runtime::SourceSection& section = member.getSourceSection();
  return section.isAvailable() ? VmUtils::getDisplayUri(section, frameTransformer_) : fallback;
}

TestResults TestRunner::run(runtime::VmTyped* testModule) {
  runtime::ModuleInfo* info = testModule->getModuleInfo();
  if (!info) throw runtime::VmExceptionBuilder().bug("A test module without module information.").build();
  TestResults results;
  results.moduleName = info->getModuleName();
  results.displayUri = VmUtils::getDisplayUri(info->getModuleUri(), frameTransformer_);
  try {
    VmUtils::checkAmends(Value::ofHeap(testModule), testModuleClass());
  } catch (const VmException& e) {
    results.error = toError(e);
    return results;
  }
  results.facts = runFacts(testModule, results.displayUri);
  results.examples = runExamples(testModule, *info, results.displayUri);
  results.logs = logger_.getLogs();
  return results;
}

TestResults::TestSectionResults TestRunner::runFacts(runtime::VmTyped* testModule, const std::string& moduleUri) {
  TestResults::TestSectionResults section{TestResults::TestSectionName::FACTS, {}};
  Value facts = VmUtils::readMember(testModule, MemberKey(runtime::Identifier::get(std::string_view("facts"))));
  auto* mapping = facts.dyn<runtime::VmMapping>();
  if (!mapping) return section;
  mapping->forceAndIterateMemberValues([&](const MemberKey& key, ast::member::ObjectMember* entry,
                                           const Value& value) {
    auto* group = value.dyn<runtime::VmListing>();
    if (!group) throw runtime::VmExceptionBuilder().bug("A fact group that is not a `Listing`.").build();
    GroupResult out;
    out.result.name = keyText(key);
    std::string groupUri = displayUri(*entry, moduleUri);
    forEachGroupMember(group, [&](const MemberKey& factKey, ast::member::ObjectMember* member) {
      runFact(group, factKey, member, groupUri, out);
    });
    section.results.push_back(std::move(out.result));
    return true;
  });
  return section;
}

void TestRunner::runFact(runtime::VmListing* group, const MemberKey& key, ast::member::ObjectMember* member,
                         const std::string& groupUri, GroupResult& out) {
  if (member->isLocalOrHiddenOrExternal()) return;
  try {
    Value value = VmUtils::readMember(group, key);
    if (!value.isBoolean() || value.asBoolean()) {
      out.result.totalAsserts++;
      return;
    }
    // A fact that overrides an element by its index (`[0] = x == 1`) is written as an entry: its
    // own section holds the index as well, and only the expression after it is the fact.
    const runtime::SourceSection section = member->isEntry() ? member->getBodySection() : member->getSourceSection();
    if (runtime::PowerAssertions::isEnabled() && section.isAvailable()) {
      std::unique_ptr<runtime::VmValueTracker> tracker = valueTrackerFactory_.create();
      clearCachedValues(group);
      VmUtils::readMember(group, key);
      tracker->close();
      out.result.failures.push_back(factFailure(section, displayUri(*member, groupUri), &tracker->values()));
    } else {
      out.result.failures.push_back(factFailure(section, displayUri(*member, groupUri), nullptr));
    }
    out.result.totalAsserts++;
  } catch (const VmException& e) {
    out.recordError(e, *this);
  }
}

TestResults::Failure TestRunner::factFailure(const runtime::SourceSection& section, const std::string& displayUri,
                                             const runtime::TrackedValues* trackedValues) {
  AnsiStringBuilder sb(useColor_);
  if (!trackedValues) {
    // A fact made by a spread has no text of its own; its location alone names it.
    if (section.isAvailable()) sb.append(shownSource(runtime::utf16ToUtf8(section.characters()))).append(" ");
    appendLocation(sb, displayUri);
  } else {
    sb.appendSandboxed([&] {
      runtime::PowerAssertions::render(sb, "", section, *trackedValues, [&](AnsiStringBuilder& b) {
        b.append(" ");
        appendLocation(b, displayUri);
      });
    });
  }
  return TestResults::Failure{"Fact Failure", sb.toString()};
}

void TestRunner::appendLocation(AnsiStringBuilder& sb, const std::string& displayUri) {
  sb.append(AnsiCode::FAINT, [&] {
    sb.append("(");
    sb.appendUntrusted(displayUri);
    sb.append(")");
  });
}

}  // namespace vyl::core::test
