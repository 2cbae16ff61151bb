// The program's own options: what the completions offer for an option is
// what the command line takes from it.
#include "chain/fields.h"
#include "chain/sheet.h"
#include "cli/cli.h"
#include "cli/tasks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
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
    for (const char *k : {"sensitivity", "spl", "self_noise", "max_spl"})
        v.push_back(std::string("in.") + k);
    for (const char *k : {"label", "gain", "clip", "snr", "ein", "bits", "full_scale", "power",
                          "load", "sensitivity", "distance", "max_spl"}) {
        v.push_back(std::string("all.") + k);
        for (int n = 1; n <= sheet_devices; ++n)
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

// The name of the task a request carries out, as the test tables write it.
std::string task_named(task t) {
    switch (t) {
    case task::worksheet:
        return "worksheet";
    case task::print:
        return "print";
    case task::limits:
        return "limits";
    case task::check:
        return "check";
    case task::sweep:
        return "sweep";
    case task::solve:
        return "solve";
    case task::diagram:
        return "diagram";
    case task::write:
        return "write";
    case task::worst_case:
        return "worst-case";
    case task::monte_carlo:
        return "monte-carlo";
    case task::lineup:
        return "measured";
    }
    return "?";
}

// Every task option alone and with each other one: the task carried out, or
// the first line of the refusal. --write takes --set too where it is asked
// for, as a write of the chain changed.
TEST(Options, EachPairOfTasksIsTakenOrRefusedAsItShouldBe) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> given = {
        {"print", {"--print"}},
        {"limits", {"--limits"}},
        {"check", {"--check", "headroom>=0"}},
        {"sweep", {"--sweep", "d1.gain=0:1:1"}},
        {"solve", {"--solve"}},
        {"diagram", {"--diagram", "-"}},
        {"worst-case", {"--worst-case"}},
        {"monte-carlo", {"--monte-carlo", "10"}},
        {"write", {"--write", "out.json"}},
        {"write+set", {"--write", "out.json", "--set", "d1.gain=1"}},
    };
    const std::map<std::string, std::string> expected = {
        {"print", "print"},
        {"print limits", "--print excludes --limits"},
        {"print check", "--print excludes --check"},
        {"print sweep", "--print excludes --sweep"},
        {"print solve", "--print excludes --solve"},
        {"print diagram", "--print excludes --diagram"},
        {"print worst-case", "--print excludes --worst-case"},
        {"print monte-carlo", "--print excludes --monte-carlo"},
        {"print write", "--print excludes --write"},
        {"print write+set", "--print excludes --write"},
        {"limits", "limits"},
        {"limits check", "--limits excludes --check"},
        {"limits sweep", "--limits excludes --sweep"},
        {"limits solve", "--limits excludes --solve"},
        {"limits diagram", "--limits excludes --diagram"},
        {"limits worst-case", "--limits excludes --worst-case"},
        {"limits monte-carlo", "--limits excludes --monte-carlo"},
        {"limits write", "--limits excludes --write"},
        {"limits write+set", "--limits excludes --write"},
        {"check", "check"},
        {"check sweep", "--check with --sweep needs --diagram, which draws the thresholds"},
        {"check solve", "--check excludes --solve"},
        {"check diagram", "--check excludes --diagram, but with --sweep or --monte-carlo"},
        {"check worst-case", "worst-case"},
        {"check monte-carlo", "monte-carlo"},
        {"check write", "--check excludes --write"},
        {"check write+set", "--check excludes --write"},
        {"sweep", "sweep"},
        {"sweep solve", "--sweep excludes --solve"},
        {"sweep diagram", "sweep"},
        {"sweep worst-case", "--sweep excludes --worst-case"},
        {"sweep monte-carlo", "--sweep excludes --monte-carlo"},
        {"sweep write", "--sweep excludes --write"},
        {"sweep write+set", "--sweep excludes --write"},
        {"solve", "solve"},
        {"solve diagram", "--solve excludes --diagram"},
        {"solve worst-case", "solve"},
        {"solve monte-carlo",
         "--monte-carlo with --solve needs --yield, the share of the trials to meet"},
        {"solve write", "solve"},
        {"solve write+set", "solve"},
        {"diagram", "diagram"},
        {"diagram worst-case", "worst-case"},
        {"diagram monte-carlo", "monte-carlo"},
        {"diagram write", "--write excludes --diagram"},
        {"diagram write+set", "--write excludes --diagram"},
        {"worst-case", "worst-case"},
        {"worst-case monte-carlo", "--worst-case excludes --monte-carlo"},
        {"worst-case write", "--write excludes --worst-case, but with --solve"},
        // A write of the chain would leave what varies undone.
        {"worst-case write+set", "--write excludes --worst-case, but with --solve"},
        {"monte-carlo", "monte-carlo"},
        {"monte-carlo write", "--write excludes --monte-carlo, but with --solve"},
        {"monte-carlo write+set", "--write excludes --monte-carlo, but with --solve"},
        {"write", "--write needs --solve or --set"},
        {"write+set", "write"},
    };
    std::set<std::string> seen;
    for (std::size_t i = 0; i < given.size(); ++i)
        for (std::size_t j = i; j < given.size(); ++j) {
            if (j > i && given[j].first.starts_with(given[i].first)) continue;
            const std::string name =
                given[i].first + (j > i ? " " + given[j].first : std::string());
            std::vector<std::string> v = given[i].second;
            if (j > i) v.insert(v.end(), given[j].second.begin(), given[j].second.end());
            v.push_back("f");
            read got = reading(v);
            const std::string outcome =
                got.why.empty() ? task_named(got.r.what)
                                : got.why.substr(std::min(got.why.size(), sizeof "delvaron: " - 1));
            auto e = expected.find(name);
            ASSERT_NE(e, expected.end()) << name << ": " << outcome;
            EXPECT_EQ(outcome, e->second) << name;
            // Given the other way round, the same.
            if (j > i) {
                std::vector<std::string> w = given[j].second;
                w.insert(w.end(), given[i].second.begin(), given[i].second.end());
                w.push_back("f");
                read back = reading(w);
                EXPECT_EQ(back.why.empty() ? task_named(back.r.what) : back.why,
                          got.why.empty() ? outcome : got.why)
                    << name << ", the other way round";
            }
            seen.insert(name);
        }
    EXPECT_EQ(seen.size(), expected.size());
}

