// The command line's options: every option is a row of the table below,
// and the scan, the help, the completions and the request are made from
// those rows.
#include "cli/cli.h"

#include "base/outside.h"
#include "chain/fields.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/output.h"
#include "cli/tasks.h"
#include "cli/values.h"
#include "version.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// help_text prints this as it stands, so the line breaks are set by hand and have to be kept
// within the width of a terminal.
const char about[] = "A worksheet for setting up levels in an audio chain: type in the input\n"
                     "levels and up to five amplifiers, attenuators or pads, and see the\n"
                     "headroom, output level, noise level and dynamic range at every device.\n"
                     "Press ? inside for help, S to save the screen to a file, Q to quit.\n"
                     "FILE, a screen saved with S or a JSON chain, opens with its chain\n"
                     "recalculated; the options below work on it without a terminal.\n"
                     "Needs a terminal of 80x23 or more.\n";

const char file_help[] = "a screen saved with S, a JSON chain, or - for standard\n"
                         "input; opened in the worksheet unless an option below\n"
                         "asks for something else";

// Scripts go by these numbers. usage_error below returns the 2 and run_lineup the 1 for a node
// outside its tolerance, so a change to either has to be told here as well.
const char statuses[] = "Exit status: 0 on success, 1 when a --check fails, 2 for anything\n"
                        "that will not do: an option or a value, a file or an input, a\n"
                        "write, or no terminal; 1 too when a --measured node is outside\n"
                        "its tolerance.\n";

// Shared by the help and by usage_error, which counts on the newline at its end to start "Try" on
// a line of its own.
const char usage[] = "usage: delvaron [OPTIONS] [FILE]\n";

// Where the help's descriptions start.
constexpr std::size_t help_column = 25;

// A descriptor left closed by the caller would be handed to the next file
// opened, and standard output would then write into it. /dev/null read-only
// in its place keeps the number taken and makes every write to it fail.
void hold_std_fds() {
    // The order from 0 upwards matters: open hands out the lowest free number, and with all lower
    // ones taken that is fd itself. With 0 and 2 closed, the first open returns 0 and the second
    // 2.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int n = open("/dev/null", O_RDONLY);
            // A number other than fd would hold nothing in place, so it is given back. When open
            // fails, the descriptor simply stays closed.
            if (n != fd && n >= 0) close(n);
        }
}

// In the order of unit_kind.
constexpr std::string_view unit_names[] = {"dBm", "dBu", "dBV", "V", "dBFS"};
// The names are taken from alignments in its own order, because read_values finds a name's index
// here and uses it there to get the full scale. The assertion below stops the build when an
// alignment is added without its name here.
constexpr std::string_view align_names[] = {alignments[0].name, alignments[1].name};
static_assert(std::size(align_names) == std::size(alignments));
constexpr std::string_view shapes[] = {"uniform", "normal"};
constexpr std::string_view shells[] = {"bash", "zsh", "fish"};
constexpr std::string_view match_names[] = {"position", "label"};
constexpr std::string_view weightings[] = {"A", "none"};

// The match is exact, and a name that is not found gives names.size(), one past the end. The
// callers use the result unchecked, as an index or cast to an enum, so the scan must already have
// held the value to the row's choices, and for --units, which may be typed in any case, left it in
// the table's spelling.
std::size_t index_in(std::span<const std::string_view> names, std::string_view s) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), s) - names.begin());
}

// A task's row, from the tasks' table: a name it lacks does not compile.
constexpr arg_row task_row(std::string_view name) {
    for (const task_entry &e : task_table)
        if (e.option() == name) return e.row;
    // The function is used in constant expressions, where reaching a throw is an error of
    // compilation; that is what turns a misspelt name into a failed build.
    throw "no such task";
}

