// What a test needs of the machine and of the program under test: a tool
// that may be missing, or the program built without the sanitizers.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace e2e {

// Whether the run asks for every tool that tools/deps installs
// (DELVARON_TESTS_NEED_TOOLS set and not 0, as `make check` sets it): a
// missing tool then fails the test that needs it instead of skipping it.
bool tools_required();

// Whether name is found on PATH.
bool on_path(const std::string &name);

// The suite-name prefixes that send a test to the program built without
// the sanitizers: the tests' CMakeLists.txt routes by them, and the
// fixtures below check that their tests carry one.
inline constexpr const char unsanitized_prefix[] = "Unsanitized";
inline constexpr const char timed_prefix[] = "Timed";

// Fails the running test, fatally, unless its suite carries prefix (after
// an instantiation's "Name/") and the program under test is built without
// the sanitizers: so a test that must run on that program and is renamed
// out of its tree fails rather than skips.
void require_plain_program(const char *prefix);

// A test that must run on the program without the sanitizers, beside
// others; its suite's name begins with "Unsanitized".
template <class base = ::testing::Test> class unsanitized_test : public base {
  protected:
    void SetUp() override {
        base::SetUp();
        if (!::testing::Test::HasFatalFailure()) require_plain_program(unsanitized_prefix);
    }
};

// A test that times the program without the sanitizers, alone on the
// machine; its suite's name begins with "Timed".
class timed_test : public ::testing::Test {
  protected:
    void SetUp() override { require_plain_program(timed_prefix); }
};

} // namespace e2e

// Skips the test, saying what is missing, where present is false; fails it
// instead where tools_required(). A statement of the test's body.
#define SKIP_WITHOUT(present, what)                                                                \
    if (present) {                                                                                 \
    } else if (::e2e::tools_required())                                                            \
        FAIL() << (what) << " is missing, and tools/deps test installs it";                        \
    else                                                                                           \
        GTEST_SKIP() << "no " << (what)
