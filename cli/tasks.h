// The command line's tasks, an entry each: its option's row, the other
// tasks' options it goes with and what they need there, the options it
// takes, the formats it writes, and what carries it out.
#pragma once

#include "chain/chain.h"
#include "cli/args.h"
#include "cli/report.h"
#include "cli/values.h"

#include <span>
#include <string>
#include <string_view>

// One thing at a time; the worksheet when nothing else is asked for.
enum class task {
    worksheet,
    print,
    limits,
    check,
    sweep,
    solve,
    diagram,
    write,
    worst_case,
    monte_carlo,
    lineup
};

struct request;

// Another task's option that a task takes beside its own (--diagram draws
// a sweep), with what it needs there or cannot take there, and why.
struct task_with {
    std::string_view option;
    std::string_view needs = {};   // an option it cannot go without here
    std::string_view refuses = {}; // an option it cannot go with here
    std::string_view because = {}; // the end of the message that says so
};

struct task_entry {
    task what;
    arg_row row;                                  // its option's row; no name for none
    std::span<const task_with> with = {};         // the other tasks' options it takes
    std::span<const std::string_view> takes = {}; // the options of no task it takes
    std::span<const out_format> formats = {};     // --format's values, its default first
    std::string_view formats_note = {};           // said of a format it does not write
    std::string_view needs = {};                  // an option of no task it cannot go without
    bool needs_file = true;
    // Carries the task out on c, named src in messages: the exit status, or
    // run_worksheet to open c in the worksheet.
    int (*run)(const request &r, const chain &c, const std::string &src) = nullptr;
    // What the task refuses among the values read; empty when it takes them.
    std::string (*vet)(const request &r) = nullptr;
    constexpr std::string_view option() const { return row.name ? row.name : ""; }
};

// Each task carried out, in cli/tasks.cpp or in a file of its own.
int worksheet_task(const request &r, const chain &c, const std::string &src);
int print_task(const request &r, const chain &c, const std::string &src);
int limits_task(const request &r, const chain &c, const std::string &src);
int check_task(const request &r, const chain &c, const std::string &src);
int sweep_task(const request &r, const chain &c, const std::string &src);
int solve_task(const request &r, const chain &c, const std::string &src);
int write_task(const request &r, const chain &c, const std::string &src);
int diagram_task(const request &r, const chain &c, const std::string &src);
int vary_task(const request &r, const chain &c, const std::string &src);
int lineup_task(const request &r, const chain &c, const std::string &src);
// --print, --limits, --check or --diagram with --compare: chain A, c, beside
// chain B read from r.compare.
int compare_task(const request &r, const chain &c, const std::string &src);
std::string print_vet(const request &r);
std::string diagram_vet(const request &r);
std::string monte_carlo_vet(const request &r);
// What --watch cannot draw again on a terminal, given with task e.
std::string watch_vet(const request &r, const task_entry &e);
std::string solve_vet(const request &r);
std::string worst_case_vet(const request &r);

