// The fixtures and the skip that keep a test where it must run: disabled
// here, and run by the tests' CMakeLists.txt to show that a test taken out
// of its tree, or missing a tool that the run requires, fails.
#include "needs.h"

using namespace e2e;

namespace {

// A test on the program without the sanitizers whose suite lost its prefix.
class DISABLED_RenamedOutOfItsTree : public unsanitized_test<> {};

TEST_F(DISABLED_RenamedOutOfItsTree, FailsRatherThanSkips) {
    SUCCEED();
}

// A test whose tool is never there.
TEST(DISABLED_ToolMissing, SkipsOrFailsAsTheRunAsks) {
    SKIP_WITHOUT(false, "a tool that no machine has");
    ADD_FAILURE() << "went on without the tool";
}

} // namespace