// The options, in the order of the help, a task's row taken from its entry
// in the tasks' table. What an option needs or excludes is said in its
// description; the tasks' table holds the rules on which go together, and
// read_values the checks of each value.
constexpr arg_row rows[] = {
    {.name = "help", .help = "print this help and exit"},
    {.name = "version", .help = "print the version and exit"},
    task_row("print"),
    task_row("limits"),
    task_row("check"),
    task_row("sweep"),
    task_row("solve"),
    {.name = "headroom",
     .value = "H",
     .help = "with --solve: the headroom in dB every device keeps\n"
             "(0 or more; default 20)"},
    {.name = "output",
     .value = "T",
     .help = "with --solve: the output level of the last device in\n"
             "dBm, or in --units (default the chain's current\noutput)"},
    {.name = "keep",
     .value = "dN,...",
     .help = "with --solve: the devices whose gains stay, as d1,d3"},
    {.name = "range",
     .value = "dN=LO:HI",
     .help = "with --solve: the gains device N can be set to, LO to\n"
             "HI dB (else a loss stays a loss, a gain a gain, 0 dB\n"
             "stays); repeatable",
     .repeats = true},
    {.name = "peaks",
     .value = "P",
     .help = "the signal's peaks stand P dB above its level (0 to\n"
             "40): a peak headroom, the headroom less P, beside the\n"
             "headroom, a device whose peaks clip clipped, peak>=X\n"
             "checked, --solve's headroom kept by the peaks, and\n"
             "the peaks marked in --diagram"},
    task_row("write"),
    {.name = "set",
     .value = "NAME=VALUE",
     .help = "change a value before anything else, as if typed:\n"
             "id, in.signal, in.noise, dN.label, dN.gain, dN.clip,\n"
             "dN.snr; dN.ein (dBu at the input) or dN.bits (a\n"
             "converter, full scale at the clip level) give the S/N\n"
             "instead; in.noise down to -150 dBm; repeatable",
     .repeats = true,
     .names = set_names},
    {.name = "join",
     .value = "FILE2",
     .help = "append the devices of FILE2 (a screen or a JSON\n"
             "chain, each as it reads alone) after FILE's, fed by\n"
             "their output; FILE2's own input levels are ignored,\n"
             "the IDs joined by \" + \"; repeatable",
     .repeats = true},
    {.name = "compare",
     .value = "FILE2",
     .help = "with --print, --limits, --check or --diagram: FILE\n"
             "(A) and FILE2 (B) side by side, every figure of both\n"
             "and its change B-A in dB; --check judges B, and\n"
             "delta.X>=Y the change"},
    {.name = "match",
     .value = "HOW",
     .help = "with --compare: pair the devices by position (the\n"
             "default) or by label",
     .choices = match_names},
    {.name = "format",
     .value = "FORMAT",
     .help = "text (the default: the screen), json, csv, md or html;\n"
             "for --sweep csv (the default), json or md",
     .choices = format_names},
    {.name = "units",
     .value = "UNIT",
     .help = "the levels of every format but text, of --check\n"
             "and of --solve in dBm (the default), dBu, dBV, V or\n"
             "dBFS (with --full-scale or --align)",
     .choices = unit_names,
     .any_case = true},
    {.name = "full-scale",
     .value = "LEVEL",
     .help = "with --units dBFS: the level in dBu that is 0 dBFS\n"
             "(dBu has the worksheet's dBm numbers)"},
    {.name = "align",
     .value = "NAME",
     .help = "with --units dBFS, the converters' full scale by\n"
             "name: ebu-r68 (+18 dBu) or smpte-rp155 (+24 dBu)",
     .choices = align_names},
    {.name = "bandwidth",
     .value = "LO:HI",
     .help = "evaluate the noise in LO to HI Hz (0 to 100000;\n"
             "default 20:20000): each noise figure carried to it as\n"
             "white noise from the band it is quoted in"},
    {.name = "weighting",
     .value = "W",
     .help = "evaluate the noise A-weighted (A) or unweighted (none,\n"
             "the default)",
     .choices = weightings},
    task_row("diagram"),
    {.name = "meter",
     .value = "SIGNAL:OVER",
     .help = "with --diagram or --print --format html: mark the\n"
             "indicator thresholds, dBFS, on the digital nodes, as\n"
             "-40:-6"},
    task_row("worst-case"),
    task_row("monte-carlo"),
    {.name = "tolerance",
     .value = "NAME=X",
     .help = "with --worst-case or --monte-carlo: NAME (as for\n"
             "--set: in.signal, in.noise, dN.gain, dN.clip,\n"
             "dN.snr; or all.gain, all.clip, all.snr) strays up\n"
             "to X dB either way; over a JSON chain's own\n"
             "\"tolerance\"; repeatable",
     .repeats = true,
     .names = tolerance_names},
    {.name = "seed",
     .value = "S",
     .help = "with --monte-carlo: the trials' seed, a whole number\n"
             "(default 20260101); the same seed gives the same\n"
             "figures on any number of threads"},
    {.name = "distribution",
     .value = "SHAPE",
     .help = "with --monte-carlo: uniform over +-X (the default), or\n"
             "normal with X as 3 sigma, cut off at +-X",
     .choices = shapes},
    {.name = "threads",
     .value = "T",
     .help = "with --monte-carlo: run on T threads (default one\n"
             "for each core)"},
    {.name = "watch",
     .help = "with --print, --limits or --diagram -: on a terminal,\n"
             "draw it again each time FILE or a --join file is\n"
             "saved; q or Ctrl-C ends it"},
    task_row("measured"),
    {.name = "tolerance-of-lineup",
     .value = "X",
     .help = "with --measured: the dB either way a measured level\n"
             "may stray from the planned one (default 0.5)"},
    {.name = "yield",
     .value = "Y",
     .help = "with --solve --monte-carlo: the share of the trials,\n"
             "such as 0.99 or 99%, in which every device keeps\n"
             "--headroom"},
    {.name = "no-diagram",
     .help = "show no level diagram beside the worksheet on a\n"
             "terminal with room for it"},
    // The packaging and the install write the shell completions with it.
    {.name = "completion",
     .value = "SHELL",
     .help = "write the completion script for SHELL, bash, zsh or\n"
             "fish, to standard output, and exit",
     .choices = shells},
};
// A row's index by its name: a name the table lacks does not compile.
constexpr std::size_t row_of(std::string_view name) {
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (rows[i].name == name) return i;
    throw "no such row";
}