// The parts the entries share.
namespace task_parts {

inline constexpr out_format every_format[] = {fmt_text, fmt_json, fmt_csv, fmt_md, fmt_html};
inline constexpr out_format report_formats[] = {fmt_text, fmt_json, fmt_csv, fmt_md};
inline constexpr out_format sweep_formats[] = {fmt_csv, fmt_json, fmt_md};
inline constexpr out_format solve_formats[] = {fmt_text, fmt_json};

inline constexpr std::string_view leveled[] = {"units", "peaks",     "compare",
                                               "match", "bandwidth", "weighting"};
// The tasks --watch draws again at each save.
inline constexpr std::string_view leveled_watched[] = {"units", "peaks",     "compare",  "match",
                                                       "watch", "bandwidth", "weighting"};
inline constexpr std::string_view printed[] = {"units", "peaks", "meter",     "compare",
                                               "match", "watch", "bandwidth", "weighting"};
inline constexpr std::string_view drawn[] = {"peaks", "units", "meter",     "compare",
                                             "match", "watch", "bandwidth", "weighting"};
inline constexpr std::string_view swept[] = {"units", "bandwidth", "weighting"};
inline constexpr std::string_view solved[] = {
    "headroom", "output", "keep", "range", "units", "peaks", "yield", "bandwidth", "weighting"};
inline constexpr std::string_view varied[] = {"tolerance", "units", "peaks", "bandwidth",
                                              "weighting"};
inline constexpr std::string_view lined_up[] = {"tolerance-of-lineup", "units"};
inline constexpr std::string_view tried[] = {"tolerance", "seed",  "distribution", "threads",
                                             "units",     "peaks", "bandwidth",    "weighting"};

inline constexpr std::string_view no_format = "draws a chart or a picture, in no --format";
inline constexpr task_with sweep_with[] = {
    {.option = "check", .needs = "diagram", .because = "which draws the thresholds"},
    {.option = "diagram", .refuses = "format", .because = no_format},
};
inline constexpr task_with solve_with[] = {
    {.option = "write"},
    {.option = "worst-case",
     .refuses = "monte-carlo",
     .because = "excludes --monte-carlo: every corner, or a share of the trials"},
    {.option = "monte-carlo", .needs = "yield", .because = "the share of the trials to meet"},
};
inline constexpr task_with worst_with[] = {
    {.option = "diagram", .refuses = "format", .because = no_format},
    {.option = "check",
     .refuses = "diagram",
     .because = "excludes --diagram, which draws no thresholds of what varies"},
};
inline constexpr task_with trials_with[] = {
    {.option = "check"},
    {.option = "diagram", .refuses = "format", .because = no_format},
};

} // namespace task_parts

