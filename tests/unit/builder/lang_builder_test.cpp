// The language tests in tests/lang (scoping, member access, calls, classes, modules, unary
// expressions and the operators), run through the evaluation fixture until `vyl eval` runs them.
#include "lang_files.h"

namespace vyl::core::buildertest {
namespace {

TEST_P(LangFileTest, MatchesExpectedOutput) { runLangFile(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Files, LangFileTest,
                         ::testing::ValuesIn(langTests({"scoping", "access", "expressions", "classes", "modules",
                                                        "operators"})),
                         langTestName);

}  // namespace
}  // namespace vyl::core::buildertest
