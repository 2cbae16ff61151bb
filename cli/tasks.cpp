// The tasks of the table in cli/tasks.h carried out, and the rules on
// which options go together walked from that table.
#include "cli/tasks.h"

#include "base/outside.h"
#include "chain/compute.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/request.h"
#include "files/write_chain.h"

#include <algorithm>
#include <iterator>
#include <vector>

// Runs nothing itself: it returns the value run_worksheet for the caller to act on.
int worksheet_task(const request &, const chain &, const std::string &) {
    return run_worksheet;
}

// With a second chain to compare, the comparison replaces the print, as it does for the limits,
// the check and the diagram.
int print_task(const request &r, const chain &c, const std::string &src) {
    if (!r.compare.empty()) return compare_task(r, c, src);
    return print_chain(c, r.format, r.units, r.peaks, look_of(r.units, r.meter));
}

int limits_task(const request &r, const chain &c, const std::string &src) {
    if (!r.compare.empty()) return compare_task(r, c, src);
    return put_stdout(analysis_report(compute(c), r.format, r.units, r.peaks));
}

int check_task(const request &r, const chain &c, const std::string &src) {
    if (!r.compare.empty()) return compare_task(r, c, src);
    // No peaks given counts as peaks 0 dB above the signal, which leaves the headrooms as they
    // are.
    return run_check(r.checks, compute(c), src, r.units, r.peaks.value_or(0.0));
}

int sweep_task(const request &r, const chain &c, const std::string &) {
    // A diagram takes the conditions, to draw them as lines, but not the format or the units. The
    // table of rows takes those two and not the conditions.
    if (!r.diagram.empty()) return run_sweep_chart(r.sweep, c, r.checks, r.diagram);
    return run_sweep(r.sweep, c, r.format, r.units);
}

int solve_task(const request &r, const chain &c, const std::string &src) {
    // A yield above 0 is enough to choose the robust solve, which is why solve_vet insists on a
    // number of trials beside it.
    if (r.solve_worst_case || r.yield > 0) return run_robust_solve(r, c, src);
    solve_goal g = r.goal;
    // Where the last device's output is not analog, the goal takes the output level as it was
    // typed. The chain is computed only if an output was asked for, and g is a copy, so the
    // request keeps its own goal.
    if (g.has_output && compute(c).node[c.devices.count()].domain != signal_domain::analog)
        g.output = r.output_typed;
    return run_solve(g, r.write, c, r.format, src, r.units, r.peaks.has_value());
}

int write_task(const request &r, const chain &c, const std::string &) {
    std::string why;
    if (!write_chain(r.write, c, why)) return refuse(excerpt(r.write, name_shown) + ": " + why);
    return 0;
}

int diagram_task(const request &r, const chain &c, const std::string &src) {
    if (!r.compare.empty()) return compare_task(r, c, src);
    return diagram_command(r.diagram.c_str(), c, r.peaks, look_of(r.units, r.meter));
}

int vary_task(const request &r, const chain &c, const std::string &src) {
    return run_vary(r, c, src);
}

int lineup_task(const request &r, const chain &c, const std::string &src) {
    return run_lineup(r, c, src);
}

// A picture's scale is in dB.
std::string diagram_vet(const request &r) {
    if (r.units == u_v)
        return "--diagram: a diagram's scale is in dB: --units dBm, dBu, dBV or dBFS, not V";
    return "";
}

std::string print_vet(const request &r) {
    // Peaks are let through with --compare, since print_task then hands over to the comparison and
    // the worksheet's screen is not printed. The bandwidth test below makes no such exception.
    if (r.peaks && r.format == fmt_text && r.compare.empty())
        return "--peaks: the text print is the worksheet's screen, which shows no peak "
               "headroom; use --format json, csv, md or html";
    if (!(r.band == default_band) && r.format == fmt_text)
        return "--bandwidth and --weighting: the text print is the worksheet's screen, in "
               "20 Hz to 20 kHz unweighted; use --format json, csv, md or html";
    return "";
}

