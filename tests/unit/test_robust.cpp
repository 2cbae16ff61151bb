// A long pseudo-random key stream through the whole program: nothing
// typed may break the worksheet.
#include "invariants.h"
#include "keygen.h"
#include "scenario.h"
#include "script.h"
#include "util.h"

#include <gtest/gtest.h>

namespace {

std::string fault;
long checks = 0;

void check() {
    if (!fault.empty() || !at_main_menu()) return;
    ++checks;
    fault = sheet_fault();
}

// A million keys, one seeded stream in four quarters, each from a fresh
// start, so that the quarters can run side by side.
constexpr std::size_t all_keys = 1000000, quarters = 4;

class MillionKeys : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MillionKeys, KeepTheWorksheetWhole) {
    temp_dir captures(true);
    fault.clear();
    checks = 0;
    const std::vector<std::string> all = random_bursts(20261231, all_keys);
    const std::size_t part = all.size() / quarters, from = GetParam() * part;
    std::vector<std::string> keys(
        all.begin() + static_cast<long>(from),
        GetParam() + 1 == quarters ? all.end() : all.begin() + static_cast<long>(from + part));
    std::size_t at = 0, runs = 0;
    while (at < keys.size() && fault.empty()) {
        // Each run goes on from where the last one quit.
        run_program_on(keys, at, check);
        ++runs;
    }
    EXPECT_EQ(fault, "") << "after burst " << from + at;
    EXPECT_GT(checks, 10000);
    EXPECT_GT(runs, 10u); // the quit path was taken too
}

INSTANTIATE_TEST_SUITE_P(Robust, MillionKeys, ::testing::Range<std::size_t>(0, quarters));

} // namespace
