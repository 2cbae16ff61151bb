// The shell completions for bash, zsh and fish, written from the options as
// the command line defines them (cli/options.cpp walks its definitions into
// this list), so that they cannot drift from it.
#pragma once

#include <string>
#include <vector>

struct completion_option {
    enum kind { flag, any_value, choice, files, fields };
    std::string name; // "--format"
    std::string help; // the first line of its help
    kind takes = flag;
    bool repeats = false;
    std::vector<std::string> values; // for a choice
};

// The named values a chain's --set and --sweep take: "id", "in.signal", ...,
// "d1.gain", ... for every device of the worksheet.
std::vector<std::string> completion_fields();
// The script for shell ("bash", "zsh" or "fish"); empty for another.
std::string completion_script(const std::string &shell, const std::vector<completion_option> &opts);
