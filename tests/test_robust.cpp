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

TEST(Robust, AMillionRandomKeysKeepTheWorksheetWhole) {
    temp_dir captures(true);

    std::vector<std::string> keys = random_bursts(20261231, 1000000);
    std::size_t at = 0, runs = 0;
    while (at < keys.size() && fault.empty()) {
        // Each run goes on from where the last one quit.
        run_program_on(keys, at, check);
        ++runs;
    }
    EXPECT_EQ(fault, "") << "after burst " << at;
    EXPECT_GT(checks, 10000);
    EXPECT_GT(runs, 10u); // the quit path was taken too
}

} // namespace