using opt = std::size_t;
// Each index is looked up by name at compile time, so rows can be added or moved without touching
// these lines. The same numbers index args, which holds because read_request scans with this very
// table.
constexpr opt o_help = row_of("help");
constexpr opt o_version = row_of("version");
constexpr opt o_check = row_of("check");
constexpr opt o_sweep = row_of("sweep");
constexpr opt o_headroom = row_of("headroom");
constexpr opt o_output = row_of("output");
constexpr opt o_keep = row_of("keep");
constexpr opt o_range = row_of("range");
constexpr opt o_peaks = row_of("peaks");
constexpr opt o_write = row_of("write");
constexpr opt o_set = row_of("set");
constexpr opt o_join = row_of("join");
constexpr opt o_compare = row_of("compare");
constexpr opt o_match = row_of("match");
constexpr opt o_format = row_of("format");
constexpr opt o_units = row_of("units");
constexpr opt o_full_scale = row_of("full-scale");
constexpr opt o_align = row_of("align");
constexpr opt o_diagram = row_of("diagram");
constexpr opt o_meter = row_of("meter");
constexpr opt o_bandwidth = row_of("bandwidth");
constexpr opt o_weighting = row_of("weighting");
constexpr opt o_monte_carlo = row_of("monte-carlo");
constexpr opt o_tolerance = row_of("tolerance");
constexpr opt o_seed = row_of("seed");
constexpr opt o_distribution = row_of("distribution");
constexpr opt o_threads = row_of("threads");
constexpr opt o_watch = row_of("watch");
constexpr opt o_yield = row_of("yield");
constexpr opt o_worst_case = row_of("worst-case");
constexpr opt o_no_diagram = row_of("no-diagram");
constexpr opt o_measured = row_of("measured");
constexpr opt o_lineup_tolerance = row_of("tolerance-of-lineup");
constexpr opt o_completion = row_of("completion");
// Every task's option is in the table, once.
constexpr bool every_task_a_row() {
    for (const task_entry &e : task_table) {
        // Counts the rows that carry the task's option. One is right for a task with an option,
        // and none for the task whose option is empty; a row entered twice counts 2 and fails the
        // assertion below.
        int n = 0;
        for (const arg_row &r : rows)
            n += r.name == e.option();
        if (n != (e.option().empty() ? 0 : 1)) return false;
    }
    return true;
}
static_assert(every_task_a_row());
// The names each option's reader checks are those its row completes.
static_assert(rows[o_set].names.data() == std::data(set_names));
// Addresses are compared, not contents: the row must point at the very array that read_request
// takes its hints for --sweep from, and an equal copy would not pass.
static_assert(rows[o_sweep].names.data() == std::data(sweep_names));
static_assert(rows[o_tolerance].names.data() == std::data(tolerance_names));

