// The test runner's examples: recording and validating runs, the expected and actual Tcn files, example failures.
#include <fstream>
#include <system_error>

#include "core/ast/member/object_member.h"
#include "core/module/module_key.h"
#include "core/module/module_keys.h"
#include "core/runtime/module_info.h"
#include "core/runtime/stack_trace_text.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/base/tcn_renderer_nodes.h"
#include "core/stdlib/vyl_converter.h"
#include "core/test/test_runner.h"
#include "core/util/ansi_string_builder.h"
#include "core/file_uris.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/util/safe_files.h"

namespace vyl::core::test {

namespace fs = std::filesystem;
using runtime::MemberKey;
using runtime::Value;
using runtime::VmException;
using runtime::VmUtils;
using util::AnsiStringBuilder;
using AnsiCode = AnsiStringBuilder::AnsiCode;

namespace {

// The key is built on the first call rather than during static initialization, so it does not
// depend on the order in which other translation units initialize. C++ makes that first
// construction thread-safe, and later calls return the same object.
const MemberKey& examplesKey() {
  static const MemberKey key(runtime::Identifier::get(std::string_view("examples")));
  return key;
}

// The reason is attached twice, as the wrapped `IoError` and as the cause's text, while the path
// goes into the message as its argument. Being `[[noreturn]]`, it can end a branch without a
// return value.
[[noreturn]] void raiseFileError(const char* key, const fs::path& path, const std::string& reason) {
  throw runtime::VmExceptionBuilder()
      .evalError(key, {runtime::MessageArgument(path.string())})
      .withCause(std::make_exception_ptr(util::IoError(reason)), reason)
      .build();
}

// Raised for a file that loads but does not have the expected shape: no `examples` object, a group
// that is not an object, or an example whose member cannot be found.
[[noreturn]] void raiseInvalidStructure(const fs::path& path) {
  throw runtime::VmExceptionBuilder()
      .evalError("invalidOutputFileStructure", {runtime::MessageArgument(path.string())})
      .build();
}

// `symlink_status` does not follow links, so a dangling link counts as present and is removed
// itself, not its target.
void deleteIfExists(const fs::path& path) {
  std::error_code ec;
  // Only a file that is there is removed: on a read-only file system a removal is refused even
  // for a name that does not exist, and a module whose examples all pass must still pass there.
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return;
  // A file that vanishes between the check and this call is no error: `remove` then returns false
  // and leaves `ec` clear.
  fs::remove(path, ec);
  if (ec) raiseFileError("ioErrorWritingTestOutputFile", path, ec.message());
}

// Decides which values get the `new ` prefix in `renderAsTcn`; anything outside these four kinds,
// such as a string or null, is rendered without it.
bool isObject(const Value& value) {
  return value.dyn<runtime::VmDynamic>() || value.dyn<runtime::VmListing>() || value.dyn<runtime::VmMapping>() ||
         value.dyn<runtime::VmTyped>();
}

// Written whole or not at all, so a failed or interrupted write never leaves a truncated example
// file that a later run would load; an expected file that is a link, or has other hard links,
// keeps them, and its target gets the new text.
void writeWhole(const fs::path& path, const std::string& text) {
  // File system errors are turned into evaluation errors here, so callers see the same kind of
  // exception for a failed write as for a failed read or removal.
  try {
    util::SafeFiles::write(path, text);
  } catch (const fs::filesystem_error& e) {
    raiseFileError("ioErrorWritingTestOutputFile", path, util::SafeFiles::describe(e));
  }
}

// A group's name quoted in a message: its terminal controls show as visible characters.
std::string shown(const std::string& name) { return runtime::ReportText::replaceControlsKeepingLineFeeds(name); }

// A value's Tcn text as a mismatch shows it: the text holds a string's controls as they are, which
// show as visible characters here; each line after the first indented by two spaces.
std::string indentLines(const std::string& text) {
  // With "a\nb" the result is "a\n  b". The first line gets no indent here because
  // `exampleFailure` writes its two spaces itself. Scanning bytes is fine for UTF-8, where a line
  // feed byte cannot occur inside a longer sequence.
  std::string out;
  for (char c : shown(text)) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

}  // namespace

// Chooses between recording and validating. An existing expected file is compared against; without
// one, or under overwrite, the examples are evaluated and their output becomes the new expected
// file.
TestResults::TestSectionResults TestRunner::runExamples(runtime::VmTyped* testModule, runtime::ModuleInfo& info,
                                                        const std::string& moduleUri) {
  TestResults::TestSectionResults none{TestResults::TestSectionName::EXAMPLES, {}};
  Value value = VmUtils::readMember(testModule, examplesKey());
  auto* examples = value.dyn<runtime::VmMapping>();
  // A module whose `examples` is not a mapping yields an empty section, which counts as passed.
  if (!examples) return none;
  const util::Uri& uri = info.getModuleKey() ? info.getModuleKey()->getUri() : util::Uri::parse(info.getModuleUri());
  // The output files live beside the module, so a module without a file path has nowhere to keep
  // them.
  if (!uri.hasScheme("file")) {
    throw runtime::VmExceptionBuilder()
        .evalError("cannotEvaluateNonFileBasedTestModule", {runtime::MessageArgument(uri.toString())})
        .build();
  }
  fs::path modulePath = util::IoUtils::pathOf(uri);
  fs::path expectedFile = modulePath;
  // `+=` extends the file name without adding a separator: "/t/a.vyl" gives
  // "/t/a.vyl-expected.tcn" in the same directory. With `/=` the suffix would become a file inside
  // a directory named after the module.
  expectedFile += "-expected.tcn";
  fs::path actualFile = modulePath;
  actualFile += "-actual.tcn";
  // Removed before either branch runs, so an actual file found after the run comes from this run
  // and not from an earlier one.
  deleteIfExists(actualFile);
  // Under overwrite the old expected file stays until the new one has been written whole: a
  // run whose examples fail to evaluate must not lose the recorded expectations.
  std::error_code ec;
  if (!overwrite_ && fs::exists(expectedFile, ec)) {
    return doRunAndValidateExamples(examples, expectedFile, actualFile, moduleUri);
  }
  return doRunAndWriteExamples(examples, expectedFile, moduleUri);
}

// Evaluates the examples first and writes afterwards, so one failing example keeps the whole file
// from being written. If the first group errors and the second evaluates, the first keeps its
// error, the second counts one assert without a failure, and the expected file stays as it was. An
// empty mapping has no failing example and still writes a file.
TestResults::TestSectionResults TestRunner::doRunAndWriteExamples(runtime::VmMapping* examples,
                                                                  const fs::path& expectedFile,
                                                                  const std::string& moduleUri) {
  TestResults::TestSectionResults section{TestResults::TestSectionName::EXAMPLES, {}};
  bool allSucceeded = true;
  // Indexes are kept instead of pointers because `section.results` may reallocate as later groups
  // are appended.
  std::vector<std::pair<size_t, std::string>> completeGroups;  // index in the section, display URI
  examples->forceAndIterateMemberValues([&](const MemberKey& key, ast::member::ObjectMember* entry,
                                            const Value& groupValue) {
    auto* group = groupValue.dyn<runtime::VmListing>();
    if (!group) throw runtime::VmExceptionBuilder().bug("An example group that is not a `Listing`.").build();
    GroupResult out;
    out.result.name = keyText(key);
    bool groupSucceeded = true;
    forEachGroupMember(group, [&](const MemberKey& exampleKey, ast::member::ObjectMember* member) {
      if (member->isLocalOrHiddenOrExternal()) return;
      // Caught per example, so the remaining examples of the group are still evaluated and their
      // errors reported in the same run.
      try {
        VmUtils::readMember(group, exampleKey);
      } catch (const VmException& e) {
        out.recordError(e, *this);
        groupSucceeded = false;
        allSucceeded = false;
      }
    });
    // Must come before the `push_back` below: the current size is the index this group's result is
    // about to get.
    if (groupSucceeded) completeGroups.emplace_back(section.results.size(), displayUri(*entry, moduleUri));
    section.results.push_back(std::move(out.result));
    return true;
  });
  // Written before any group is marked; if writing throws, no group is reported as written.
  if (allSucceeded) writeExampleOutputs(expectedFile, examples);
  for (auto& [index, uri] : completeGroups) {
    TestResults::TestResult& result = section.results[index];
    // A recorded group counts as one assert however many examples it holds, unlike validation,
    // which counts per compared example.
    result.totalAsserts++;
    // A group is reported as written only when the file was written; otherwise its examples
    // merely evaluated, and the errors of the other groups fail the run.
    if (!allSucceeded) continue;
    // The failure makes the run fail, and the flag lets `isExampleWrittenFailure` tell this case
    // from a real mismatch.
    result.isExampleWritten = true;
    result.failures.push_back(writtenExampleOutputFailure(result.name, uri));
  }
  return section;
}

// Compares in both directions: first the module's groups against the expected file, then the
// file's groups against the module. A missing group or a differing length gives one failure with
// one assert and skips that group's examples. Otherwise examples are paired by key and compared as
// rendered text.
TestResults::TestSectionResults TestRunner::doRunAndValidateExamples(runtime::VmMapping* examples,
                                                                     const fs::path& expectedFile,
                                                                     const fs::path& actualFile,
                                                                     const std::string& moduleUri) {
  TestResults::TestSectionResults section{TestResults::TestSectionName::EXAMPLES, {}};
  runtime::Ref<runtime::VmDynamic> expected = loadExampleOutputs(expectedFile);
  // Filled at the first mismatching example and shared by later ones, so the actual file is
  // written and loaded at most once for them. It also tells the last step that the file exists.
  runtime::Ref<runtime::VmDynamic> actualOutputs;
  bool errored = false;
  bool allGroupsPresent = true;
  examples->forceAndIterateMemberValues([&](const MemberKey& key, ast::member::ObjectMember* entry,
                                            const Value& groupValue) {
    auto* group = groupValue.dyn<runtime::VmListing>();
    if (!group) throw runtime::VmExceptionBuilder().bug("An example group that is not a `Listing`.").build();
    std::string name = keyText(key);
    std::string groupUri = displayUri(*entry, moduleUri);
    Value storedValue = VmUtils::readMemberOrNull(expected.get(), key);
    if (storedValue.isAbsent()) {
      section.results.push_back({name, 1, {examplePropertyMismatchFailure(groupUri, name, true)}, {}, false});
      return true;
    }
    auto* stored = storedValue.dyn<runtime::VmDynamic>();
    if (!stored) raiseInvalidStructure(expectedFile);
    // Lengths are settled before the examples are paired by key: with 3 stored and 4 evaluated,
    // the fourth would have no partner to read.
    if (group->getLength() != stored->getLength()) {
      section.results.push_back(
          {name,
           1,
           {exampleLengthMismatchFailure(groupUri, name, stored->getLength(), group->getLength())},
           {},
           false});
      return true;
    }
    GroupResult out;
    out.result.name = name;
    forEachGroupMember(group, [&](const MemberKey& exampleKey, ast::member::ObjectMember* member) {
      if (member->isLocalOrHiddenOrExternal()) return;
      Value actual;
      try {
        // Only this read is guarded. An error while reading the stored side below is not recorded
        // against the example but leaves the method.
        actual = VmUtils::readMember(group, exampleKey);
      } catch (const VmException& e) {
        out.recordError(e, *this);
        errored = true;
        return;
      }
      Value expectedValue = VmUtils::readMember(stored, exampleKey);
      // Text is compared because the sides differ in type: a typed value in the module comes back
      // from the file as a dynamic object, and both get the same `new ` prefix.
      std::string actualText = renderAsTcn(actual);
      std::string expectedText = renderAsTcn(expectedValue);
      if (actualText == expectedText) {
        out.result.totalAsserts++;
        return;
      }
      // The actual file is read back after writing because the failure message points at the
      // example's place in it, which exists only once the text has been loaded as source.
      if (!actualOutputs) {
        writeExampleOutputs(actualFile, examples);
        actualOutputs = loadExampleOutputs(actualFile);
      }
      ast::member::ObjectMember* storedMember = VmUtils::findMember(stored, exampleKey);
      auto* actualGroup = runtime::asObjectLike(VmUtils::readMemberOrNull(actualOutputs.get(), key));
      ast::member::ObjectMember* actualMember = actualGroup ? VmUtils::findMember(actualGroup, exampleKey) : nullptr;
      if (!storedMember || !actualMember) raiseInvalidStructure(actualFile);
      // The two files are read back from their own text, so their members always have a place.
      out.result.failures.push_back(exampleFailure(displayUri(*member, groupUri), displayUri(*storedMember, ""),
                                                   expectedText, displayUri(*actualMember, ""), actualText,
                                                   out.result.totalAsserts));
      // Raised after the failure is built, which makes the reported position zero-based: after two
      // matching examples, a mismatch is shown as #2 and the total becomes 3.
      out.result.totalAsserts++;
    });
    section.results.push_back(std::move(out.result));
    return true;
  });
  expected->iterateMembers([&](const MemberKey& key, ast::member::ObjectMember* member) {
    if (member->isLocalOrHiddenOrExternal()) return true;
    // Relies on the pass above having forced the groups into the cache. Run before it, this check
    // could report groups as missing that had merely not been evaluated.
    if (examples->getCachedValue(key).isPresent()) return true;
    allGroupsPresent = false;
    std::string name = keyText(key);
    section.results.push_back(
        {name, 1, {examplePropertyMismatchFailure(displayUri(*member, ""), name, false)}, {}, false});
    return true;
  });
  // A group found only in the expected file causes no example mismatch, so nothing has written the
  // actual file yet. It is written here unless a mismatch already did so or an example failed to
  // evaluate.
  if (!allGroupsPresent && !actualOutputs && !errored) writeExampleOutputs(actualFile, examples);
  return section;
}

// The text serves both for comparison and for display in `exampleFailure`. It is rendered with
// other settings than the files, so a stored value must go through this method too before it is
// compared.
std::string TestRunner::renderAsTcn(const Value& value) {
  std::string text;
  stdlib::base::TcnRendererNodes::TcnRenderer renderer(text, "  ", false, false, stdlib::VylConverter());
  renderer.renderValue(value);
  if (isObject(value)) text.insert(0, "new ");
  return text;
}

// Wraps the mapping in an object with the single property `examples`, the shape
// `loadExampleOutputs` looks for. The text is complete before the file is touched, so an error
// while rendering leaves an existing file alone.
void TestRunner::writeExampleOutputs(const fs::path& file, runtime::VmMapping* examples) {
  runtime::Ref<runtime::VmDynamic> document =
      runtime::VmObjectBuilder().addProperty(examplesKey().identifier(), Value::ofHeap(examples)).toDynamic();
  std::string text;
  stdlib::base::TcnRendererNodes::TcnRenderer renderer(text, "  ", false, true, stdlib::VylConverter());
  // The file is loaded again as source: an object inside a list or used as a key must name its
  // parent there. The comparison text is the plain rendering, so this changes no comparison.
  renderer.setNameParentsWhereNotInferred(true);
  renderer.renderDocument(Value::ofHeap(document.get()));
  writeWhole(file, text);
}

// Evaluates the file's text as a module of its own and returns its `examples` object. An absent
// property and one of another kind are both reported as an invalid structure.
runtime::Ref<runtime::VmDynamic> TestRunner::loadExampleOutputs(const fs::path& file) {
  std::string text;
  {
    // Binary mode keeps the bytes as they are, without line ending translation. The enclosing
    // block closes the stream before the module is loaded.
    std::ifstream in(file, std::ios::binary);
    if (!in) raiseFileError("ioErrorReadingTestOutputFile", file, "cannot open the file");
    // A directory of that name opens, and fails at the first read.
    if (!util::IoUtils::readRest(in, text)) raiseFileError("ioErrorReadingTestOutputFile", file, "cannot read the file");
  }
  // The key carries the file's own URI, so locations of the loaded members refer to the output
  // file.
  auto key = std::make_shared<module::ModuleKeys::Synthetic>(fileUriOf(file), std::move(text));
  runtime::Ref<runtime::VmTyped> module = runtime::VmLanguage::get().loadModule(key);
  Value examples = VmUtils::readMemberOrNull(module.get(), examplesKey());
  auto* dynamic = examples.dyn<runtime::VmDynamic>();
  if (!dynamic) raiseInvalidStructure(file);
  // The result gets its own reference, since the one to the module ends with this function.
  return runtime::Ref<runtime::VmDynamic>(dynamic);
}

// Recorded as a failure although nothing mismatched, so a run that has just recorded its
// expectations does not pass.
TestResults::Failure TestRunner::writtenExampleOutputFailure(const std::string& groupName,
                                                             const std::string& displayUri) {
  AnsiStringBuilder sb(useColor_);
  appendLocation(sb, displayUri);
  sb.append(AnsiCode::RED, "\nWrote expected output for test ");
  sb.append(shown(groupName));
  return {"Example Output Written", sb.toString()};
}

TestResults::Failure TestRunner::exampleLengthMismatchFailure(const std::string& displayUri,
                                                              const std::string& groupName, int32_t expectedLength,
                                                              int32_t actualLength) {
  AnsiStringBuilder sb(useColor_);
  appendLocation(sb, displayUri);
  sb.append("\n");
  sb.append(AnsiCode::RED, [&] {
    sb.append("Output mismatch: Expected \"").append(shown(groupName)).append("\" to contain ").append(expectedLength);
    sb.append(" examples, but found ").append(actualLength);
  });
  return {"Output Mismatch (Length)", sb.toString()};
}

// The flag swaps the two sides: true reads as "exists in actual but not in expected", false the
// other way round.
TestResults::Failure TestRunner::examplePropertyMismatchFailure(const std::string& displayUri,
                                                                const std::string& groupName,
                                                                bool isMissingInExpected) {
  AnsiStringBuilder sb(useColor_);
  appendLocation(sb, displayUri);
  sb.append("\n");
  sb.append(AnsiCode::RED, [&] {
    sb.append("Output mismatch: \"").append(shown(groupName)).append("\" exists in ");
    sb.append(isMissingInExpected ? "actual" : "expected").append(" but not in ");
    sb.append(isMissingInExpected ? "expected" : "actual").append(" output");
  });
  return {"Output Mismatch", sb.toString()};
}

// The position is the number of examples counted before this one in its group. Each text follows
// its own location, so the reader can go to the example, the expected value or the actual value.
TestResults::Failure TestRunner::exampleFailure(const std::string& moduleUri, const std::string& expectedUri,
                                                const std::string& expectedText, const std::string& actualUri,
                                                const std::string& actualText, int32_t position) {
  AnsiStringBuilder sb(useColor_);
  sb.append(AnsiCode::FAINT, [&] { sb.append("#").append(position).append(": "); });
  sb.append(AnsiCode::RED, [&] {
    appendLocation(sb, moduleUri);
    sb.append("\n  Expected: ");
    appendLocation(sb, expectedUri);
    sb.append("\n  ");
    sb.append(AnsiCode::BOLD, indentLines(expectedText));
    sb.append("\n  Actual: ");
    appendLocation(sb, actualUri);
    sb.append("\n  ");
    sb.append(AnsiCode::BOLD, indentLines(actualText));
  });
  return {"Example Failure", sb.toString()};
}

}  // namespace vyl::core::test