// Three at once where a task takes two others (--check's thresholds on
// --sweep's chart, --check's yield beside --monte-carlo's bands), a format
// a task does not write, an option that no task given takes.
TEST(Options, ATaskTakesTheOthersItGoesWith) {
    const struct {
        std::vector<std::string> args;
        const char *outcome;
    } cases[] = {
        {{"--sweep", "d1.gain=0:1:1", "--check", "headroom>=0", "--diagram", "-"}, "sweep"},
        {{"--monte-carlo", "10", "--check", "headroom>=0", "--diagram", "-"}, "monte-carlo"},
        {{"--worst-case", "--check", "headroom>=0", "--diagram", "-"},
         "--worst-case with --check excludes --diagram, which draws no thresholds of what "
         "varies"},
        {{"--worst-case", "--check", "headroom>=0", "--units", "V"},
         "--worst-case with --check: the conditions' levels are in a dB unit, not V"},
        {{"--sweep", "d1.gain=0:1:1", "--diagram", "-", "--format", "csv"},
         "--sweep with --diagram draws a chart or a picture, in no --format"},
        {{"--worst-case", "--diagram", "-", "--format", "csv"},
         "--worst-case with --diagram draws a chart or a picture, in no --format"},
        {{"--solve", "--write", "out.json", "--set", "d1.gain=1"}, "solve"},
        {{"--set", "d1.gain=1", "--write", "out.json", "--print"}, "--print excludes --write"},
        // A format the task does not write.
        {{"--sweep", "d1.gain=0:1:1", "--format", "text"},
         "--sweep writes csv, json or md, not text"},
        {{"--solve", "--format", "md"}, "--solve writes text or json, not md"},
        {{"--monte-carlo", "10", "--format", "html"},
         "--monte-carlo writes text, json, csv or md, not html"},
        {{"--limits", "--format", "html"},
         "--limits writes text, json, csv or md; the html page is --print's"},
        {{"--check", "headroom>=0", "--format", "csv"},
         "--format needs --print, --limits, --sweep, --solve, --worst-case, --monte-carlo or "
         "--measured"},
        {{"--set", "d1.gain=1", "--write", "o.json", "--units", "dBu"},
         "--units needs --print, --limits, --check, --sweep, --solve, --diagram, --worst-case, "
         "--monte-carlo or --measured"},
        {{"--limits", "--meter", "-40:-6"}, "--meter needs --print or --diagram"},
        // A picture takes --units, for the scale of its analog part.
        {{"--diagram", "-", "--units", "dBu"}, "diagram"},
        {{"--sweep", "d1.gain=0:1:1", "--peaks", "3"},
         "--peaks needs --print, --limits, --check, --solve, --diagram, --worst-case or "
         "--monte-carlo"},
        {{"--print", "--seed", "3"}, "--seed needs --monte-carlo"},
        // Drawn again at each save: the tasks whose result fits a terminal.
        {{"--print", "--watch"}, "print"},
        {{"--limits", "--format", "md", "--watch"}, "limits"},
        {{"--diagram", "-", "--watch"}, "diagram"},
        {{"--watch"}, "--watch needs --print, --limits or --diagram"},
        {{"--check", "headroom>=0", "--watch"}, "--watch needs --print, --limits or --diagram"},
        {{"--sweep", "d1.gain=0:1:1", "--diagram", "-", "--watch"}, "--sweep excludes --watch"},
        {{"--print", "--format", "html", "--watch"},
         "--watch with --print writes text, json, csv or md, not html"},
        {{"--diagram", "x.svg", "--watch"},
         "--watch with --diagram draws the text chart: --diagram -"},
        {{"--limits", "--watch", "--join", "-"},
         "--watch: standard input is read once, and cannot be watched"},
        {{"--print"}, "--print needs FILE"},
    };
    for (const auto &k : cases) {
        std::vector<std::string> v = k.args;
        if (std::string(k.outcome).find("needs FILE") == std::string::npos) v.push_back("f");
        read got = reading(v);
        EXPECT_EQ(got.why.empty() ? task_named(got.r.what) : got.why.substr(10), k.outcome)
            << testing::PrintToString(k.args);
    }
}

