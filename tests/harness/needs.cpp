// What a test needs of the machine and of the program under test.
#include "needs.h"

#include "tmux.h"

#include <cstdlib>
#include <string_view>

namespace e2e {

bool tools_required() {
    const char *v = std::getenv("DELVARON_TESTS_NEED_TOOLS");
    // Set but empty counts as not set, just like "0".
    return v && *v && std::string_view(v) != "0";
}

bool on_path(const std::string &name) {
    // The name goes in as the script's $0 instead of being pasted into its text, so the shell does
    // not parse it as code.
    return run({"sh", "-c", "command -v \"$0\" >/dev/null", name}).status == 0;
}

void require_plain_program(const char *prefix) {
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(t, nullptr);
    std::string_view suite = t->test_suite_name();
    // Only what follows the last slash is compared: an instantiated suite "Sizes/TimedStart" is
    // checked as "TimedStart".
    if (std::size_t slash = suite.rfind('/'); slash != std::string_view::npos)
        suite.remove_prefix(slash + 1);
    ASSERT_TRUE(suite.starts_with(prefix))
        << "the suite " << t->test_suite_name() << " needs the program without the sanitizers, "
        << "and only a suite named " << prefix << "... is run on it";
    ASSERT_FALSE(program_sanitized())
        << program_under_test() << " carries the sanitizers, and this test needs the program "
        << "without them (DELVARON_TEST_BIN, which the sanitizers' tree sets from "
        << "DELVARON_PLAIN_PROGRAM)";
}

} // namespace e2e
