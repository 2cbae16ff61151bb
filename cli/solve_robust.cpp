// --solve --worst-case and --solve --monte-carlo N --yield Y: the gains that
// keep the headroom over the tolerances, beside those of the nominal solve,
// so that what the robustness costs shows.
#include "cli/commands.h"

#include "base/outside.h"
#include "base/text.h"
#include "base/wrap.h"
#include "chain/fields.h"
#include "chain/robust_solve.h"
#include "cli/output.h"
#include "cli/request.h"
#include "cli/table.h"
#include "files/write_chain.h"
#include "formats/json.h"

#include <new>
#include <system_error>

namespace {

// What was solved for, and what came of it.
struct robust_outcome {
    // The solve's result in either mode: its proposed chain, its output level, whether it
    // succeeded, and why not.
    solve_result r;
    numbered<double> spreads; // the worst case's, by device
    bool trials = false;      // a yield solve, with the rest below
    double margin = 0.0;
    long passed = 0, count = 0;
};

// A text line broken at its blanks to the worksheet's 80 columns, its later
// lines set in by two.
std::string wrapped(const std::string &s) {
    std::string out;
    // Wrapped at 78, not 80, because each line after the first gets two blanks in front: 78 + 2 is
    // the full 80 columns.
    for (const std::string &l : wrap_words(s, 78))
        out += (out.empty() ? "" : "  ") + l + "\n";
    return out;
}

} // namespace

