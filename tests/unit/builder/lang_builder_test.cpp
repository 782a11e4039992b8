// The language tests of scoping, member access, calls, classes, modules and unary expressions
// (tests/lang/{scoping,access,expressions,classes,modules}), run through the evaluation fixture.
#include "lang_files.h"

namespace vyl::core::buildertest {
namespace {

TEST_P(LangFileTest, MatchesExpectedOutput) { runLangFile(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Files, LangFileTest, ::testing::ValuesIn(langTests({"scoping", "access", "expressions", "classes", "modules"})),
                         langTestName);

}  // namespace
}  // namespace vyl::core::buildertest