// --yield, which --solve takes, is the share of its trials.
std::string solve_vet(const request &r) {
    if (r.yield > 0 && r.trials == 0) return "--yield with --solve needs --monte-carlo";
    return "";
}

// A condition on a level at its worst corner is read in a dB unit, as the
// trials read it.
std::string worst_case_vet(const request &r) {
    // Volts are refused only when there are conditions to read. The worst case without --check may
    // still be shown in V.
    if (r.units == u_v && !r.checks.empty())
        return "--worst-case with --check: the conditions' levels are in a dB unit, not V";
    return "";
}

// A level's mean and sigma in volts are not its dB figures' in volts.
std::string monte_carlo_vet(const request &r) {
    if (r.units == u_v) return "--monte-carlo: the statistics of a level are in a dB unit, not V";
    return "";
}

// A task not drawn again, a page, a picture or standard input refused
// with --watch; the tasks' table has it refused without one it goes with.
std::string watch_vet(const request &r, const task_entry &e) {
    if (!entry_takes(e, "watch")) return "--" + std::string(e.option()) + " excludes --watch";
    if (r.what == task::print && r.format == fmt_html)
        return "--watch with --print writes text, json, csv or md, not html";
    if (r.what == task::diagram && r.diagram != "-")
        return "--watch with --diagram draws the text chart: --diagram -";
    // Standard input can come in as the chain itself, as the one compared with, or as any of those
    // joined, so all three are looked at.
    const bool stdin_read = r.file == "-" || r.compare == "-" ||
                            std::find(r.joins.begin(), r.joins.end(), "-") != r.joins.end();
    if (stdin_read) return "--watch: standard input is read once, and cannot be watched";
    return "";
}

namespace {

std::string dashed_name(std::string_view name) {
    return "--" + std::string(name);
}

// The options given of those rows, by name.
struct given_options {
    // rows and a run side by side: the option of rows[i] is given when a.has(i) is true, so both
    // must come from the same list. A name in none of the rows counts as not given.
    std::span<const arg_row> rows;
    const args &a;
    bool has(std::string_view name) const {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return a.has(i);
        return false;
    }
};

// Whether one of the two takes the other's option beside its own.
bool paired(const task_entry &x, const task_entry &y) {
    // Asked both ways round because a pairing may be listed in only one of the two entries.
    return entry_with(x, y.option()) || entry_with(y, x.option());
}

// The tasks that take both options beside their own, and not one refusing
// the other there.
std::vector<std::string> taking_both(std::string_view a, std::string_view b) {
    std::vector<std::string> v;
    for (const task_entry &e : task_table) {
        const task_with *x = entry_with(e, a), *y = entry_with(e, b);
        // The entry must list both options, and neither listing may refuse the other, or the
        // message would suggest a combination that is refused in its turn.
        if (x && y && x->refuses != b && y->refuses != a) v.push_back(dashed_name(e.option()));
    }
    return v;
}

} // namespace

std::span<const task_entry> task_entries() {
    return task_table;
}

// t must have an entry in task_table, as what the search finds is dereferenced directly.
const task_entry &entry_of(task t) {
    return *std::find_if(std::begin(task_table), std::end(task_table),
                         [&](const task_entry &e) { return e.what == t; });
}

std::string_view format_name(out_format f) {
    // Indexed by the enum's value, so format_names must keep the order of out_format.
    return format_names[f];
}

// One name stands alone, two give "a or b", three give "a, b or c", and none gives an empty
// string.
std::string either(std::span<const std::string> names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i)
        s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return s;
}

std::string formats_text(const task_entry &e) {
    std::vector<std::string> v;
    for (out_format f : e.formats)
        v.emplace_back(format_name(f));
    return either(v);
}

bool entry_takes(const task_entry &e, std::string_view name) {
    // The formats have a list of their own, so --format is taken by an entry whose list is not
    // empty.
    if (name == "format") return !e.formats.empty();
    return std::find(e.takes.begin(), e.takes.end(), name) != e.takes.end();
}

// Points into the entry's own list, or is null where the option is not taken beside it.
const task_with *entry_with(const task_entry &e, std::string_view name) {
    auto w = std::find_if(e.with.begin(), e.with.end(),
                          [&](const task_with &x) { return x.option == name; });
    return w == e.with.end() ? nullptr : &*w;
}

