// The program's own options: what the completions offer for an option is
// what the command line takes from it.
#include "chain/fields.h"
#include "chain/sheet.h"
#include "cli/cli.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Whether read_request takes the arguments, its message kept off the
// test's output.
bool takes(std::vector<std::string> v) {
    v.insert(v.begin(), "delvaron");
    std::vector<char *> argv;
    for (std::string &s : v)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    request r;
    testing::internal::CaptureStderr();
    int st = read_request(static_cast<int>(v.size()), argv.data(), r);
    testing::internal::GetCapturedStderr();
    return st == run_worksheet;
}

// Every name of a value, for no device, for each of the worksheet's and for
// all of them, and a few that are no name.
std::vector<std::string> every_name() {
    std::vector<std::string> v = {"id",      "in.signal", "in.noise", "in.gain",
                                  "d1.gian", "d0.gain",   "dN.gain",  "all.id"};
    for (const char *k : {"label", "gain", "clip", "snr", "ein", "bits"}) {
        v.push_back(std::string("all.") + k);
        for (int n = 1; n <= devices; ++n)
            v.push_back("d" + std::to_string(n) + "." + k);
    }
    return v;
}

TEST(Options, EachNameOptionOffersWhatItTakes) {
    const struct {
        const char *option;
        std::vector<std::string> before, after; // around "--option NAME=value"
        const char *value;
    } cases[] = {
        {"--set", {"--print"}, {"f"}, "1"},
        {"--sweep", {}, {"f"}, "1:2:1"},
        {"--tolerance", {"--worst-case"}, {"f"}, "1"},
    };
    const std::vector<completion_option> all = option_completions();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.option);
        auto o = std::find_if(all.begin(), all.end(),
                              [&](const completion_option &c) { return c.name == k.option; });
        ASSERT_NE(o, all.end());
        EXPECT_EQ(o->takes, completion_option::fields);
        std::set<std::string> offered(o->values.begin(), o->values.end()), taken;
        for (const std::string &name : every_name()) {
            std::vector<std::string> v = k.before;
            v.insert(v.end(), {k.option, name + "=" + k.value});
            v.insert(v.end(), k.after.begin(), k.after.end());
            if (takes(v)) taken.insert(name);
        }
        EXPECT_EQ(offered, taken);
        EXPECT_EQ(offered.size(), o->values.size()) << "a name offered twice";
    }
}

// --completion is completed with the shells it writes for.
TEST(Options, CompletionOffersTheShells) {
    const std::vector<completion_option> all = option_completions();
    auto o = std::find_if(all.begin(), all.end(),
                          [](const completion_option &c) { return c.name == "--completion"; });
    ASSERT_NE(o, all.end());
    EXPECT_EQ(o->takes, completion_option::choice);
    EXPECT_EQ(o->values, (std::vector<std::string>{"bash", "zsh", "fish"}));
}

} // namespace
