// The command line's long options as the rows of a table: the scan, the
// help and the completions are all made from the same rows, and reading
// them costs a start next to nothing.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct arg_row {
    const char *name;            // without its dashes: "print"
    std::string_view value = {}; // its value's name in the help, "CONDITION"; none for a flag
    std::string_view help = {};  // lines joined by \n; a row without help is hidden
    bool repeats = false;        // given any number of times, else at most once
    std::span<const std::string_view> choices = {}; // the values it takes; any when none
    bool any_case = false; // a choice given in any case, kept as choices spells it
    // For NAME=...: the names it takes, dN. for each device, as its reader
    // checks them and its completion offers them.
    std::span<const std::string_view> names = {};
};

// What a scan found: each row's values in the order given (a flag's are
// empty), and the arguments that are not options.
struct args {
    std::vector<std::vector<std::string>> given; // by row
    std::vector<std::string> rest;
    bool has(std::size_t row) const { return !given[row].empty(); }
    const std::string &last(std::size_t row) const { return given[row].back(); }
};

// Reads argv with libc's getopt_long: "--name value" or "--name=value", a
// unique prefix for the name, "--" before arguments that look like options,
// "-" an argument. At most `most_rest` arguments. Stops at the first thing
// that will not do, with why set and what came before it kept in out.
bool scan_args(std::span<const arg_row> rows, std::size_t most_rest, int argc, char **argv,
               args &out, std::string &why);

// "--name", as the options are given and shown.
std::string dashed(const arg_row &r);

// The rows' part of the help: "  --name VALUE" and the help beside it from
// `column`, or under it when the name reaches that far.
std::string help_rows(std::span<const arg_row> rows, std::size_t column);
// One entry of the help in the same layout: its name, then its lines.
std::string help_entry(std::string_view name, std::string_view help, std::size_t column);
