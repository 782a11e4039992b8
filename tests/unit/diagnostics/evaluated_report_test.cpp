// Error reports of module texts evaluated end to end through the builder and the nodes.
#include <gtest/gtest.h>

#include "../builder/eval_fixture.h"
#include "core/runtime/stack_trace_renderer.h"
#include "core/runtime/vm_exception_renderer.h"

namespace vyl::core::buildertest {
namespace {

// Runs a module text through the whole evaluator and renders the error it leaves behind, with
// frames and power assertions. Modules are numbered within a test, test1 for the first text and
// test2 for the second, and the number shows in the frames, so adding or moving a `reportOf` call
// changes the texts expected after it.
class EvaluatedReportTest : public EvalTest {
 protected:
  // The report of the error that evaluating `text` raises.
  std::string reportOf(const std::string& text, bool color = false) {
    // Evaluation comes first because it is what sets `lastError`. A text that evaluates without
    // error yields a string naming its result, so the comparison fails with something readable.
    std::string result = eval(text);
    if (!lastError) return "no error; got: " + result;
    // The renderer gets only a pointer to this object, so it has to exist until `render` returns.
    StackTraceRenderer frames({});
    return VmExceptionRenderer(&frames, color, true).render(*lastError);
  }
};

TEST_F(EvaluatedReportTest, AThrownMessage) {
  EXPECT_EQ(reportOf("x = throw(\"Something went wrong\")\n"),
            "–– Vyl Error ––\n"
            "Something went wrong\n"
            "\n"
            "1 | x = throw(\"Something went wrong\")\n"
            "        ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^\n"
            "at test1#x (file:///test/test1.vyl)\n");
  EXPECT_EQ(reportOf("x = throw(\"boom\")\n", true),
            "\x1b[31m–– Vyl Error ––\x1b[0m\n\x1b[1;31mboom\x1b[0m\n\n"
            "\x1b[2m1 | \x1b[0mx = \x1b[34mthrow\x1b[0m(\x1b[33m\"boom\"\x1b[0m)\n"
            "        \x1b[31m^^^^^^^^^^^^^\x1b[0m\n"
            "\x1b[2mat test2#x (file:///test/test2.vyl\x1b[0m\x1b[2m)\n\x1b[0m");
}

TEST_F(EvaluatedReportTest, MissingNamesSuggestSimilarOnesAfterTheFirstFrame) {
  EXPECT_EQ(reportOf("name = 1\nx = nmae\n"),
            "–– Vyl Error ––\n"
            "Cannot find property `nmae`.\n"
            "\n"
            "2 | x = nmae\n"
            "        ^^^^\n"
            "at test1#x (file:///test/test1.vyl)\n"
            "\n"
            "Did you mean any of the following?\n"
            "name\n");
  // A lookup on an object names the object's type, which the lookup by bare name above does not,
  // and the carets cover the whole `obj.alpa`.
  EXPECT_EQ(reportOf("obj { alpha = 1 }\nx = obj.alpa\n"),
            "–– Vyl Error ––\n"
            "Cannot find property `alpa` in object of type `Dynamic`.\n"
            "\n"
            "2 | x = obj.alpa\n"
            "        ^^^^^^^^\n"
            "at test2#x (file:///test/test2.vyl)\n"
            "\n"
            "Did you mean any of the following?\n"
            "alpha\n");
}

TEST_F(EvaluatedReportTest, AMissingModule) {
  // The relative import is resolved against the importing module, so the message gives the full
  // URI.
  EXPECT_EQ(reportOf("x = import(\"nope.vyl\")\n"),
            "–– Vyl Error ––\n"
            "Cannot find module `file:///test/nope.vyl`.\n"
            "\n"
            "1 | x = import(\"nope.vyl\")\n"
            "        ^^^^^^^^^^^^^^^^^^\n"
            "at test1#x (file:///test/test1.vyl)\n");
}

TEST_F(EvaluatedReportTest, EndlessRecursionFoldsIntoOneBox) {
  std::string text = reportOf("function f(n) = f(n)\nx = f(1)\n");
  const std::string head = "–– Vyl Error ––\nA stack overflow occurred.\n\n┌─ ";
  // Checked with ASSERT because the count is read from the position where this head ends.
  ASSERT_EQ(text.substr(0, head.size()), head) << text;
  // The count depends on the stack size; what follows it does not.
  size_t afterCount = text.find(" repetitions of:\n");
  // Without this stop a missing phrase would make the `substr` calls below throw.
  ASSERT_NE(afterCount, std::string::npos);
  EXPECT_GT(std::stoi(text.substr(head.size(), afterCount - head.size())), 100);
  // Only the call from x remains outside the box. Nothing precedes the box here, and it opens
  // without an empty bar line.
  EXPECT_EQ(text.substr(afterCount),
            " repetitions of:\n"
            "│ 1 | function f(n) = f(n)\n"
            "│                     ^^^^\n"
            "│ at test1#f (file:///test/test1.vyl)\n"
            "└─\n"
            "\n"
            "2 | x = f(1)\n"
            "        ^^^^\n"
            "at test1#x (file:///test/test1.vyl)\n");
}

}  // namespace
}  // namespace vyl::core::buildertest
