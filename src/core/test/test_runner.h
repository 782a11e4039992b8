// `TestRunner`: runs one `vyl:test` module's facts and examples into a `TestResults` record.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/loggers.h"
#include "core/runtime/member_key.h"
#include "core/runtime/value.h"
#include "core/runtime/source.h"
#include "core/runtime/vm_value_tracker.h"
#include "core/stack_frame_transformer.h"
#include "core/test_results.h"

namespace vyl::core::util {
class AnsiStringBuilder;
}

namespace vyl::core::ast::member {
class ObjectMember;
}

namespace vyl::core::runtime {
class ModuleInfo;
class VmDynamic;
class VmException;
class VmListing;
class VmMapping;
class VmObject;
class VmTyped;
}  // namespace vyl::core::runtime

namespace vyl::core::test {

class TestRunner {
 public:
  // Runs inside an entered evaluation context; the value-tracker factory is that context's.
  TestRunner(BufferedLogger& logger, StackFrameTransformer frameTransformer, bool overwrite, bool useColor);

  // Only a module that does not amend `vyl:test` becomes a result with `error`; any other
  // evaluation error outside one fact or example leaves as the exception.
  TestResults run(runtime::VmTyped* testModule);

  // `moduleUri`: the module's display URI, where members made without source text are shown.
  TestResults::TestSectionResults runFacts(runtime::VmTyped* testModule, const std::string& moduleUri);
  TestResults::TestSectionResults runExamples(runtime::VmTyped* testModule, runtime::ModuleInfo& info,
                                              const std::string& moduleUri);

  // "(" display URI ")", faint.
  static void appendLocation(util::AnsiStringBuilder& sb, const std::string& displayUri);
  // The Tcn text examples are compared by ("new " before an object's body).
  static std::string renderAsTcn(const runtime::Value& value);
  // A group's name: a string key's text, "null" for a null key.
  static std::string keyText(const runtime::MemberKey& key);

 private:
  // A group result while its members are visited.
  struct GroupResult {
    TestResults::TestResult result;
    void recordError(const runtime::VmException& e, TestRunner& runner);
  };

  // Visits each member of a fact or example group once, in the order of its first definition,
  // with the definition the group reads it from.
  static void forEachGroupMember(runtime::VmListing* group,
                                 const std::function<void(const runtime::MemberKey&, ast::member::ObjectMember*)>& visit);
  TestResults::Failure factFailure(const runtime::SourceSection& section, const std::string& displayUri,
                                   const runtime::TrackedValues* trackedValues);
  void runFact(runtime::VmListing* group, const runtime::MemberKey& key, ast::member::ObjectMember* member,
               const std::string& groupUri, GroupResult& out);
  // A member made without source text of its own (by a spread, for one) is shown at `fallback`:
  // its group's place, or the module's.
  std::string displayUri(const ast::member::ObjectMember& member, const std::string& fallback) const;
  TestResults::Error toError(const runtime::VmException& e) const;

  TestResults::TestSectionResults doRunAndWriteExamples(runtime::VmMapping* examples,
                                                        const std::filesystem::path& expectedFile,
                                                        const std::string& moduleUri);
  TestResults::TestSectionResults doRunAndValidateExamples(runtime::VmMapping* examples,
                                                           const std::filesystem::path& expectedFile,
                                                           const std::filesystem::path& actualFile,
                                                           const std::string& moduleUri);
  void writeExampleOutputs(const std::filesystem::path& file, runtime::VmMapping* examples);
  runtime::Ref<runtime::VmDynamic> loadExampleOutputs(const std::filesystem::path& file);

  TestResults::Failure writtenExampleOutputFailure(const std::string& groupName, const std::string& displayUri);
  TestResults::Failure exampleFailure(const std::string& moduleUri, const std::string& expectedUri,
                                      const std::string& expectedText, const std::string& actualUri,
                                      const std::string& actualText, int32_t position);
  TestResults::Failure exampleLengthMismatchFailure(const std::string& displayUri, const std::string& groupName,
                                                    int32_t expectedLength, int32_t actualLength);
  TestResults::Failure examplePropertyMismatchFailure(const std::string& displayUri, const std::string& groupName,
                                                      bool isMissingInExpected);

  BufferedLogger& logger_;
  StackFrameTransformer frameTransformer_;
  bool overwrite_;
  bool useColor_;
  runtime::VmValueTrackerFactory& valueTrackerFactory_;
};

}  // namespace vyl::core::test