// The manual's source, in the tree the tests were built from.
std::string manual_page() {
    const std::filesystem::path p =
        std::filesystem::path(DELVARON_SOURCE) / "doc" / "delvaron.1.in";
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Roff as the reader sees its words: the macros' names gone, their
// alternating fonts run together, \- a dash, one line.
std::string roff_words(std::string_view roff) {
    std::string out;
    std::istringstream in{std::string(roff)};
    for (std::string l; std::getline(in, l);) {
        if (l.starts_with(".")) {
            const std::size_t sp = l.find(' ');
            const std::string macro = l.substr(0, sp);
            l = sp == std::string::npos ? "" : l.substr(sp + 1);
            if (macro.size() == 3) std::erase(l, ' ');
            std::erase(l, '"');
        }
        for (const char *font : {"\\fB", "\\fI", "\\fR", "\\fP"})
            for (std::size_t at; (at = l.find(font)) != std::string::npos;)
                l.erase(at, 3);
        for (std::size_t at; (at = l.find("\\-")) != std::string::npos;)
            l.erase(at, 1);
        out += (out.empty() ? "" : " ") + l;
    }
    return out;
}

// The options a stretch of the manual names, without their dashes.
std::set<std::string> options_named(const std::string &words) {
    std::set<std::string> v;
    static const std::regex option("--([a-z][a-z-]*[a-z])");
    for (auto m = std::sregex_iterator(words.begin(), words.end(), option);
         m != std::sregex_iterator(); ++m)
        v.insert((*m)[1]);
    return v;
}

// What the table says a task's entry in the manual names: the others it
// takes and what they need or cannot take there, its own options, --format
// for its formats, and what it needs.
std::set<std::string> entry_options(const task_entry &e) {
    std::set<std::string> v;
    for (const task_with &w : e.with)
        for (std::string_view o : {w.option, w.needs, w.refuses})
            if (!o.empty()) v.emplace(o);
    for (std::string_view o : e.takes)
        v.emplace(o);
    if (!e.formats.empty()) v.emplace("format");
    if (!e.needs.empty()) v.emplace(e.needs);
    return v;
}

// The manual's rules on what goes together are the tasks' table's: each
// task has an entry naming exactly what its table entry takes, its formats
// in order, what needs or leaves out another there; the options it says go
// with every task do.
TEST(Options, TheManualStatesWhatGoesTogetherAsTheTableDoes) {
    const std::string page = manual_page();
    ASSERT_FALSE(page.empty()) << "doc/delvaron.1.in not read";
    const std::string head = ".SS Options that go together\n";
    const std::size_t from = page.find(head);
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = page.find("\n.S", from + head.size());
    std::string part = page.substr(from + head.size(), to - from - head.size() + 1);
    std::vector<std::string> pieces;
    for (std::size_t at = 0;;) {
        const std::size_t tp = part.find(".TP\n", at);
        pieces.push_back(part.substr(at, tp - at));
        if (tp == std::string::npos) break;
        at = tp + 4;
    }
    std::set<std::string> tasks = {"set", "join"};
    for (const task_entry &e : task_entries())
        if (!e.option().empty()) tasks.emplace(e.option());
    EXPECT_EQ(options_named(roff_words(pieces[0])), tasks) << pieces[0];
    std::set<std::string> entered;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string first = pieces[i].substr(0, pieces[i].find('\n'));
        const std::string name = roff_words(first).substr(std::min<std::size_t>(2, first.size()));
        SCOPED_TRACE(name);
        auto e = std::find_if(task_entries().begin(), task_entries().end(),
                              [&](const task_entry &t) { return t.option() == name; });
        ASSERT_NE(e, task_entries().end()) << "no task " << first;
        EXPECT_TRUE(entered.insert(name).second) << "entered twice";
        const std::string words = roff_words(pieces[i].substr(first.size()));
        EXPECT_EQ(options_named(words), entry_options(*e)) << words;
        auto says = [&](const std::string &what) {
            EXPECT_NE(words.find(what), std::string::npos) << "no \"" << what << "\" in " << words;
        };
        if (!e->formats.empty()) says("--format " + formats_text(*e) + " (the first by default)");
        for (const task_with &w : e->with) {
            if (!w.needs.empty()) says("needs --" + std::string(w.needs));
            if (!w.refuses.empty()) says("no --" + std::string(w.refuses));
        }
        if (!e->needs.empty()) says("needs --" + std::string(e->needs));
    }
    tasks.erase("set");
    tasks.erase("join");
    EXPECT_EQ(entered, tasks);
    // --set and --join beside each task, and without one.
    const std::vector<std::vector<std::string>> each = {
        {"--print"},
        {"--limits"},
        {"--check", "headroom>=0"},
        {"--sweep", "d1.gain=0:1:1"},
        {"--solve"},
        {"--write", "out.json"},
        {"--diagram", "-"},
        {"--worst-case"},
        {"--monte-carlo", "10"},
        {},
    };
    for (const auto &t : each) {
        std::vector<std::string> v = t;
        v.insert(v.end(), {"--set", "d1.gain=1", "--join", "g", "f"});
        EXPECT_EQ(reading(v).why, "") << (t.empty() ? "the worksheet" : t[0]);
    }
}

