// End-to-end evaluation of small modules through the builder and the nodes.
#include "eval_fixture.h"

namespace vyl::core::buildertest {
namespace {

TEST_F(EvalTest, PropertyOfModule) { EXPECT_EQ(eval("x = 1\n"), "x = 1\n"); }

}  // namespace
}  // namespace vyl::core::buildertest
