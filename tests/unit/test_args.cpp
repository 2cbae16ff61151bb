// The command line's scan over a small table of rows: what each argument
// becomes, and the first thing that will not do.
#include "cli/args.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr std::string_view colours[] = {"red", "green"};
constexpr std::string_view units[] = {"dBu", "V"};
constexpr arg_row rows[] = {
    {.name = "print", .help = "print it"},
    {.name = "peaks", .value = "P", .help = "the peaks"},
    {.name = "set", .value = "NAME=VALUE", .help = "set one\nrepeatable", .repeats = true},
    {.name = "colour", .value = "C", .help = "a colour", .choices = colours},
    {.name = "hidden", .value = "X"},
    {.name = "unit", .value = "U", .choices = units, .any_case = true},
};

struct scanned {
    bool ok;
    args a;
    std::string why;
};

scanned scan(std::vector<std::string> v) {
    v.insert(v.begin(), "delvaron");
    std::vector<char *> argv;
    for (std::string &s : v)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    scanned s;
    s.ok = scan_args(rows, 1, static_cast<int>(v.size()), argv.data(), s.a, s.why);
    return s;
}

// Row by row: each value given, in order; a flag's as an empty string.
std::string found(const args &a) {
    std::string s;
    for (std::size_t i = 0; i < a.given.size(); ++i)
        for (const std::string &v : a.given[i])
            s += std::string(rows[i].name) + "=" + v + " ";
    for (const std::string &r : a.rest)
        s += "[" + r + "] ";
    return s;
}

TEST(Args, WhatEachArgumentBecomes) {
    const struct {
        std::vector<std::string> argv;
        std::string found;
    } cases[] = {
        {{"--print", "f"}, "print= [f] "},
        {{"f", "--print"}, "print= [f] "},
        {{"--peaks", "-3", "f"}, "peaks=-3 [f] "},
        {{"--peaks=", "f"}, "peaks= [f] "},
        {{"--set", "a=1", "--set=b=2"}, "set=a=1 set=b=2 "},
        {{"--pri", "--pe", "4"}, "print= peaks=4 "},
        {{"-"}, "[-] "},
        {{"--", "--print"}, "[--print] "},
        {{"--colour", "green"}, "colour=green "},
        {{"--hidden", "x"}, "hidden=x "},
        // In any case, and kept as the row spells it.
        {{"--unit", "DBU"}, "unit=dBu "},
        {{"--unit=dbu"}, "unit=dBu "},
        {{"--unit", "v"}, "unit=V "},
        {{}, ""},
    };
    for (const auto &k : cases) {
        std::string line;
        for (const std::string &s : k.argv)
            line += s + " ";
        SCOPED_TRACE(line);
        scanned s = scan(k.argv);
        EXPECT_TRUE(s.ok) << s.why;
        EXPECT_EQ(found(s.a), k.found);
    }
}

TEST(Args, TheFirstThingThatWillNotDo) {
    const struct {
        std::vector<std::string> argv;
        std::string why;
        std::string before; // what was found before it
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\"", ""},
        {{"--print", "-x"}, "unknown option \"-x\"", "print= "},
        // The argument whole, a character of more bytes than one with it.
        {{"-\xc3\xa9"}, "unknown option \"-\xc3\xa9\"", ""},
        {{"-\xc3"}, "unknown option \"-\\xC3\"", ""},
        {{"-xyz"}, "unknown option \"-xyz\"", ""},
        {{"-x", "-xyz"}, "unknown option \"-x\"", ""},
        {{"--peaks", "-3", "-\xe2\x82\xac", "-x"}, "unknown option \"-\xe2\x82\xac\"", "peaks=-3 "},
        {{"f", "-x", "g"}, "unknown option \"-x\"", "[f] "},
        {{"--p"}, "option \"--p\" is short for more than one: --print, --peaks", ""},
        {{"--print=yes"}, "--print takes no value", ""},
        {{"--peaks"}, "--peaks needs a value", ""},
        {{"--peaks", "20", "--peaks=3"}, "--peaks is given more than once", "peaks=20 "},
        {{"--colour", "blue"}, "--colour \"blue\" is not one of red, green", ""},
        // Only a row that says so takes a choice in any case.
        {{"--colour", "Red"}, "--colour \"Red\" is not one of red, green", ""},
        {{"--unit", "dbuu"}, "--unit \"dbuu\" is not one of dBu, V", ""},
        {{"a", "b"}, "argument \"b\" not expected", "[a] "},
        {{"a", "--", "b"}, "argument \"b\" not expected", "[a] "},
        {{"--bogus\x1b[2J"}, "unknown option \"--bogus\\x1B[2J\"", ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.why);
        scanned s = scan(k.argv);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.why, k.why);
        EXPECT_EQ(found(s.a), k.before);
    }
}

// A scan is whole each time, and POSIXLY_CORRECT does not stop it at the
// first argument that is not an option.
TEST(Args, EveryScanStartsAfreshInAnyEnvironment) {
    ASSERT_EQ(setenv("POSIXLY_CORRECT", "1", 1), 0);
    scanned a = scan({"f", "--print"});
    unsetenv("POSIXLY_CORRECT");
    scanned b = scan({"--peaks", "1", "g"});
    EXPECT_TRUE(a.ok && b.ok) << a.why << b.why;
    EXPECT_EQ(found(a.a), "print= [f] ");
    EXPECT_EQ(found(b.a), "peaks=1 [g] ");
}

TEST(Args, TheHelpBesideOrUnderTheName) {
    EXPECT_EQ(help_rows(rows, 16), "  --print       print it\n"
                                   "  --peaks P     the peaks\n"
                                   "  --set NAME=VALUE\n"
                                   "                set one\n"
                                   "                repeatable\n"
                                   "  --colour C    a colour\n");
}

} // namespace