// Every option of the table has its entry among the manual's OPTIONS, and
// the manual enters no option the program lacks; a SEE ALSO follows.
TEST(Options, TheManualHasAnEntryForEachOptionAndNoOther) {
    const std::string page = manual_page();
    const std::size_t from = page.find(".SH OPTIONS\n");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = page.find("\n.S", from + 1);
    const std::string options = page.substr(from, to - from);
    std::set<std::string> entered, rows;
    static const std::regex entry(R"(\.TP\n\.BI? \\-\\-([a-z\\-]+)[ \n])");
    for (auto m = std::sregex_iterator(options.begin(), options.end(), entry);
         m != std::sregex_iterator(); ++m) {
        std::string name = (*m)[1];
        for (std::size_t at; (at = name.find("\\-")) != std::string::npos;)
            name.erase(at, 1);
        EXPECT_TRUE(entered.insert(name).second) << name << " entered twice";
    }
    for (const arg_row &r : option_rows())
        rows.emplace(r.name);
    EXPECT_EQ(entered, rows);
    EXPECT_NE(page.find("\n.SH SEE ALSO\n"), std::string::npos);
}

// Every name in the tasks' table is an option's row, and each task's own
// option is a row of one task only.
TEST(Options, TheTasksTableNamesOnlyOptions) {
    std::set<std::string> rows, own;
    for (const arg_row &r : option_rows())
        rows.emplace(r.name);
    for (const task_entry &e : task_entries()) {
        std::vector<std::string_view> names(e.takes.begin(), e.takes.end());
        for (const task_with &w : e.with)
            names.insert(names.end(), {w.option, w.needs, w.refuses});
        names.push_back(e.needs);
        if (!e.option().empty()) {
            EXPECT_TRUE(own.emplace(e.option()).second) << e.option();
        }
        names.push_back(e.option());
        for (std::string_view n : names)
            EXPECT_TRUE(n.empty() || rows.contains(std::string(n)))
                << "\"" << n << "\" in the entry of --" << e.option();
        EXPECT_EQ(&entry_of(e.what), &e) << e.option();
    }
}

