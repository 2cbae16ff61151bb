// The demonstration chain of the help text, read from its JSON, for the
// tests that work on the chain itself.
#pragma once

#include "chain/chain.h"
#include "formats/json.h"
#include "tests/support/sheets.h"

#include <gtest/gtest.h>
#include <string>

inline chain demo_chain() {
    chain c;
    std::string why;
    EXPECT_TRUE(json_to_chain(picture::demo_json, c, why)) << why;
    return c;
}
