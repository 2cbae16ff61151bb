// The shell completions for bash, zsh and fish, written from the options as
// the command line defines them (cli/options.cpp walks its definitions into
// this list), so that they cannot drift from it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct completion_option {
    enum kind { flag, any_value, choice, files, fields };
    std::string name; // "--format"
    std::string help; // the first line of its help
    kind takes = flag;
    bool repeats = false;
    std::vector<std::string> values; // for a choice; for fields, the names
};

// The names an option takes, dN. standing for any device, as a shell
// offers them: "in.signal", ..., "d1.gain", ... "d5.gain" for each device
// of the worksheet.
std::vector<std::string> completion_names(std::span<const std::string_view> names);
// The script for shell ("bash", "zsh" or "fish"); empty for another.
std::string completion_script(const std::string &shell, const std::vector<completion_option> &opts);