// The list of options is made from rows, so a new row appears in the help by itself, while the
// texts around it are fixed. FILE's entry and the rows are given the same help_column, so their
// descriptions line up.
std::string help_text() {
    return std::string(usage) + "\n" + about + "\nPositionals:\n" +
           help_entry("FILE", file_help, help_column) + "\nOptions:\n" +
           help_rows(rows, help_column) + "\n" + statuses;
}

// The options as the completions see them, in the order of the help: what
// each takes from its choices or its names, its value's name (OUT or
// FILE... for a file) or whether it is a flag.
// What each option's value says, before any file is read, into r; why the
// first that will not do does not, else empty.
std::string read_values(const args &a, request &r) {
    // The checks run in a fixed order and stop at the first refusal, which leaves r partly filled;
    // a caller that gets a reason back must not use r. The parsers write their own reasons into
    // why, and the option's name is put in front here.
    std::string why;
    // Asks has before last, so that an option not given yields the fallback, which is empty unless
    // a caller names another.
    auto value = [&](opt o, const char *otherwise = "") {
        return a.has(o) ? a.last(o) : std::string(otherwise);
    };
    // An empty name has to be refused here, because further down an empty r.write or r.diagram
    // stands for an option that was not given.
    if (a.has(o_write) && a.last(o_write).empty()) return "--write needs a file name";
    if (a.has(o_diagram) && a.last(o_diagram).empty()) return "--diagram needs a file name";
    // A second read of standard input would find it at its end.
    const char *stdin_by = !a.rest.empty() && a.rest.front() == "-" ? "FILE" : nullptr;
    // stdin_by names whatever has already claimed standard input, or is null. With FILE given as
    // -, the first --join - is refused with FILE as the reader; without it, the first --join -
    // claims the input and a second one is refused.
    for (const std::string &j : a.given[o_join]) {
        if (j.empty()) return "--join needs a file name";
        if (j == "-" && stdin_by)
            return std::string("--join -: standard input can be read once, and ") + stdin_by +
                   " reads it";
        if (j == "-") stdin_by = "an earlier --join -";
    }
    if (a.has(o_compare)) {
        const std::string &b = a.last(o_compare);
        if (b.empty()) return "--compare needs a file name";
        if (b == "-" && stdin_by)
            return std::string("--compare -: standard input can be read once, and ") + stdin_by +
                   " reads it";
    }
    if (a.has(o_match) && !a.has(o_compare)) return "--match needs --compare";
    // The cast holds only while unit_names keeps the order of unit_kind. The unit is settled this
    // early because the full scale is written into the same r.units below, and --output is
    // converted by it later.
    r.units = static_cast<unit_kind>(index_in(unit_names, value(o_units, "dBm")));
    // dBFS counts from a full scale, given as a level or by its name.
    const bool scaled = a.has(o_full_scale) || a.has(o_align);
    if (r.units == u_dbfs && !scaled) return "--units dBFS needs --full-scale or --align";
    // A line-up reads levels in dBFS from its file whatever unit it writes.
    if (scaled && r.units != u_dbfs && !a.has(o_measured))
        return std::string(a.has(o_full_scale) ? "--full-scale" : "--align") +
               " needs --units dBFS";
    // The index of the name in align_names is also the index of its entry in alignments, as both
    // are in the same order.
    if (a.has(o_align))
        r.units.full_scale = alignments[index_in(align_names, a.last(o_align))].full_scale;
    if (a.has(o_full_scale) && !read_number(a.last(o_full_scale), r.units.full_scale))
        return "--full-scale " + in_quotes(a.last(o_full_scale)) + " is not a number";
    // Any name but ebu-r68 becomes SMPTE RP155 here, so a third alignment would need a case of its
    // own.
    if (a.has(o_align)) r.alignment = a.last(o_align) == "ebu-r68" ? "EBU R68" : "SMPTE RP155";
    // A filled alignment also serves as a sign: level_of in the line-up reads levels in dBFS only
    // when it is not empty.
    if (a.has(o_full_scale)) r.alignment = "full scale";
    if (a.has(o_measured) && a.last(o_measured).empty()) return "--measured needs a file name";
    r.measured = value(o_measured);
    // --measured is held to the same rule on standard input as --join and --compare, so it cannot
    // share - with FILE or with a --join.
    if (r.measured == "-" && stdin_by)
        return std::string("--measured -: standard input can be read once, and ") + stdin_by +
               " reads it";
    if (a.has(o_lineup_tolerance)) {
        const std::string &s = a.last(o_lineup_tolerance);
        if (!read_number(s, r.lineup_tolerance))
            return "--tolerance-of-lineup " + in_quotes(s) + " is not a number";
        // The range is negated as a whole and not split into two refusals, because every ordered
        // comparison with NaN is false: in this form a NaN is refused, where "< 0 || > 100" would
        // let it pass. The other range checks below are written the same way.
        if (!(r.lineup_tolerance >= 0 && r.lineup_tolerance <= 100))
            return "--tolerance-of-lineup " + in_quotes(s) + ": 0 to 100 dB either way";
    }
    // Each item is parsed now, so a bad one is refused even if the file could not be read either.
    // The good ones are kept in the order they are held in, and of two items for one name both
    // stay in the list.
    for (const std::string &s : a.given[o_set]) {
        set_item it;
        if (!parse_set(s, it, why)) return "--set " + why;
        r.sets.push_back(it);
    }
    for (const std::string &s : a.given[o_check]) {
        condition c;
        if (!parse_check(s, c, why)) return "--check " + why;
        // A condition on a change has nothing to judge without a second chain, so it is refused
        // here, where both options can be seen together.
        if (c.delta && !a.has(o_compare))
            return "--check " + in_quotes(s) + ": a change needs --compare FILE2";
        r.checks.push_back(c);
    }
    // The default takes the same path as a typed value. The help for --headroom states 20 as well,
    // so the two have to change together.
    const std::string headroom = value(o_headroom, "20");
    if (!read_number(headroom, r.goal.headroom))
        return "--headroom " + in_quotes(headroom) + " is not a number";
    // Less than none would plan a device past its clip level.
    if (!(r.goal.headroom >= 0))
        return "--headroom " + in_quotes(headroom) + ": a headroom is 0 dB or more";
    r.goal.has_output = a.has(o_output);
    if (r.goal.has_output && !read_number(a.last(o_output), r.goal.output))
        return "--output " + in_quotes(a.last(o_output)) + " is not a number";
    // Kept before the conversion below, which writes its result over goal.output; after it the
    // number as typed could no longer be had from there.
    r.output_typed = r.goal.output;
    // Read in the unit of --units, as the proposal shows it.
    if (r.goal.has_output && !from_unit(r.goal.output, r.units, r.goal.output))
        return "--output " + in_quotes(a.last(o_output)) + ": a level in V is more than 0";
    if (a.has(o_keep) && !parse_keep(a.last(o_keep), r.goal.keep, why)) return "--keep " + why;
    for (const std::string &s : a.given[o_range]) {
        range_item it;
        if (!parse_range(s, it, why)) return "--range " + why;
        r.ranges.push_back(it);
    }
    for (const std::string &s : a.given[o_tolerance]) {
        tolerance_item it;
        if (!parse_tolerance(s, it, why)) return "--tolerance " + why;
        r.tolerances.push_back(it);
    }
    // Shared by the trials and the threads, and read only after read_whole has succeeded. Their
    // upper bounds, 10000000 and 1024, are what make the casts to long and int lossless.
    std::uint64_t whole;
    if (a.has(o_monte_carlo)) {
        const std::string &s = a.last(o_monte_carlo);
        if (!read_whole(s, 1, 10000000, whole))
            return "--monte-carlo " + in_quotes(s) +
                   ": the trials are a whole number from 1 to 10000000";
        r.trials = static_cast<long>(whole);
    }
    // The seed goes straight into r.seed and may use all 64 bits. Without the option r.seed is not
    // touched, and the request's own default stands.
    if (a.has(o_seed) && !read_whole(a.last(o_seed), 0, UINT64_MAX, r.seed))
        return "--seed " + in_quotes(a.last(o_seed)) +
               " is not a whole number from 0 to 18446744073709551615";
    // Anything but "normal", the option not given included, means uniform.
    r.normal = value(o_distribution) == "normal";
    if (a.has(o_threads)) {
        const std::string &s = a.last(o_threads);
        if (!read_whole(s, 1, 1024, whole))
            return "--threads " + in_quotes(s) + ": a whole number from 1 to 1024";
        r.threads = static_cast<int>(whole);
    }
    if (a.has(o_yield)) {
        // A share, or a percentage of the trials.
        std::string s = a.last(o_yield);
        // The sign is cut off a copy, so the refusals can still quote the value as typed. "99%" is
        // read as 99 and divided to 0.99, the same as "0.99"; a bare "99" stays 99 and is refused
        // by the range check as more than 1.
        const bool percent = s.ends_with('%');
        if (percent) s.pop_back();
        if (!read_number(s, r.yield))
            return "--yield " + in_quotes(a.last(o_yield)) + " is not a share or a percentage";
        if (percent) r.yield /= 100.0;
        if (!(r.yield > 0 && r.yield <= 1))
            return "--yield " + in_quotes(a.last(o_yield)) +
                   ": a share more than 0 and up to 1 (100%)";
    }
    if (a.has(o_peaks)) {
        const std::string &s = a.last(o_peaks);
        double p;
        if (!read_number(s, p)) return "--peaks " + in_quotes(s) + " is not a number";
        if (!(p >= 0 && p <= 40))
            return "--peaks " + in_quotes(s) + ": peaks stand 0 to 40 dB above the level";
        // Both places must hold the same number: --solve works from the goal, and it would
        // otherwise plan for other peaks than the rest of the request states.
        r.peaks = p;
        r.goal.peaks = p;
    }
    if (a.has(o_bandwidth)) {
        const std::string &s = a.last(o_bandwidth);
        const std::size_t colon = s.find(':');
        double lo, hi;
        // The missing colon has to be tested first: npos plus 1 wraps round to 0, and the second
        // substr would then read the whole value as HI. In "20:20000" the colon is at 2, which
        // gives "20" and "20000".
        if (colon == std::string::npos || !read_number(s.substr(0, colon), lo) ||
            !read_number(s.substr(colon + 1), hi))
            return "--bandwidth " + in_quotes(s) + ": LO:HI, two numbers of Hz";
        // LO must be strictly below HI, so a band of no width is refused. The limit tested is
        // band_top, while the message spells out 100000; if one is changed, the other must follow.
        if (!(lo >= 0 && lo < hi && hi <= band_top))
            return "--bandwidth " + in_quotes(s) + ": a band runs upwards from 0 to at most " +
                   "100000 Hz";
        r.band.lo = lo, r.band.hi = hi;
    }
    if (a.has(o_weighting)) weighting_by_name(a.last(o_weighting), r.band.w);
    r.file = a.rest.empty() ? "" : a.rest.front();
    r.joins = a.given[o_join];
    r.compare = value(o_compare);
    r.match_label = value(o_match) == "label";
    r.write = value(o_write);
    r.diagram = value(o_diagram);
    if (a.has(o_meter)) {
        const std::string &s = a.last(o_meter);
        // Split as --bandwidth is: in "-40:-6" the colon is at 3, which leaves "-40" and "-6" with
        // their signs.
        const std::size_t colon = s.find(':');
        double lo, hi;
        if (colon == std::string::npos || !read_number(s.substr(0, colon), lo) ||
            !read_number(s.substr(colon + 1), hi))
            return "--meter " + in_quotes(s) + " is not SIGNAL:OVER, two numbers of dBFS";
        // Three comparisons bound both numbers: with lo below hi, hi at most 0 and lo at least
        // -200, neither can leave the range. Equal thresholds are refused.
        if (!(lo < hi && hi <= 0 && lo >= -200))
            return "--meter " + in_quotes(s) + ": SIGNAL below OVER, both from -200 to 0 dBFS";
        r.meter = std::make_pair(lo, hi);
    }
    r.no_diagram = a.has(o_no_diagram);
    r.watch = a.has(o_watch);
    return "";
}

} // namespace

