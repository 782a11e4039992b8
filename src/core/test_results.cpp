// Totals, verdicts, text forms and hashes of test results.
#include "core/test_results.h"

#include "core/vyl_exception.h"
#include "core/runtime/vm_string.h"

namespace vyl::core {

namespace {

// The polynomial hash of the text's UTF-16 code units, in wrapping 32-bit arithmetic.
int32_t textHash(const std::string& utf8) {
  // Unsigned, because signed overflow is undefined in C++. For "ab" the steps are 97, then 31 * 97
  // + 98 = 3105; an empty text gives 0.
  uint32_t h = 0;
  for (char16_t unit : runtime::utf8ToUtf16(utf8)) h = 31 * h + unit;
  return static_cast<int32_t>(h);
}

// Order matters: swapping two fields generally changes the result. Starting from 0, the first
// field is taken as it is.
uint32_t combine(uint32_t h, int32_t field) { return 31 * h + static_cast<uint32_t>(field); }

// Starts at 1, so an empty list hashes to 1, and one item with hash 5 gives 31 + 5 = 36.
template <class T>
int32_t listHash(const std::vector<T>& items) {
  uint32_t h = 1;
  for (const T& item : items) h = combine(h, item.hashCode());
  return static_cast<int32_t>(h);
}

// The separator precedes every item but the first, giving "[a, b]" for two items and "[]" for
// none.
template <class T>
std::string listText(const std::vector<T>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i].toString();
  return out + "]";
}

}  // namespace

const char* toString(TestResults::TestSectionName name) {
  return name == TestResults::TestSectionName::FACTS ? "facts" : "examples";
}

std::string TestResults::Failure::toString() const { return "Failure[kind=" + kind + ", message=" + message + "]"; }

int32_t TestResults::Failure::hashCode() const {
  return static_cast<int32_t>(combine(combine(0, textHash(kind)), textHash(message)));
}

// The dynamic cast separates bug reports from other exceptions; without an exception the text
// stays "null".
std::string TestResults::Error::toString() const {
  std::string text = "null";
  if (exception) text = std::string(dynamic_cast<const VylBugException*>(exception.get()) ? "VylBugException" : "VylException") +
           ": " + exception->message();
  return "Error[message=" + message + ", exception=" + text + "]";
}

// Hashes the exception's address, in line with equality, which compares the shared pointers. The
// value can therefore differ between runs and must not be stored. The shift drops low address
// bits, which alignment tends to leave zero.
int32_t TestResults::Error::hashCode() const {
  auto identity = static_cast<int32_t>(reinterpret_cast<uintptr_t>(exception.get()) >> 3);
  return static_cast<int32_t>(combine(combine(0, textHash(message)), identity));
}

std::string TestResults::TestResult::toString() const {
  return "TestResult[name=" + name + ", totalAsserts=" + std::to_string(totalAsserts) +
         ", failures=" + listText(failures) + ", errors=" + listText(errors) +
         ", isExampleWritten=" + (isExampleWritten ? "true" : "false") + "]";
}

int32_t TestResults::TestResult::hashCode() const {
  uint32_t h = combine(0, textHash(name));
  h = combine(h, totalAsserts);
  h = combine(h, listHash(failures));
  h = combine(h, listHash(errors));
  // Two different constants, so the flag alone changes the hash.
  h = combine(h, isExampleWritten ? 1231 : 1237);
  return static_cast<int32_t>(h);
}

bool TestResults::TestSectionResults::failed() const {
  for (const TestResult& r : results)
    if (r.isFailure()) return true;
  return false;
}

int32_t TestResults::TestSectionResults::totalAsserts() const {
  int32_t total = 0;
  for (const TestResult& r : results) total += r.totalAsserts;
  return total;
}

// Counts individual failures and errors: a result with 2 failures and 1 error adds 3 here but 1 in
// `totalFailures`.
int32_t TestResults::TestSectionResults::totalAssertsFailedOrErrored() const {
  int32_t total = 0;
  for (const TestResult& r : results) total += static_cast<int32_t>(r.failures.size() + r.errors.size());
  return total;
}

int32_t TestResults::TestSectionResults::totalFailures() const {
  int32_t total = 0;
  for (const TestResult& r : results) total += r.isFailure() ? 1 : 0;
  return total;
}

std::string TestResults::TestSectionResults::toString() const {
  // The qualification is needed because the member `toString` hides the free function that names
  // the section.
  return std::string("TestSectionResults[name=") + core::toString(name) + ", results=" + listText(results) + "]";
}

int32_t TestResults::TestSectionResults::hashCode() const {
  return static_cast<int32_t>(combine(combine(0, textHash(core::toString(name))), listHash(results)));
}

// A module error fails the run even when both sections are empty.
bool TestResults::failed() const { return error.has_value() || facts.failed() || examples.failed(); }

// Counts results, one per fact or example group, not asserts.
int32_t TestResults::totalTests() const {
  return static_cast<int32_t>(facts.results.size() + examples.results.size());
}

int32_t TestResults::totalAsserts() const { return facts.totalAsserts() + examples.totalAsserts(); }

// Leaves the module error out, so this can be 0 while `failed()` is true.
int32_t TestResults::totalAssertsFailed() const {
  return facts.totalAssertsFailedOrErrored() + examples.totalAssertsFailedOrErrored();
}

int32_t TestResults::totalFailures() const { return facts.totalFailures() + examples.totalFailures(); }

// One failing fact, or one example group not marked as written, makes this false. An empty
// examples section does not reach the loop, since it has not failed.
bool TestResults::isExampleWrittenFailure() const {
  if (!failed() || facts.failed() || !examples.failed()) return false;
  for (const TestResult& r : examples.results)
    if (!r.isExampleWritten) return false;
  return true;
}

std::string TestResults::toString() const {
  return "TestResults[moduleName=" + moduleName + ", displayUri=" + displayUri + ", facts=" + facts.toString() +
         ", examples=" + examples.toString() + ", logs=" + logs + ", error=" + (error ? error->toString() : "null") +
         "]";
}

// Covers the same fields as the defaulted equality, so equal results hash alike; a field added to
// the struct may be added here too. An absent error contributes 0.
int32_t TestResults::hashCode() const {
  uint32_t h = combine(0, textHash(moduleName));
  h = combine(h, textHash(displayUri));
  h = combine(h, facts.hashCode());
  h = combine(h, examples.hashCode());
  h = combine(h, textHash(logs));
  h = combine(h, error ? error->hashCode() : 0);
  return static_cast<int32_t>(h);
}

}  // namespace vyl::core
