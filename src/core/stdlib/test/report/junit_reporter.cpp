// JUnit XML reports: the suite, test case, failure and error elements and their XML text.
#include "core/stdlib/test/report/junit_reporter.h"

#include "core/vyl_exception.h"

namespace vyl::core::stdlib::test::report {

namespace {

using Element = JUnitReporter::Element;

std::shared_ptr<Element> element(std::string name, std::vector<std::pair<std::string, std::string>> attributes,
                                 std::vector<JUnitReporter::Node> children = {}) {
  return std::make_shared<Element>(Element{std::move(name), std::move(attributes), std::move(children)});
}

std::string exceptionMessage(const TestResults::Error& error) {
  return error.exception ? error.exception->message() : std::string();
}

bool isBlank(std::string_view text) {
  for (unsigned char c : text)
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) return false;
  return true;
}

// XML 1.0 cannot hold the C0 controls other than tab, line feed and carriage return, nor
// U+FFFE and U+FFFF, escaped or not (the XML renderer refuses them). A report must still be
// written and stay readable, so each such character becomes U+FFFD. Returns how many bytes of
// `text` at `at` form an unholdable character, or 0.
size_t unholdableLength(std::string_view text, size_t at) {
  auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
  if (c == 0xEF && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0xBF &&
      (static_cast<unsigned char>(text[at + 2]) == 0xBE || static_cast<unsigned char>(text[at + 2]) == 0xBF))
    return 3;
  return 0;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Escapes as the XML renderer does: a reader turns a raw carriage return into a line feed, and in
// an attribute value also a tab or line feed into a blank, so those stand as references there
// and the text reads back as it was.
void appendEscaped(std::string& out, std::string_view text, bool inAttribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (size_t n = unholdableLength(text, i)) {
      out += kReplacementCharacter;
      i += n - 1;
      continue;
    }
    switch (char c = text[i]) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += inAttribute ? "&#9;" : "\t"; break;
      case '\n': out += inAttribute ? "&#10;" : "\n"; break;
      default: out += c;
    }
  }
}

void appendHoldable(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (size_t n = unholdableLength(text, i)) {
      out.append(text.substr(start, i - start));
      out += kReplacementCharacter;
      i += n - 1;
      start = i + 1;
    }
  }
  out.append(text.substr(start));
}

void appendCDataSection(std::string& out, std::string_view text) {
  out += "<![CDATA[";
  size_t start = 0;
  for (size_t at; (at = text.find("]]>", start)) != std::string_view::npos; start = at + 3) {
    appendHoldable(out, text.substr(start, at - start));
    out += "]]]]><![CDATA[>";
  }
  appendHoldable(out, text.substr(start));
  out += "]]>";
}

// A reader turns a carriage return inside a section into a line feed as well: it stands between
// two sections as its reference instead, as the XML renderer writes it.
void appendCData(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t at; (at = text.find('\r', start)) != std::string_view::npos; start = at + 1) {
    if (at > start) appendCDataSection(out, text.substr(start, at - start));
    out += "&#13;";
  }
  if (start < text.size() || text.empty()) appendCDataSection(out, text.substr(start));
}

void renderElement(std::string& out, const Element& e, int level) {
  out += '\n';
  out.append(static_cast<size_t>(level) * 4, ' ');
  out += '<';
  out += e.name;
  for (const auto& [name, value] : e.attributes) {
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value, true);
    out += '"';
  }
  out += '>';
  bool hadElement = false;
  for (const JUnitReporter::Node& child : e.children) {
    if (const auto* text = std::get_if<std::string>(&child)) {
      appendEscaped(out, *text, false);
    } else if (const auto* cdata = std::get_if<JUnitReporter::CData>(&child)) {
      appendCData(out, cdata->text);
    } else {
      renderElement(out, *std::get<std::shared_ptr<Element>>(child), level + 1);
      hadElement = true;
    }
  }
  if (hadElement) {
    out += '\n';
    out.append(static_cast<size_t>(level) * 4, ' ');
  }
  out += "</";
  out += e.name;
  out += '>';
}

void appendTestCases(std::vector<JUnitReporter::Node>& children, const std::string& moduleName,
                     const TestResults::TestSectionResults& section) {
  std::string className = moduleName + "." + toString(section.name);
  for (const TestResults::TestResult& result : section.results) {
    std::vector<JUnitReporter::Node> details;
    for (const TestResults::Failure& f : result.failures)
      details.push_back(element("failure", {{"message", f.kind}}, {JUnitReporter::removeColorSequences(f.message)}));
    for (const TestResults::Error& e : result.errors)
      details.push_back(
          element("error", {{"message", e.message}}, {JUnitReporter::removeColorSequences(exceptionMessage(e))}));
    children.push_back(element("testcase", {{"classname", className}, {"name", result.name}}, std::move(details)));
  }
}

}  // namespace

std::string JUnitReporter::removeColorSequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
      if (j < text.size() && text[j] == 'm') {
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::shared_ptr<Element> JUnitReporter::buildSuite(const TestResults& results) {
  const std::string& name = results.moduleName;
  if (results.error) {
    auto error = element("error", {{"message", results.error->message}},
                         {"\n" + removeColorSequences(exceptionMessage(*results.error))});
    auto testCase = element("testcase", {{"classname", name}, {"name", name}}, {error});
    return element("testsuite", {{"name", name}, {"tests", "1"}, {"failures", "1"}}, {testCase});
  }
  std::vector<Node> children;
  appendTestCases(children, name, results.facts);
  appendTestCases(children, name, results.examples);
  if (!isBlank(results.logs)) children.push_back(element("system-err", {}, {CData{results.logs}}));
  return element("testsuite",
                 {{"name", name},
                  {"tests", std::to_string(results.totalTests())},
                  {"failures", std::to_string(results.totalFailures())}},
                 std::move(children));
}

std::string JUnitReporter::renderXml(const Element& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  renderElement(out, root, 0);
  out += '\n';
  return out;
}

void JUnitReporter::report(const TestResults& results, std::string& out) { out += renderXml(*buildSuite(results)); }

void JUnitReporter::summarize(const std::vector<TestResults>& allResults, std::string& out) {
  int64_t tests = 0, failures = 0;
  std::vector<Node> suites;
  for (const TestResults& results : allResults) {
    tests += results.totalTests();
    failures += results.totalFailures();
    suites.push_back(buildSuite(results));
  }
  auto root = element("testsuites",
                      {{"name", aggregateSuiteName_}, {"tests", std::to_string(tests)},
                       {"failures", std::to_string(failures)}},
                      std::move(suites));
  out += renderXml(*root);
}

}  // namespace vyl::core::stdlib::test::report