// The span looks into a table with static storage, so it stays good for the whole run and nothing
// has to be copied or freed.
std::span<const arg_row> option_rows() {
    return rows;
}

// Turns each row into what a completion script needs, so a new option reaches the shells without a
// change here, as long as its row has help text; a row without any is passed over.
std::vector<completion_option> option_completions() {
    std::vector<completion_option> v;
    for (const arg_row &r : rows) {
        if (r.help.empty()) continue;
        completion_option c;
        c.name = std::string("--") + r.name;
        // Only the first line of the help is kept. Where there is no newline, find gives npos and
        // substr takes the whole text.
        c.help = r.help.substr(0, r.help.find('\n'));
        // The first test that fits decides, so their order matters. --match has choices and is a
        // choice; --set has names and takes fields; --join, whose value is called FILE2, takes
        // files; --seed, whose value is S, falls through to any_value. A file option is known only
        // by its value's name, so one called otherwise would not complete file names.
        if (r.value.empty())
            c.takes = completion_option::flag;
        else if (!r.choices.empty())
            c.takes = completion_option::choice;
        else if (!r.names.empty())
            c.takes = completion_option::fields;
        else if (r.value == "OUT" || r.value.starts_with("FILE"))
            c.takes = completion_option::files;
        else
            c.takes = completion_option::any_value;
        c.repeats = r.repeats;
        // Names win over choices, and completion_names makes their list. A row with neither, such
        // as --seed, gets an empty one.
        c.values = r.names.empty() ? std::vector<std::string>(r.choices.begin(), r.choices.end())
                                   : completion_names(r.names);
        v.push_back(c);
    }
    return v;
}

