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

// What read_request makes of the arguments: the request, and its message
// (its first line), kept off the test's output; empty when it takes them.
struct read {
    request r;
    std::string why;
};
read reading(std::vector<std::string> v) {
    v.insert(v.begin(), "delvaron");
    std::vector<char *> argv;
    for (std::string &s : v)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    read got;
    testing::internal::CaptureStderr();
    int st = read_request(static_cast<int>(v.size()), argv.data(), got.r);
    std::string err = testing::internal::GetCapturedStderr();
    if (st != run_worksheet) got.why = err.substr(0, err.find('\n'));
    if (st != run_worksheet && got.why.empty()) got.why = "status " + std::to_string(st);
    return got;
}

bool takes(std::vector<std::string> v) {
    return reading(std::move(v)).why.empty();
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

// One rule for a whole number wherever one is taken: digits alone; a sign,
// a blank, a point or an exponent is refused as a number out of range is.
TEST(Options, EveryWholeNumberIsDigitsAlone) {
    const struct {
        const char *option;
        const char *refused; // the message, after the option and its value
        const char *lo, *hi; // the least and the most taken
    } options[] = {
        {"--monte-carlo", ": the trials are a whole number from 1 to 10000000", "1", "10000000"},
        {"--seed", " is not a whole number from 0 to 18446744073709551615", "0",
         "18446744073709551615"},
        {"--threads", ": a whole number from 1 to 1024", "1", "1024"},
    };
    const char *const bad[] = {" 5",
                               "5 ",
                               "+5",
                               "-5",
                               "1.0",
                               "1e3",
                               "5,0",
                               "",
                               "0x10",
                               "5x",
                               "inf",
                               "\xd9\xa5",
                               "18446744073709551616"};
    for (const auto &o : options) {
        SCOPED_TRACE(o.option);
        // Each needs --monte-carlo, which the others go with.
        auto args = [&](const std::string &v) {
            std::vector<std::string> a = {o.option, v, "f"};
            if (std::string(o.option) != "--monte-carlo")
                a.insert(a.end(), {"--monte-carlo", "10"});
            return a;
        };
        for (const char *v : {o.lo, o.hi, "007"})
            EXPECT_EQ(reading(args(v)).why, "") << v;
        for (const char *v : bad) {
            SCOPED_TRACE(v);
            EXPECT_EQ(reading(args(v)).why,
                      std::string("delvaron: ") + o.option + " " + in_quotes(v) + o.refused);
        }
    }
    // What each reads as.
    read got = reading(
        {"--monte-carlo", "10000000", "--seed", "18446744073709551615", "--threads", "1024", "f"});
    EXPECT_EQ(got.r.trials, 10000000);
    EXPECT_EQ(got.r.seed, UINT64_MAX);
    EXPECT_EQ(got.r.threads, 1024);
}

} // namespace
