// The language tests of scoping, member access, calls, imports and unary expressions
// (tests/lang/{scoping,access,expressions}), run through the evaluation fixture.
#include "lang_files.h"

namespace vyl::core::buildertest {
namespace {

TEST_P(LangFileTest, MatchesExpectedOutput) { runLangFile(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Files, LangFileTest, ::testing::ValuesIn(langTests({"scoping", "access", "expressions"})),
                         langTestName);

}  // namespace
}  // namespace vyl::core::buildertest
