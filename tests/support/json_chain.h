// JSON chains for the tests: one that must read, and a table of those the
// reader must refuse, each with the words it says why.
#pragma once

#include "chain/chain.h"
#include "formats/json.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

// The chain json gives, failing the test where it is refused.
inline chain chain_from_json(const std::string &json) {
    chain c;
    std::string why;
    EXPECT_TRUE(json_to_chain(json, c, why)) << why << "\n" << json;
    return c;
}

struct json_refusal {
    const char *json, *why;
};

inline void expect_refused(std::initializer_list<json_refusal> cases) {
    for (const json_refusal &k : cases) {
        SCOPED_TRACE(k.json);
        chain c;
        std::string why;
        EXPECT_FALSE(json_to_chain(k.json, c, why));
        EXPECT_EQ(why, k.why);
    }
}
