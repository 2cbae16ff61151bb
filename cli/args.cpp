/*
 * Turns the command line into values by row of a caller's option table, and lays out the help from
 * the same rows. scan_args hands getopt_long the rows with their index offset by first_row, and
 * takes that offset off again to get from an answer, or from optopt on an error, back to the row.
 * Values collect in out.given and other arguments in out.rest; the first fault ends the scan with
 * its message in why. The scan runs on getopt's global state (optind, optarg, optopt), so two
 * scans must not run at once.
 */
#include "cli/args.h"

#include "chain/outside.h"

#include <algorithm>
#include <getopt.h>

namespace {

// getopt_long's own answers are 1 (an argument), '?' and ':'; a row's
// answer is its index after them.
constexpr int first_row = 256;

// "--x" that names no row, or the start of more than one.
std::string not_an_option(std::span<const arg_row> rows, std::string_view a) {
    // The name without its dashes and any "=value". a must start with "--"; with no '=' the count
    // is huge and substr stops at the end.
    std::string_view name = a.substr(2, a.find('=') - 2);
    std::string could;
    for (const arg_row &r : rows)
        if (std::string_view(r.name).starts_with(name))
            could += (could.empty() ? "" : ", ") + dashed(r);
    // A comma means at least two rows matched. An empty name, as in "--=x", is a prefix of them
    // all, so it is reported as unknown instead.
    if (!name.empty() && could.find(',') != std::string::npos)
        return "option " + in_quotes(a) + " is short for more than one: " + could;
    return "unknown option " + in_quotes(a);
}

bool same_but_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::string dashed(const arg_row &r) {
    return std::string("--") + r.name;
}

bool scan_args(std::span<const arg_row> rows, std::size_t most_rest, int argc, char **argv,
               args &out, std::string &why) {
    std::vector<option> longs;
    for (std::size_t i = 0; i < rows.size(); ++i)
        longs.push_back({rows[i].name, rows[i].value.empty() ? no_argument : required_argument,
                         nullptr, first_row + static_cast<int>(i)});
    longs.push_back({});
    out.given.assign(rows.size(), {});
    out.rest.clear();
    // In order, whatever POSIXLY_CORRECT says, and quiet: the messages are
    // ours, with what came from outside shown safely.
    opterr = 0;
    // Zero, not 1, makes glibc start afresh and read the "-:" below again, so a second scan in one
    // process works.
    optind = 0;
    auto take = [&](const char *a) {
        if (out.rest.size() == most_rest) {
            why = "argument " + in_quotes(a) + " not expected";
            return false;
        }
        out.rest.emplace_back(a);
        return true;
    };
    for (;;) {
        // The argument this call starts on: there are no short options, so
        // a dash and a letter fail at once, on that argument.
        const int at = std::max(optind, 1);
        // The '-' gives arguments that are not options back in place as answer 1; the ':' tells a
        // missing value (':') from other faults ('?').
        const int c = getopt_long(argc, argv, "-:", longs.data(), nullptr);
        if (c == -1) break;
        if (c == 1) {
            if (!take(optarg)) return false;
            continue;
        }
        if (c >= first_row) {
            const auto row = static_cast<std::size_t>(c - first_row);
            const arg_row &r = rows[row];
            std::vector<std::string> &v = out.given[row];
            if (!r.repeats && !v.empty()) {
                why = dashed(r) + " is given more than once";
                return false;
            }
            // A flag has no optarg and stores an empty string, which is what lets has() see it and
            // the test above catch a second one.
            std::string value = optarg ? optarg : "";
            auto chosen = std::find_if(r.choices.begin(), r.choices.end(), [&](std::string_view c) {
                return r.any_case ? same_but_case(c, value) : c == value;
            });
            if (chosen != r.choices.end()) value = *chosen;
            if (!r.choices.empty() && chosen == r.choices.end()) {
                why = dashed(r) + " " + in_quotes(value) + " is not one of ";
                for (std::size_t k = 0; k < r.choices.size(); ++k)
                    why += std::string(k ? ", " : "") + std::string(r.choices[k]);
                return false;
            }
            v.push_back(std::move(value));
            continue;
        }
        // optopt holds the row's answer when the name was found but its value was wrong: 259 is
        // row 3. It is 0 for a long name that is unknown or ambiguous.
        if (optopt >= first_row && optopt - first_row < static_cast<int>(rows.size()))
            why = dashed(rows[static_cast<std::size_t>(optopt - first_row)]) +
                  (c == ':' ? " needs a value" : " takes no value");
        else if (optopt)
            // Whole, so that a character of more than one byte is shown whole.
            why = "unknown option " + in_quotes(argv[at]);
        else
            why = not_an_option(rows, argv[optind - 1]);
        return false;
    }
    // What follows "--".
    for (; optind < argc; ++optind)
        if (!take(argv[optind])) return false;
    return true;
}

std::string help_entry(std::string_view name, std::string_view help, std::size_t column) {
    std::string s = "  " + std::string(name);
    // With column 10, "--x" takes 5 characters and is padded to 10; a name of 8 already fills 10,
    // so its help starts on the next line.
    if (s.size() >= column)
        s += "\n" + std::string(column, ' ');
    else
        s.resize(column, ' ');
    for (std::size_t at = 0;;) {
        std::size_t nl = help.find('\n', at);
        s += help.substr(at, nl - at);
        s += '\n';
        if (nl == std::string_view::npos) break;
        s += std::string(column, ' ');
        at = nl + 1;
    }
    return s;
}

std::string help_rows(std::span<const arg_row> rows, std::size_t column) {
    std::string s;
    for (const arg_row &r : rows)
        if (!r.help.empty())
            s += help_entry(dashed(r) + (r.value.empty() ? "" : " " + std::string(r.value)), r.help,
                            column);
    return s;
}