// Solves the chain twice, nominally and over the tolerances, and reports both beside the chain as
// given. Every refusal comes before any output is built, and the report is gathered whole in out,
// so a run that fails prints no part of it.
int run_robust_solve(const request &r, const chain &c, const std::string &src) {
    // The tolerances stray about both input levels, as for --worst-case.
    if (const std::string why = vary_refusal(c, src); !why.empty()) return refuse(why);
    const solve_goal &g = r.goal;
    const bool peaks = r.peaks.has_value();
    const level_unit u = r.units;
    const vary_model model(c);
    const std::vector<spread> &sp = model.spreads();
    // Read by the yield solve alone. A thread count of 0 or less in the request means the default
    // number.
    trial_plan plan;
    plan.trials = r.trials;
    plan.seed = r.seed;
    plan.shape = r.normal ? spread_shape::normal : spread_shape::uniform;
    plan.threads = r.threads > 0 ? r.threads : default_threads();
    const char *what = r.solve_worst_case ? "--solve --worst-case" : "--solve --monte-carlo";
    robust_outcome o;
    // Taken from the chain as given, and subtracted further down from the proposal's headrooms to
    // get its worst corner.
    o.spreads = headroom_spreads(c);
    solve_result nominal;
    try {
        // The nominal solve has the same chain and goal as the robust one, so the difference
        // between the two proposals comes from the tolerances alone.
        nominal = solve(c, g);
        if (r.solve_worst_case) {
            o.r = solve_worst_case(c, g);
        } else {
            const yield_solve y = solve_for_yield(c, g, plan, r.yield);
            o.r = y.r, o.trials = true, o.margin = y.margin, o.passed = y.passed,
            o.count = y.trials;
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory, or a std::system_error such as a thread that cannot be started,
        // ends as a refusal naming the mode asked for.
        return refuse(std::string(what) + ": not enough memory");
    } catch (const std::system_error &e) {
        return refuse(std::string(what) + ": " + e.code().message());
    }
    // Ends the two messages below. The yield is held as a fraction, so 0.95 is put as 95 percent.
    const std::string over = r.solve_worst_case
                                 ? "at every corner of the tolerances"
                                 : "in " + fixed_text(100.0 * r.yield) + "% of the trials";
    // An unmet goal gives the status 1 whatever refuse returns, where the exits above pass
    // refuse's own value on.
    if (!o.r.ok) {
        refuse(src + ": no gains meet the conditions " + over + ": " + o.r.why);
        return 1;
    }
    // The tolerances stray about the proposal as about the chain given.
    std::string why;
    // The check at the top covered the given chain only. The proposal has other gains, so its
    // spreads are checked again before a vary_model is built on it. On failure why holds the rest
    // of the sentence.
    if (!spreads_within(o.r.proposed, why)) {
        refuse(src + ": no gains meet the conditions " + over + ": the proposal's " + why);
        return 1;
    }
    // Three sets of figures, for the chain as given, solved nominally and proposed. Devices count
    // from 1, so node[last] is the output.
    const results now = compute(c), nom = compute(nominal.proposed), after = compute(o.r.proposed);
    const int last = now.device_count();
    // Positive when the robust solve gives up range: 110 dB nominal and 107 dB proposed make a
    // cost of 3 dB.
    const double cost = nom.node[last].dyn_range - after.node[last].dyn_range;
    // The proposal's lowest dynamic range at the output over the box.
    double worst_dr = 0.0;
    if (r.solve_worst_case) {
        const std::vector<extreme> wc = worst_case(vary_model(o.r.proposed));
        // The extremes lie in one flat vector, vf_count of them for each device, with device n's
        // block starting at (n - 1) * vf_count. For a chain of three devices the output's block
        // starts at 2 * vf_count.
        worst_dr = wc[static_cast<std::size_t>(last - 1) * vf_count + vf_dr].lo;
    }
    double ylo = 0.0, yhi = 1.0;
    // After a worst-case solve passed and count are still 0. The interval and the share are then
    // worked out but not written.
    wilson(o.passed, o.count, ylo, yhi);
    // The casts keep this from being an integer division, which would make 190 of 200 trials 0
    // instead of 0.95. No trials gives 0, not a division by zero.
    const double share =
        o.count > 0 ? static_cast<double>(o.passed) / static_cast<double>(o.count) : 0.0;
    const char *shape = r.normal ? "normal" : "uniform";
    std::string out;
    if (r.format == fmt_json) {
        json_value j;
        // + 0.0: a -0 typed is written as 0
        j["headroom"] = g.headroom + 0.0;
        if (peaks) j["peaks"] = g.peaks + 0.0;
        j["output"] = in_unit(o.r.output, u) + 0.0;
        // The unit is named only when it is not dBm, so a document without "units" has its output
        // in dBm. The full scale goes with dBFS alone.
        if (u != u_dbm) {
            j["units"] = unit_name(u);
            if (u == u_dbfs) j["full_scale"] = u.full_scale + 0.0;
        }
        if (r.solve_worst_case) {
            j["worst_case"] = {{"tolerances", spreads_json(sp)}};
        } else {
            // The seed is written as a string because many JSON readers hold numbers as doubles,
            // which are exact for whole numbers only up to 2^53.
            j["monte_carlo"] = {{"trials", o.count},     {"seed", std::to_string(r.seed)},
                                {"distribution", shape}, {"tolerances", spreads_json(sp)},
                                {"yield", r.yield},      {"passed", o.passed},
                                {"share", share},        {"low", ylo},
                                {"high", yhi},           {"margin", o.margin}};
        }
        j["devices"] = json_value::array();
        for (int n = 1; n <= last; ++n) {
            json_value d = {{"gain", field_number(c, {v_gain, n})},
                            {"nominal_gain", field_number(nominal.proposed, {v_gain, n})},
                            {"proposed_gain", field_number(o.r.proposed, {v_gain, n})},
                            {"nominal_headroom", shown_db(nom.node[n].headroom)},
                            {"proposed_headroom", shown_db(after.node[n].headroom)}};
            // A device's headroom at its worst corner is the proposal's less the spread: 20 dB
            // with a spread of 3 dB leaves 17 dB, and peaks of 10 dB above the signal leave 7 dB
            // of that.
            if (r.solve_worst_case) {
                d["spread"] = shown_db(o.spreads[n]);
                d["worst_headroom"] = shown_db(after.node[n].headroom - o.spreads[n]);
            }
            if (peaks) {
                d["nominal_peak_headroom"] = shown_db(nom.node[n].headroom - g.peaks);
                d["proposed_peak_headroom"] = shown_db(after.node[n].headroom - g.peaks);
                if (r.solve_worst_case)
                    d["worst_peak_headroom"] =
                        shown_db(after.node[n].headroom - o.spreads[n] - g.peaks);
            }
            j["devices"].push_back(d);
        }
        j["dr"] = shown_db(now.node[last].dyn_range);
        j["nominal_dr"] = shown_db(nom.node[last].dyn_range);
        j["proposed_dr"] = shown_db(after.node[last].dyn_range);
        if (r.solve_worst_case) j["worst_dr"] = shown_db(worst_dr);
        j["dr_cost"] = shown_db(cost);
        j["proposed"] = chain_to_json(o.r.proposed);
        out = j.dump() + "\n";
    } else {
        // The gains now, solved nominally and proposed; then the headrooms
        // (less the peaks, with --peaks) of the two solves, and with the
        // worst case the proposal's at its worst corner.
        auto col = [](const char *name, const char *above = "") {
            column k(name);
            k.above = above;
            k.width = 8;
            return k;
        };
        // Only the first column of each group has words above it. "peak headroom dB" is 16
        // characters in a column of 8, but only blank cells follow it on that line, so it runs
        // over them without moving another head.
        std::vector<column> cols = {
            {"device", "", true},  {"label", "", true},
            col("now", "gain dB"), col("nominal"),
            col("proposed"),       col("nominal", peaks ? "peak headroom dB" : "headroom dB"),
            col("proposed")};
        // The order of the columns is the order in which each row's cells are added below: the
        // worst headroom goes in before the nameless last column, which holds the "(kept)" mark.
        if (r.solve_worst_case) cols.push_back(col("worst"));
        cols.emplace_back("", "", true);
        cols[0].width = 6, cols[1].width = 7;
        // Any format but JSON gets this text table.
        const auto w = table_writer_for(fmt_text, cols);
        out += w->head();
        auto t = [](double v) { return fixed_text(v); };
        // With peaks the headroom columns show what is left above them, so the same subtraction
        // serves every device and both solves.
        const double less = peaks ? g.peaks : 0.0;
        for (int n = 1; n <= last; ++n) {
            table_row row = {std::to_string(n),
                             node_label(now.node[n]),
                             t(field_number(c, {v_gain, n})),
                             t(field_number(nominal.proposed, {v_gain, n})),
                             t(field_number(o.r.proposed, {v_gain, n})),
                             t(nom.node[n].headroom - less),
                             t(after.node[n].headroom - less)};
            if (r.solve_worst_case)
                row.emplace_back(t(after.node[n].headroom - o.spreads[n] - less));
            row.emplace_back(o.r.held[n] ? " (kept)" : "");
            out += w->row(row);
        }
        const std::string who =
            peaks ? "every device's peaks (" + t(g.peaks) + " dB above the signal)"
                  : "every device";
        const std::string kept = "Output " + level_text(o.r.output, u) + " " + unit_name(u) + ", " +
                                 who + " at least " + t(g.headroom) + " dB below clipping ";
        if (r.solve_worst_case)
            out += wrapped(kept + "at every corner of " + spreads_line(sp) + ".");
        else
            out +=
                wrapped(kept + "in " + fixed_text(100.0 * share) + "% of " +
                        std::to_string(o.count) + " trials (95% interval " +
                        fixed_text(100.0 * ylo) + "% to " + fixed_text(100.0 * yhi) + "%; asked " +
                        fixed_text(100.0 * r.yield) + "%), seed " + std::to_string(r.seed) + ", " +
                        shape + " over " + spreads_line(sp) + ": every device's headroom up to " +
                        t(o.margin) + " dB above the nominal solve's goal.");
        out += wrapped(
            "Output dynamic range: " + t(now.node[last].dyn_range) + " dB now, " +
            t(nom.node[last].dyn_range) + " dB solved nominally, " + t(after.node[last].dyn_range) +
            " dB proposed: the robustness costs " + t(cost) + " dB" +
            (r.solve_worst_case ? " (" + t(worst_dr) + " dB at the proposal's worst corner)" : "") +
            ".");
    }
    // The file is written before anything is printed, so a failed write ends in a refusal without
    // a report that seems to say all went well.
    if (!r.write.empty() && !write_chain(r.write, o.r.proposed, why))
        return refuse(excerpt(r.write, name_shown) + ": " + why);
    return put_stdout(out);
}