// Returns run_worksheet once r is complete and has passed the checks. Any other return is the
// status of something finished here: a text printed, or a request refused. The order below
// matters, since each stage relies on what the stages before it have already ruled out.
int read_request(int argc, char **argv, request &r) {
    // Has to come before anything that may open a file, or that file could be given the number of
    // a closed standard stream.
    hold_std_fds();
    auto usage_error = [&](const std::string &what) {
        std::fprintf(err_file(), "delvaron: %s\n%sTry 'delvaron --help' for more.\n",
                     excerpt(what, std::string::npos).c_str(), usage);
        return 2;
    };
    args a;
    std::string why;
    // The scan starts at 1, past the program's name. Its verdict is only kept for now, so that a
    // --help or --version it has already met is answered ahead of the complaint.
    const bool scanned = scan_args(rows, 1, argc, argv, a, why);
    // The first of --help, --version and what will not do, as given.
    if (a.has(o_help)) return put_stdout(help_text());
    if (a.has(o_version)) return put_stdout(std::string(VERSION_NOTICE) + "\n");
    if (!scanned) return usage_error(why);
    // Placed after the scan's verdict, so a shell that is not among the choices has been refused
    // by then, and ahead of choose_task, since writing the script needs no task and no FILE.
    if (a.has(o_completion))
        return put_stdout(completion_script(a.last(o_completion), option_completions()));

    // The task, and whether the options given go with it.
    const task_entry *chosen = nullptr;
    // An empty answer must mean that chosen has been set, for it is dereferenced below without
    // another test.
    if (std::string u = choose_task(rows, a, chosen); !u.empty()) return usage_error(u);
    if (a.has(o_join) && a.rest.empty()) return usage_error("--join needs FILE");
    // This must come before read_values, which takes a full scale from either option in turn: with
    // both given, the number of --full-scale would silently replace that of --align.
    if (a.has(o_full_scale) && a.has(o_align)) return usage_error("--full-scale excludes --align");
    const task_entry &e = *chosen;
    r.what = e.what;
    // --worst-case is a task by itself, but beside --solve the task remains solve and the option
    // only changes how it is done, which this flag records.
    r.solve_worst_case = e.what == task::solve && a.has(o_worst_case);
    r.format_given = a.has(o_format);
    // The cast relies on format_names being in the order of out_format. With no --format the first
    // format in the task's list is taken, so that list must begin with the default the help
    // promises, as csv for --sweep; a task with an empty list falls back to text.
    r.format = r.format_given ? static_cast<out_format>(index_in(format_names, a.last(o_format)))
               : e.formats.empty() ? fmt_text
                                   : e.formats.front();
    // Only a typed format needs the check, as the default comes from the list itself. A task with
    // an empty list accepts no --format at all, since nothing can be found in it.
    if (r.format_given &&
        std::find(e.formats.begin(), e.formats.end(), r.format) == e.formats.end())
        return usage_error(dashed(e.row) + " writes " + formats_text(e) +
                           (e.formats_note.empty() ? ", not " + a.last(o_format)
                                                   : "; " + std::string(e.formats_note)));
    // Comes after the task and its options have been settled, so a wrong combination is reported
    // before a wrong value.
    if (std::string u = read_values(a, r); !u.empty()) return usage_error(u);
    if (a.has(o_sweep)) {
        const std::string &s = a.last(o_sweep);
        // The name before the equals sign is looked up first, so that a misspelt one gets a hint
        // from the names --sweep knows. A value without the sign goes straight to parse_sweep,
        // whose reasons are reported through refuse and not as a usage error.
        if (s.find('=') != std::string::npos) {
            field fl;
            if (!field_by_name(std::string_view(s).substr(0, s.find('=')), fl))
                return usage_error("--sweep " + in_quotes(s) + ": not a name" +
                                   name_hint(sweep_names, s.substr(0, s.find('='))));
        }
        if (!parse_sweep(s, r.sweep, why)) return refuse("--sweep " + why);
    }
    // watch_vet is given the request as well as the task, so it can run only after read_values has
    // filled in the files and the diagram's target.
    if (r.watch)
        if (std::string v = watch_vet(r, e); !v.empty()) return usage_error(v);
    // A status other than 0 from diagram_target ends the request there and is returned unchanged.
    if (a.has(o_diagram))
        if (int st = diagram_target(a.last(o_diagram).c_str())) return st;
    // What the task itself refuses among the values read.
    if (e.vet)
        if (std::string v = e.vet(r); !v.empty()) return usage_error(v);
    return run_worksheet;
}
