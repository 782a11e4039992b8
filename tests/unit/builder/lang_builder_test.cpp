// The language tests in tests/lang (scoping, member access, calls, classes, modules, unary
// expressions, the operators, generators, types and the base module's members), run through the
// evaluation fixture until `vyl eval` runs them.
#include "lang_files.h"

namespace vyl::core::buildertest {
namespace {

TEST_P(LangFileTest, MatchesExpectedOutput) { runLangFile(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Files, LangFileTest,
                         ::testing::ValuesIn(langTests({"scoping", "access", "expressions", "classes", "modules",
                                                        "operators", "generators", "types", "base"})),
                         langTestName);

}  // namespace
}  // namespace vyl::core::buildertest