// Every task, in the order of their options in the help; the worksheet,
// which no option asks for, last. The option table takes each task's row
// from here.
inline constexpr task_entry task_table[] = {
    {.what = task::print,
     .row = {.name = "print",
             .help = "write FILE recalculated to standard output: the screen\n"
                     "as S would save it, or in the --format given; no\n"
                     "terminal needed"},
     .takes = task_parts::printed,
     .formats = task_parts::every_format,
     .run = print_task,
     .vet = print_vet},
    {.what = task::limits,
     .row = {.name = "limits",
             .help = "the analysis alone: the device with the least\n"
                     "headroom, the clipped ones, each source's share of\n"
                     "the output noise, clip and noise at the input, the\n"
                     "devices' equivalent input noise, the S/N lost,\n"
                     "and which device to improve first"},
     .takes = task_parts::leveled_watched,
     .formats = task_parts::report_formats,
     .formats_note = "the html page is --print's",
     .run = limits_task},
    {.what = task::check,
     .row = {.name = "check",
             .value = "CONDITION",
             .help = "exit 1, with a line for each failing device, unless\n"
                     "every device meets CONDITION: headroom>=X, peak>=X,\n"
                     "dr>=X, noise<=X, output<=X or lost<=X (dB; levels in\n"
                     "--units), dN. in front for one device; repeatable;\n"
                     "with --monte-carlo, the yield's conditions; with\n"
                     "--worst-case, at every corner; with --sweep\n"
                     "--diagram, lines on its chart",
             .repeats = true},
     .takes = task_parts::leveled,
     .run = check_task},
    {.what = task::sweep,
     .row = {.name = "sweep",
             .value = "NAME=FROM:TO:STEP",
             .help = "a row for each value of NAME from FROM to TO by STEP\n"
                     "(at most 100000): every device's headroom, output,\n"
                     "noise and dynamic range, then each one's S/N lost;\n"
                     "csv, json or md",
             .names = sweep_names},
     .with = task_parts::sweep_with,
     .takes = task_parts::swept,
     .formats = task_parts::sweep_formats,
     .run = sweep_task},
    {.what = task::solve,
     .row = {.name = "solve",
             .help = "propose the gains that give the widest dynamic range\n"
                     "at the output, every device keeping --headroom, the\n"
                     "output held at --output, the --keep devices' gains\n"
                     "kept; with --worst-case at every corner of the\n"
                     "tolerances, with --monte-carlo in --yield of the\n"
                     "trials"},
     .with = task_parts::solve_with,
     .takes = task_parts::solved,
     .formats = task_parts::solve_formats,
     .run = solve_task,
     .vet = solve_vet},
    // The chain changed by --set, saved.
    {.what = task::write,
     .row = {.name = "write",
             .value = "OUT",
             .help = "with --solve, save the proposed chain to OUT; with\n"
                     "--set alone, the chain changed, and nothing on\n"
                     "standard output: a capture, or JSON if OUT ends in\n"
                     ".json"},
     .needs = "set",
     .needs_file = false,
     .run = write_task},
    {.what = task::diagram,
     .row = {.name = "diagram",
             .value = "OUT",
             .help = "write the level diagram of FILE to OUT, a picture by\n"
                     "its extension (.svg, .png or .pdf), or - for a text\n"
                     "chart on standard output; no terminal needed; with\n"
                     "--sweep: each device's headroom, dynamic range\n"
                     "and S/N lost against the swept value, --check's\n"
                     "thresholds as lines; with --worst-case or\n"
                     "--monte-carlo: the bands of the signal and the\n"
                     "noise at every node"},
     .takes = task_parts::drawn,
     .run = diagram_task,
     .vet = diagram_vet},
    {.what = task::worst_case,
     .row = {.name = "worst-case",
             .help = "every device's headroom, output, noise, dynamic range\n"
                     "and S/N lost (and peak headroom with --peaks) at their\n"
                     "lowest and highest over the --tolerance box, exactly,\n"
                     "with the corner giving each; text, json, csv or md"},
     .with = task_parts::worst_with,
     .takes = task_parts::varied,
     .formats = task_parts::report_formats,
     .run = vary_task,
     .vet = worst_case_vet},
    {.what = task::monte_carlo,
     .row = {.name = "monte-carlo",
             .value = "N",
             .help = "N random trials (1 to 10000000) over the tolerances:\n"
                     "each figure's mean, sigma, p1, p5, p50, p95, p99, min\n"
                     "and max, and with --check the yield, the share of\n"
                     "trials meeting every condition; text, json, csv or md"},
     .with = task_parts::trials_with,
     .takes = task_parts::tried,
     .formats = task_parts::report_formats,
     .run = vary_task,
     .vet = monte_carlo_vet},
    {.what = task::lineup,
     .row = {.name = "measured",
             .value = "FILE",
             .help = "a line-up: levels measured with a tone at the input\n"
                     "signal, in FILE (CSV node,level[,unit], or JSON), set\n"
                     "against the planned ones: each node within\n"
                     "--tolerance-of-lineup or not, the first device whose\n"
                     "own step is off, and the trim that brings the rest\n"
                     "into line; exit 1 when a node is outside"},
     .takes = task_parts::lined_up,
     .formats = task_parts::every_format,
     .run = lineup_task},
    {.what = task::worksheet, .row = {.name = nullptr}, .needs_file = false, .run = worksheet_task},
};

std::span<const task_entry> task_entries();
const task_entry &entry_of(task t);
// The names of --format's values, in the order of out_format.
inline constexpr std::string_view format_names[] = {"text", "json", "csv", "md", "html"};
std::string_view format_name(out_format f);
// "a, b or c".
std::string either(std::span<const std::string> names);
// The formats e writes, as "csv, json or md".
std::string formats_text(const task_entry &e);
// Whether e takes option `name` of no task (a task's own options included).
bool entry_takes(const task_entry &e, std::string_view name);
// Whether e takes another task's option `name` beside its own.
const task_with *entry_with(const task_entry &e, std::string_view name);

// The task that the options given in a (scanned against rows) ask for, in
// chosen; else why they will not do, in one line: two that exclude each
// other, one without what it needs, FILE missing.
std::string choose_task(std::span<const arg_row> rows, const args &a, const task_entry *&chosen);