// Each task has a line of the synopsis, and a line names with its task
// only options that go with it.
TEST(Options, TheSynopsisPairsATaskOnlyWithWhatItTakes) {
    const std::string page = manual_page();
    const std::size_t from = page.find(".SH SYNOPSIS\n");
    ASSERT_NE(from, std::string::npos);
    const std::string synopsis = page.substr(from, page.find("\n.SH", from + 1) - from);
    std::set<std::string> lined;
    for (std::size_t at = 0; at < synopsis.size();) {
        std::size_t br = synopsis.find(".br\n", at);
        if (br == std::string::npos) br = synopsis.size();
        const std::string words = roff_words(synopsis.substr(at, br - at));
        at = br + 4;
        // The line's task: the first of the options it names that is one.
        const task_entry *task = nullptr;
        std::size_t first = std::string::npos;
        for (const task_entry &e : task_entries()) {
            if (e.option().empty()) continue;
            const std::size_t p = words.find("--" + std::string(e.option()) + " ");
            if (p < first) first = p, task = &e;
        }
        if (!task) continue;
        SCOPED_TRACE(words);
        lined.emplace(task->option());
        std::set<std::string> goes = entry_options(*task);
        goes.insert({std::string(task->option()), "set", "join", "full-scale", "align"});
        // A task it goes with, named on the line, brings the options it
        // takes.
        const std::set<std::string> named = options_named(words);
        for (const task_entry &w : task_entries())
            if (entry_with(*task, w.option()) && named.contains(std::string(w.option())))
                for (std::string_view o : w.takes)
                    goes.emplace(o);
        for (const std::string &o : named)
            EXPECT_TRUE(goes.contains(o)) << "--" << o << " with --" << task->option();
    }
    std::set<std::string> tasks;
    for (const task_entry &e : task_entries())
        if (!e.option().empty()) tasks.emplace(e.option());
    EXPECT_EQ(lined, tasks);
}

} // namespace