// Returns an empty string with chosen set, or the message to refuse with. The checks run from the
// choice of a task to its own needs and then to stray options. chosen is null when the options
// exclude each other, so read the message first.
std::string choose_task(std::span<const arg_row> rows, const args &a, const task_entry *&chosen) {
    const given_options g{rows, a};
    std::vector<const task_entry *> asked;
    // Kept in the table's order. An entry without an option of its own, having nothing to ask for
    // it by, is passed over.
    for (const task_entry &e : task_table)
        if (!e.option().empty() && g.has(e.option())) asked.push_back(&e);
    chosen = &entry_of(task::worksheet);
    // The one whose own option is given and that takes every other given.
    if (!asked.empty()) chosen = nullptr;
    // The first entry in the table's order that lists all the others wins: given A, B and C, A is
    // chosen if its list has both B and C, even if theirs do not have A.
    for (const task_entry *e : asked)
        if (std::all_of(asked.begin(), asked.end(), [&](const task_entry *o) {
                return o == e || entry_with(*e, o->option());
            })) {
            chosen = e;
            break;
        }
    if (!chosen) {
        // Two that no task takes together, else two that only a third does.
        for (bool third : {false, true})
            for (const task_entry *x : asked)
                for (const task_entry *y : asked) {
                    if (x == y || paired(*x, *y)) continue;
                    const std::vector<std::string> both = taking_both(x->option(), y->option());
                    // The first pass skips a pair that some third task would take, so a plain
                    // exclusion is reported before one that could be mended. The second pass meets
                    // only the skipped pairs, so both is not empty when it is named.
                    if (!third && !both.empty()) continue;
                    std::string s =
                        dashed_name(x->option()) + " excludes " + dashed_name(y->option());
                    return third ? s + ", but with " + either(both) : s;
                }
        // Reached when every two go together but no one task takes them all, as when A takes only
        // B, B only C and C only A.
        return "the options given ask for more than one thing";
    }
    for (const task_with &w : chosen->with) {
        // Only the chosen entry's rules count here. What another given task says of the same pair
        // is not looked at.
        if (!g.has(w.option)) continue;
        if (!w.needs.empty() && !g.has(w.needs))
            return dashed_name(w.option) + " with " + dashed_name(chosen->option()) + " needs " +
                   dashed_name(w.needs) + ", " + std::string(w.because);
        if (!w.refuses.empty() && g.has(w.refuses))
            return dashed_name(chosen->option()) + " with " + dashed_name(w.option) + " " +
                   std::string(w.because);
    }
    if (!chosen->needs.empty() && !g.has(chosen->needs)) {
        // The option can be made good in two ways, so the message names the tasks that take it
        // beside their own as well as the option it needs.
        std::vector<std::string> v;
        for (const task_entry &e : task_table)
            if (entry_with(e, chosen->option())) v.push_back(dashed_name(e.option()));
        v.push_back(dashed_name(chosen->needs));
        return dashed_name(chosen->option()) + " needs " + either(v);
    }
    // Asked of every task given, not just the chosen one: an option merely taken along can need
    // the file too.
    for (const task_entry *e : asked)
        if (e->needs_file && a.rest.empty()) return dashed_name(e->option()) + " needs FILE";
    // An option that only tasks take, and none of those given.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!a.has(i)) continue;
        std::vector<std::string> takers;
        bool taken = false;
        for (const task_entry &e : task_table)
            if (entry_takes(e, rows[i].name)) {
                takers.push_back(dashed_name(e.option()));
                // asked holds addresses of the table's entries, so comparing addresses finds the
                // entry. One given task that takes the option is enough, chosen or not.
                taken = taken || std::find(asked.begin(), asked.end(), &e) != asked.end();
            }
        // An option that no entry takes has no takers and passes, as it belongs to no task in
        // particular.
        if (!takers.empty() && !taken) return dashed(rows[i]) + " needs " + either(takers);
    }
    return "";
}
